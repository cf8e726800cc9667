#!/usr/bin/env bash
# Builds Torva for Windows x64 with MinGW-w64 and checks it under Wine on this machine:
#   tools/windows-check.sh <upstream JUCE 7.0.5 folder>   (or TORVA_JUCE_SOURCE in the environment)
#
# 1. the windows preset: Torva.vst3, Torva.dll (VST 2.4), Torva.exe (standalone) and the
#    test programs, cross-compiled (build/windows);
# 2. its tests under Wine: the DSP core and processor tests, and our two hosts (one on
#    JUCE's plug-in hosting, one speaking the raw VST 2 interface through LoadLibrary)
#    loading the built VST 3 and VST 2 plug-ins: identity, parameter, state bytes, and the
#    fixed signal's output bits against the hash of the Linux build; the editors opened
#    under Xvfb; the binaries' DLL imports;
# 3. the standalone application opened under Xvfb, and a screenshot of its window in
#    build/windows/screenshots/standalone.png.
# Debian's JUCE cannot build for Windows (docs/windows.md says why and where to get JUCE).
set -euo pipefail
cd "$(dirname "$0")/.."

juce=${1:-${TORVA_JUCE_SOURCE:-}}

if [ -z "$juce" ] || [ ! -d "$juce/modules/juce_core" ]; then
    echo "usage: tools/windows-check.sh <upstream JUCE 7.0.5 source folder>" >&2
    echo "  (for example: git clone --depth 1 --branch 7.0.5 https://github.com/juce-framework/JUCE.git)" >&2
    exit 2
fi

tools/setup-debian.sh
tools/setup-debian.sh tools/windows-packages.txt

build=build/windows
cmake --preset windows -DTORVA_JUCE_SOURCE="$(realpath "$juce")"
cmake --build --preset windows

status=0
ctest --preset windows || status=1

# The build's two Wine prefixes: one for programs without a display, one for those with
# (cmake/toolchains/wine-run.sh).
wine=(cmake/toolchains/wine-run.sh --headless "$PWD/$build/wine-prefix")
wine_display=(cmake/toolchains/wine-run.sh --display "$PWD/$build/wine-prefix-display")

echo
echo "=== windows-check.sh: the fixed signal's output hash under Wine ==="
"${wine[@]}" "$build/tests/TorvaDspTests.exe" --gtest_filter='FixedSignal.*' | grep -E '^\[ +(hash|PASSED|FAILED) ' || status=1

echo
echo "=== windows-check.sh: the standalone application under Xvfb ==="
shots="$build/screenshots"
mkdir -p "$shots"
export TORVA_WINE_COMMAND="${wine_display[*]}"
export TORVA_STANDALONE="$build/Torva_artefacts/Release/Standalone/Torva.exe"
export TORVA_SCREENSHOT="$shots/standalone.png"
rm -f "$TORVA_SCREENSHOT"

xvfb-run -a -s "-screen 0 640x480x24" bash -c '
    # Without a sound card, Wine and ALSA complain on stderr; the log keeps it.
    $TORVA_WINE_COMMAND "$TORVA_STANDALONE" 2> "$TORVA_SCREENSHOT.log" &
    standalone=$!

    # The window carries the plug-in name as its title once JUCE has put it up (JUCE
    # may replace the first one while it sets up, so it is looked up again after the
    # first paint).
    torva_window() {
        xwininfo -root -tree 2>/dev/null | awk "/\"Torva\": \(\"torva.exe\"/ { print \$1; exit }"
    }
    for _ in $(seq 1 120); do
        [ -n "$(torva_window)" ] && break
        sleep 0.5
    done
    sleep 3
    window=$(torva_window)

    if [ -n "$window" ]; then
        xwininfo -id "$window" | grep -E "Width|Height"
        xwd -id "$window" -silent | xwdtopnm 2>/dev/null | pnmtopng > "$TORVA_SCREENSHOT"
    else
        echo "no window titled Torva appeared"
    fi

    kill "$standalone" 2>/dev/null || true
    wait "$standalone" 2>/dev/null || true
' || status=1

WINEPREFIX="$PWD/$build/wine-prefix-display" /usr/lib/wine/wineserver -k 2>/dev/null || true

if [ -s "$TORVA_SCREENSHOT" ]; then
    echo "screenshot: $TORVA_SCREENSHOT"
else
    echo "windows-check.sh: no screenshot was taken" >&2
    status=1
fi

exit $status
