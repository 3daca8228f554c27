#!/usr/bin/env bash
# Installs the Debian packages named on the command line that are missing (as root, through
# apt-get); as another user it only says which ones are missing. With --no-install-recommends
# first, the packages they only recommend are left out.
set -euo pipefail
options=()
if [[ ${1:-} == --no-install-recommends ]]; then
  options+=("$1")
  shift
fi
missing=()
for package in "$@"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
((${#missing[@]})) || exit 0
if [[ $(id -u) -ne 0 ]]; then
  echo "missing packages: ${missing[*]} (install them, or run as root)" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -q "${options[@]}" "${missing[@]}" >/dev/null 2>&1 || {
  apt-get update -q >/dev/null
  apt-get install -y -q "${options[@]}" "${missing[@]}" >/dev/null
}
