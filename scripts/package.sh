#!/usr/bin/env bash
# Builds the Debian package of VORLYN (build/vorlyn_<version>_<arch>.deb) with CPack; with
# --check it also installs the package with dpkg, runs the installed vorlyn --version, runs the
# installed workflow (/usr/share/vorlyn/workflow) on the example with Snakemake's local executor
# against the installed program's one-process run, and removes the package again.
# BUILD=DIR builds in DIR instead of build.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
bash scripts/install-deps.sh g++ cmake ninja-build libisal-dev libtbb-dev libspoa-dev dpkg-dev
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target vorlyn
(cd "$build" && cpack -G DEB >/dev/null)
package=$(ls "$build"/vorlyn_*.deb)
echo "$package"
if [[ ${1:-} == --check ]]; then
  bash scripts/install-deps.sh --no-install-recommends snakemake
  example=$(pwd)/examples/klebsiella
  dpkg -i "$package" >/dev/null
  tmp=$(mktemp -d)
  trap 'dpkg -r vorlyn >/dev/null; rm -rf "$tmp"' EXIT
  version=$(/usr/bin/vorlyn --version)
  [[ $version == "vorlyn "* ]] || { echo "installed vorlyn --version printed: $version" >&2; exit 1; }
  echo "installed: $version"
  workflow=/usr/share/vorlyn/workflow
  for file in Snakefile config.yaml profiles/slurm/config.yaml profiles/slurm/status.sh \
    profiles/slurm-executor/config.yaml; do
    [[ -f $workflow/$file ]] || { echo "the package holds no $workflow/$file" >&2; exit 1; }
  done
  [[ -x $workflow/profiles/slurm/status.sh ]] || { echo "$workflow/profiles/slurm/status.sh is not executable" >&2; exit 1; }
  cp -r "$example" "$tmp/example"
  cd "$tmp/example"
  /usr/bin/vorlyn klebsiella.ini -o one > one.console
  snakemake -s "$workflow/Snakefile" --cores 2 --config ini=klebsiella.ini out=split > split.txt 2>&1 ||
    { tail -n 30 split.txt >&2; echo "the installed workflow failed" >&2; exit 1; }
  diff <(cd one && find . -type f | sort) <(cd split && find . -type f | sort) ||
    { echo "the installed workflow wrote other files than vorlyn klebsiella.ini" >&2; exit 1; }
  while read -r file; do
    # The log's elapsed times are the only bytes that may differ between two runs.
    cmp -s <(sed -E 's/(elapsed time|running time):.*/\1/' "one/$file") \
      <(sed -E 's/(elapsed time|running time):.*/\1/' "split/$file") ||
      { echo "the installed workflow's $file differs from vorlyn klebsiella.ini's" >&2; exit 1; }
  done < <(cd one && find . -type f)
  echo "installed workflow: the files of vorlyn klebsiella.ini"
fi
