#!/usr/bin/env bash
# Installs the build dependencies, builds every plug-in format and torva-render in Release,
# and installs the plug-ins where Linux hosts look for them (~/.vst3, ~/.lv2, ~/.clap, ~/.vst)
# and the standalone and torva-render in ~/.local/bin.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup-debian.sh
cmake --workflow --preset release
cmake --install build/release

# The programs are only found by name when their folder is on PATH, which a fresh Debian
# user's shell gives only if ~/.local/bin existed when the session started.
bin="${TORVA_INSTALL_HOME:-$HOME}/.local/bin"
case ":$PATH:" in
    *":$bin:"*) ;;
    *)
        echo
        echo "Note: $bin is not on your PATH, so 'torva-render' and 'Torva' are not found by name."
        echo "Debian's ~/.profile adds ~/.local/bin at your next login once it exists; to add it now:"
        echo "  echo 'export PATH=\"$bin:\$PATH\"' >> ~/.profile && . ~/.profile"
        ;;
esac
