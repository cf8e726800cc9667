#!/bin/sh
# Runs a Windows program under Wine (wine64) in a prefix of the build tree's own, created on
# first use, quietly and without offering to install Wine's .NET and HTML engines:
#   wine-run.sh --headless|--display <prefix folder> <program.exe> [arguments...]
# --headless gives the prefix Wine's null graphics driver: programs can create windows
# without an X server (JUCE's hidden message window among them, without which a plug-in's
# asynchronous notifications never arrive), and nothing is shown. --display leaves the
# prefix on the X server that DISPLAY names. TORVA_WINE64 names the Wine loader.
#
# Nothing outside the build tree changes: Wine's menu builder, which would write menu entries
# and file types into the home folder for the prefix's shortcuts, is off, and Wine sees a home
# folder of the prefix's own (<prefix>.home), where it links the prefix's user folders and
# where its libraries keep their caches.
set -eu

mode=$1
prefix=$2
shift 2

wine=${TORVA_WINE64:-/usr/lib/wine/wine64}
# The X server's key stays where it was found.
if [ -n "${HOME:-}" ] && [ -z "${XAUTHORITY:-}" ] && [ -f "$HOME/.Xauthority" ]; then
    export XAUTHORITY="$HOME/.Xauthority"
fi
mkdir -p "$prefix.home"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME
export HOME="$prefix.home" WINEPREFIX="$prefix" WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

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
