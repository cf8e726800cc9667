#!/usr/bin/env bash
# Installs a build into scratch home folders with tools/install.sh --build (TORVA_INSTALL_HOME),
# and removes it again with tools/install.sh --uninstall:
#   - every plug-in, the standalone and torva-render land where Linux hosts and shells look,
#     equal to the built files; a second install replaces the first instead of mixing with it;
#   - the install says when a system-wide copy (the Debian package's) is there too;
#   - the uninstall removes every file the installs put there and the folders they made, says
#     so, and leaves the user's own files, the folders that were there before and those that
#     hold other files; a file that changed since it was installed stays.
#
# Usage: tests/host/CheckInstall.sh <build folder> <scratch folder>
set -euo pipefail

[ $# -eq 2 ] || {
    echo "usage: $0 <build folder> <scratch folder>" >&2
    exit 2
}
build=$(realpath -- "$1")
scratch=$(realpath -m -- "$2")
install_sh="$(cd "$(dirname "$0")/../.." && pwd)/tools/install.sh"

fail() {
    echo "host.install: $*" >&2
    exit 1
}

rm -rf "$scratch"
home=$scratch/home
system=$scratch/system
mkdir -p "$home" "$system"
export TORVA_INSTALL_HOME=$home TORVA_SYSTEM_ROOT=$system

# Runs tools/install.sh with the arguments given; its output in $output.
run_install() {
    output=$("$install_sh" "$@" 2>&1) || fail "tools/install.sh $* failed:"$'\n'"$output"
    echo "$output"
}

# The configuration's artefacts, beside JUCE's generated sources.
mapfile -t artefacts < <(find "$build/Torva_artefacts" -mindepth 1 -maxdepth 1 -type d ! -name JuceLibraryCode)
[ ${#artefacts[@]} -eq 1 ] || fail "expected the artefacts of one configuration in $build/Torva_artefacts"
artefacts=${artefacts[0]}

# The user's own files, in folders that exist before the install.
mkdir -p "$home/.lv2/Other.lv2" "$home/.local/bin"
echo "another plug-in" >"$home/.lv2/Other.lv2/manifest.ttl"
echo "a program of the user's" >"$home/.local/bin/other-program"

echo "--- install"
run_install --build "$build"

# A file left from an older version inside a bundle would be read by hosts as well.
echo "old" >"$home/.lv2/Torva.lv2/old.ttl"
echo "old" >"$home/.vst3/Torva.vst3/Contents/old.txt"
echo "--- install again"
run_install --build "$build"
for leftover in .lv2/Torva.lv2/old.ttl .vst3/Torva.vst3/Contents/old.txt; do
    [ ! -e "$home/$leftover" ] || fail "a second install left $leftover behind"
done
grep -q "^Note: Torva is also installed" <<<"$output" && fail "a note of a system-wide copy where there is none"

vst3_library=$(cd "$artefacts/VST3" && ls Torva.vst3/Contents/*-linux/Torva.so)
while read -r installed built; do
    [ -f "$home/$installed" ] || fail "not installed: $installed"
    cmp -s "$home/$installed" "$built" || fail "$installed differs from $built"
done <<EOF
.vst3/$vst3_library $artefacts/VST3/$vst3_library
.lv2/Torva.lv2/manifest.ttl $artefacts/LV2/Torva.lv2/manifest.ttl
.lv2/Torva.lv2/torva.ttl $artefacts/LV2/Torva.lv2/torva.ttl
.lv2/Torva.lv2/libTorva.so $artefacts/LV2/Torva.lv2/libTorva.so
.lv2/Torva.lv2/libTorvaEditor.so $artefacts/LV2/Torva.lv2/libTorvaEditor.so
.clap/Torva.clap $artefacts/CLAP/Torva.clap
.vst/Torva.so $artefacts/VST/libTorva.so
.local/bin/Torva $artefacts/Standalone/Torva
.local/bin/torva-render $build/torva-render
EOF
for program in Torva torva-render; do
    [ -x "$home/.local/bin/$program" ] || fail "the installed $program is not executable"
done

echo "--- install beside a system-wide copy"
mkdir -p "$system/usr/lib/lv2/Torva.lv2"
run_install --build "$build"
grep -q "^  /usr/lib/lv2/Torva.lv2$" <<<"$output" || fail "no note of the system-wide copy in /usr/lib/lv2"

echo "--- uninstall"
# The user puts a plug-in of their own into a folder that the install made.
echo "another plug-in" >"$home/.clap/Other.clap"
run_install --uninstall
grep -q "^removed $home/.lv2/Torva.lv2/$" <<<"$output" || fail "the uninstall does not say that it removed the LV2 bundle"
left=$(cd "$home" && find . -mindepth 1 | sort)
expected=$(printf '%s\n' ./.clap ./.clap/Other.clap ./.local ./.local/bin ./.local/bin/other-program \
    ./.lv2 ./.lv2/Other.lv2 ./.lv2/Other.lv2/manifest.ttl | sort)
[ "$left" = "$expected" ] || fail "after the uninstall the home holds (< expected, > found):"$'\n'"$(diff <(echo "$expected") <(echo "$left"))"

echo "--- uninstall again: nothing recorded"
run_install --uninstall
grep -q "nothing removed" <<<"$output" || fail "a second uninstall does not say that there is nothing to remove"

echo "--- uninstall after the user changed an installed file"
home=$scratch/home-changed
mkdir -p "$home"
export TORVA_INSTALL_HOME=$home
run_install --build "$build" >/dev/null
echo "the user's own renderer" >"$home/.local/bin/torva-render"
run_install --uninstall
grep -q "^left    $home/.local/bin/torva-render: it changed" <<<"$output" || fail "the uninstall does not say that it left the changed file"
left=$(cd "$home" && find . -mindepth 1 | sort)
expected=$(printf '%s\n' ./.local ./.local/bin ./.local/bin/torva-render | sort)
[ "$left" = "$expected" ] || fail "after the uninstall the home holds (< expected, > found):"$'\n'"$(diff <(echo "$expected") <(echo "$left"))"
[ "$(cat "$home/.local/bin/torva-render")" = "the user's own renderer" ] || fail "the user's file changed"

rm -rf "$scratch"
echo "host.install: passed"
