#!/usr/bin/env bash
# Installs the build dependencies, builds every plug-in format and torva-render in Release,
# and installs the plug-ins where Linux hosts look for them (~/.vst3, ~/.lv2, ~/.vst) and
# torva-render in ~/.local/bin.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup-debian.sh
cmake --workflow --preset release
cmake --install build/release
