#!/usr/bin/env bash
# Builds the static site, Torva in the browser, into build/web/: the try-out page
# (index.html), torva.js, the audio worklet and the engine (torva.wasm), and the Web Audio
# Module (wam/). It needs emscripten and npm, with npm's registry on the first build
# (tools/setup-debian.sh installs them); --serve needs Python 3.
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

port=${PORT:-8000}

# Python's server, saying in one line why it cannot listen (the port busy, say) rather than
# with a traceback. "check" only tries the port, so that a busy one is told before the build.
server() {
    python3 - "$1" "$port" build/web <<'PYTHON'
import errno, functools, http.server, sys

mode, port, folder = sys.argv[1], int(sys.argv[2]), sys.argv[3]
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=folder)

try:
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
except OSError as error:
    if error.errno == errno.EADDRINUSE:
        other = 8080 if port != 8080 else 8081
        print(f"web.sh: port {port} is busy (another program listens on it): choose another, as in PORT={other} tools/web.sh --serve", file=sys.stderr)
    else:
        print(f"web.sh: cannot serve on 127.0.0.1:{port}: {error.strerror}", file=sys.stderr)
    sys.exit(1)

if mode == "check":
    server.server_close()
    sys.exit(0)

print(f"web.sh: serving {folder}/ on http://127.0.0.1:{port}/ (Ctrl+C stops)", flush=True)

try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
PYTHON
}

if $serve; then
    if ! [[ $port =~ ^[0-9]{1,5}$ ]] || ((10#$port < 1 || 10#$port > 65535)); then
        echo "web.sh: PORT takes a port number from 1 to 65535, not \"$port\"" >&2
        exit 2
    fi

    port=$((10#$port))
    server check
fi

cmake --preset wasm >/dev/null
cmake --build --preset wasm --target TorvaWebSite
echo "web.sh: the site is in build/web/"

if $serve; then
    server serve
fi
