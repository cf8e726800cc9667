#!/usr/bin/env bash
# Builds the static site, Torva in the browser, into build/web/: the try-out page
# (index.html), torva.js, the audio worklet and the engine (torva.wasm), and the Web Audio
# Module (wam/). It needs emscripten and npm (tools/setup-debian.sh installs them).
#   tools/web.sh            builds build/web/
#   tools/web.sh --serve    builds it and serves it on http://127.0.0.1:8000/ (PORT=... for another)
set -euo pipefail
cd "$(dirname "$0")/.."

serve=false
case "${1:-}" in
    "") ;;
    --serve) serve=true ;;
    *)
        echo "usage: tools/web.sh [--serve]" >&2
        exit 2
        ;;
esac

cmake --preset wasm >/dev/null
cmake --build --preset wasm --target TorvaWebSite
echo "web.sh: the site is in build/web/"

if $serve; then
    port=${PORT:-8000}
    echo "web.sh: serving build/web/ on http://127.0.0.1:$port/ (Ctrl+C stops)"
    exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build/web
fi
