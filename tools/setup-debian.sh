#!/usr/bin/env bash
# Installs the Debian packages that Torva builds and tests with (tools/debian-packages.txt),
# or those of another list: tools/setup-debian.sh tools/windows-packages.txt
set -euo pipefail
cd "$(dirname "$0")/.."

list=${1:-tools/debian-packages.txt}
mapfile -t packages < <(grep -v '^\s*#' "$list" | sed '/^\s*$/d')

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "setup: all ${#packages[@]} Debian packages are installed"
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
