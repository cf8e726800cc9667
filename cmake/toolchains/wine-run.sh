#!/bin/sh
# Runs a Windows program under Wine (wine64) in a prefix of the build tree's own, created on
# first use, quietly and without offering to install Wine's .NET and HTML engines:
#   wine-run.sh --headless|--display <prefix folder> <program.exe> [arguments...]
# --headless gives the prefix Wine's null graphics driver: programs can create windows
# without an X server (JUCE's hidden message window among them, without which a plug-in's
# asynchronous notifications never arrive), and nothing is shown. --display leaves the
# prefix on the X server that DISPLAY names. TORVA_WINE64 names the Wine loader.
set -eu

mode=$1
prefix=$2
shift 2

wine=${TORVA_WINE64:-/usr/lib/wine/wine64}
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

if [ "$mode" = --headless ] && [ ! -e "$prefix/.null-graphics" ]; then
    # Tests start in parallel: one of them sets the prefix up, the others wait for it.
    mkdir -p "$(dirname "$prefix")"
    (
        flock 9
        if [ ! -e "$prefix/.null-graphics" ]; then
            "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
            touch "$prefix/.null-graphics"
        fi
    ) 9>"$prefix.lock"
fi

exec "$wine" "$@"
