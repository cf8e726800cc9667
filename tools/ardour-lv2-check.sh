#!/usr/bin/env bash
# Torva's LV2 in Ardour 7 without a display: installs a build into a scratch home folder
# (so Ardour finds the plug-in in ~/.lv2 without setup), then runs
# tools/ardour-lv2-check.lua in ardour7-lua on the dummy audio backend. Needs the
# `ardour` package, which CI does not install; run it by hand after changing the LV2.
#
#   tools/ardour-lv2-check.sh [build folder, default build/release]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
[ -d "$build" ] || { echo "no build in $build (cmake --preset release && cmake --build --preset release)"; exit 2; }
command -v ardour7-lua > /dev/null || { echo "ardour7-lua not found: apt-get install --no-install-recommends ardour"; exit 2; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

TORVA_INSTALL_HOME="$scratch/home" cmake --install "$build" > /dev/null
cp -r tests/host/fixtures/ardour-session-1.1.0 "$scratch/session-1.1.0"

# Ardour's own chatter goes to the log; the checks print to stdout.
status=0

for part in new-session reopened session-1.1.0; do
    HOME="$scratch/home" TORVA_ARDOUR_SCRATCH="$scratch" TORVA_ARDOUR_PART="$part" \
        timeout 300 ardour7-lua tools/ardour-lv2-check.lua > "$scratch/$part.out" 2> "$scratch/ardour.log" \
        || { echo "ardour7-lua failed in $part:"; tail -20 "$scratch/ardour.log"; status=1; }
    grep -E '^(ok|FAIL) |^ {6}|checks' "$scratch/$part.out" || true
done

exit $status
