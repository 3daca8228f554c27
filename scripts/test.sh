#!/usr/bin/env bash
# Builds VORLYN and runs the whole test suite twice: a Release build, then a build under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
# The export tests hand the files to the tools that read them: Biopython, pandas, csvkit, snp-sites,
# IQ-TREE, bcftools, ClonalFrameML, Gubbins and maffilter; the tree tests run FastTree and IQ-TREE;
# the report page's tests open it in Chromium.
bash scripts/install-deps.sh g++ cmake ninja-build libgtest-dev libisal-dev libtbb-dev libspoa-dev mafft muscle gzip \
  python3-biopython python3-pandas csvkit snp-sites iqtree fasttree bcftools clonalframeml gubbins maffilter \
  chromium
# The workflow test runs the Snakemake workflow locally and on a SLURM cluster it starts on this
# machine; snakemake's recommended packages would take minutes and are not used.
bash scripts/install-deps.sh --no-install-recommends snakemake slurm-wlm munge
jobs=$(nproc)

# Tests are turned on explicitly: a build folder the example script configured caches them off.
# CTest fails when no test ran, so a build without tests can never pass as a green run.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLYN_TESTS=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs"

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORLYN_SANITIZE=ON \
  -DVORLYN_TESTS=ON -DVORLYN_BENCH=OFF >/dev/null
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure --no-tests=error -j "$jobs"
