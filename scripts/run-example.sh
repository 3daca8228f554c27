#!/usr/bin/env bash
# Builds VORLYN (Release) and runs it on the bundled Klebsiella example; the framework files
# land in examples/klebsiella/output/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh g++ cmake ninja-build libisal-dev libtbb-dev libspoa-dev
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLYN_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" --target vorlyn
cd examples/klebsiella
../../build/vorlyn klebsiella.ini
echo "Output files: $(pwd)/output/"
