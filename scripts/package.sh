#!/usr/bin/env bash
# Builds the Debian package of VORLYN (build/vorlyn_<version>_<arch>.deb) with CPack; with
# --check it also installs the package with dpkg, runs the installed vorlyn --version and
# removes the package again.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh g++ cmake ninja-build libisal-dev libtbb-dev libspoa-dev dpkg-dev
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target vorlyn
(cd build && cpack -G DEB >/dev/null)
package=$(ls build/vorlyn_*.deb)
echo "$package"
if [[ ${1:-} == --check ]]; then
  dpkg -i "$package" >/dev/null
  trap 'dpkg -r vorlyn >/dev/null' EXIT
  version=$(/usr/bin/vorlyn --version)
  [[ $version == "vorlyn "* ]] || { echo "installed vorlyn --version printed: $version" >&2; exit 1; }
  echo "installed: $version"
fi
