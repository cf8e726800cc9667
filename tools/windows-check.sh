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
# 3. the standalone application, and the VST 3 and VST 2 editors in our JUCE host's window,
#    opened under Xvfb and checked as a user sees them: each shows Drive 0.2 (the knob's
#    pointer and the glow, read off a screenshot), follows a drag of the knob and returns to
#    0.2 on a double-click. The screenshots go to build/windows/screenshots;
# 4. the zip's binaries as Explorer shows them: a version resource in each, the knob's icon on
#    Torva.exe and on the setup (tools/packaging/check-windows-resources.sh);
# 5. the installer (tools/package.sh windows makes it, beside the zip), in a throwaway Wine
#    prefix: installed over an older version, every file in its place, the plug-ins loaded
#    in our hosts from there, uninstalled without a trace (tools/packaging/check-windows-installer.sh).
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
"${wine[@]}" "$build/tests/dsp/TorvaDspTests.exe" --gtest_filter='FixedSignal.*' | grep -E '^\[ +(hash|PASSED|FAILED) ' || status=1

# Opens a window that shows the panel, on the virtual display, and checks it as a user
# would: reads Drive off a screenshot (torva-read-panel: the knob's pointer and the glow's
# strength), drags the knob 50 pixels up (250 pixels span the whole range: Drive 0.4), then
# double-clicks it (back to 0.2), and reads it after each. The window is found by the text
# that xwininfo lists for it, "title": ("class", where the class is the program's file name.
#   check_panel <name> <window text> <program.exe> [arguments...]
check_panel() {
    local name=$1 window_text=$2
    shift 2
    echo "--- $name"

    # Without a sound card, Wine and ALSA complain on stderr; the log keeps it.
    $TORVA_WINE_DISPLAY "$@" 2> "$TORVA_SHOTS/$name.log" &
    local program=$!

    # JUCE may replace its first window while it sets up, so the window is looked up
    # again once it has painted and the panel has polled Drive.
    find_window() {
        xwininfo -root -tree 2>/dev/null | grep -F "$window_text" | awk '{ print $1; exit }'
    }
    for _ in $(seq 1 120); do
        [ -n "$(find_window)" ] && break
        sleep 0.5
    done
    sleep 3
    local window result=0
    window=$(find_window)

    # <picture name> <Drive>: a screenshot of the window, and what the panel shows in it.
    shoot_and_read() {
        local picture="$TORVA_SHOTS/$1.png"
        xwd -id "$window" -silent | xwdtopnm 2>/dev/null | pnmtopng > "$picture"
        local read_status=0
        $TORVA_WINE "$TORVA_READER" "Z:$PWD/$picture" "$2" > "$picture.txt" || read_status=$?
        cat "$picture.txt"
        return $read_status
    }

    if [ -z "$window" ]; then
        echo "no window with $window_text appeared"
        result=1
    elif shoot_and_read "$name" 0.2; then
        # Where the knob's pivot is on the screen: the window's corner, the panel's
        # corner in it, and the pivot in the panel.
        local window_x window_y panel_x panel_y
        read -r window_x window_y < <(xwininfo -id "$window" |
            awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } END { print x, y }')
        read -r panel_x panel_y < <(sed -n 's/^panel at (\([0-9]*\), \([0-9]*\)).*/\1 \2/p' "$TORVA_SHOTS/$name.png.txt")
        local x=$((window_x + panel_x + 150)) y=$((window_y + panel_y + 150))

        xdotool mousemove "$x" "$y"
        sleep 0.3
        xdotool mousedown 1
        for step in 1 2 3 4 5; do
            sleep 0.1
            xdotool mousemove "$x" $((y - 10 * step))
        done
        sleep 0.1
        xdotool mouseup 1
        sleep 0.5
        shoot_and_read "$name-dragged" 0.4 || result=1

        xdotool mousemove "$x" "$y"
        sleep 0.3
        xdotool click --repeat 2 --delay 100 1
        sleep 0.5
        shoot_and_read "$name-double-clicked" 0.2 || result=1
    else
        result=1
    fi

    kill "$program" 2>/dev/null || true
    wait "$program" 2>/dev/null || true
    return $result
}

echo
echo "=== windows-check.sh: the editors under Xvfb, as a user sees them ==="
export TORVA_SHOTS="$build/screenshots"
export TORVA_WINE="${wine[*]}" TORVA_WINE_DISPLAY="${wine_display[*]}"
export TORVA_READER="$build/tests/host/torva-read-panel.exe"
rm -rf "$TORVA_SHOTS"
mkdir -p "$TORVA_SHOTS"

artefacts="$PWD/$build/Torva_artefacts/Release"
host="$build/tests/host/TorvaPluginHostTests_artefacts/Release/TorvaPluginHostTests.exe"
# (xvfb-run is a POSIX shell script, which passes no exported function on.)
xvfb-run -a -s "-screen 0 640x480x24" bash -c "
    $(declare -f check_panel)
    check_panel standalone '\"Torva\": (\"torva.exe\"' '$artefacts/Standalone/Torva.exe' || status=1
    check_panel vst3 '\"Torva VST3\": (\"torvapluginhosttests.exe\"' '$host' --show-editor \
        'Z:$artefacts/VST3/Torva.vst3/Contents/x86_64-win/Torva.vst3' || status=1
    check_panel vst2 '\"Torva VST\": (\"torvapluginhosttests.exe\"' '$host' --show-editor \
        'Z:$artefacts/VST/Torva.dll' || status=1
    exit \${status:-0}
" || status=1

WINEPREFIX="$PWD/$build/wine-prefix-display" /usr/lib/wine/wineserver -k 2>/dev/null || true
echo "screenshots: $TORVA_SHOTS"

echo
echo "=== windows-check.sh: the zip's version resources and icons, and the installer under Wine ==="
if tools/package.sh windows; then
    tools/packaging/check-windows-resources.sh || status=1
    tools/packaging/check-windows-installer.sh || status=1
else
    status=1
fi

exit $status
