#!/usr/bin/env bash
# Checks Torva's Windows installer under Wine, in a throwaway Wine prefix of the build tree
# (build/windows/installer-check, kept only when the check fails):
#   tools/packaging/check-windows-installer.sh
# after tools/package.sh windows (the zip and the setup) and a build of the windows preset's
# host test programs; tools/windows-check.sh runs it so. In a prefix whose plug-in folders
# already hold another maker's plug-ins, and whose user has chosen an editor size, it
#   1. installs an older version, made from the zip with other bytes in every file, a file in
#      the VST 3 bundle and a document that this version no longer has, silently, the VST 2
#      in its default folder;
#   2. installs this version over it, choosing another VST 2 folder, then once more without
#      choosing (the folder chosen last time); after each installation, the files new to the
#      prefix must be exactly the zip's in their documented places, byte for byte, with the
#      uninstaller and the Start-menu shortcut (nothing in the x86 folders, nothing left of
#      the older version), and the uninstall entry must be in the 64-bit registry only;
#   3. runs the identity and processing cases of the host tests against the installed VST 3,
#      VST 2 and CLAP plug-ins;
#   4. runs the uninstall entry's quiet command: every file must be as before the first
#      installation (the other plug-ins and the settings untouched), the entry gone.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=build/windows
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=Torva-$version-windows-x64
zip=$PWD/build/packages/$name.zip
setup=$PWD/build/packages/$name-setup.exe
for file in "$zip" "$setup"; do
    if [ ! -f "$file" ]; then
        echo "check-windows-installer.sh: no $file; tools/package.sh windows makes it" >&2
        exit 2
    fi
done

work=$PWD/$build/installer-check
prefix=$work/wine-prefix
drive=$prefix/drive_c
wineserver() { WINEPREFIX="$prefix" /usr/lib/wine/wineserver "$@"; }
if [ -d "$prefix" ]; then
    wineserver -k 2>/dev/null || true
fi
rm -rf "$work"
mkdir -p "$work"
# (wine-run.sh keeps Wine's menu builder off and gives the prefix a home folder of its own.)
wine=(cmake/toolchains/wine-run.sh --headless "$prefix")

# Runs a setup or an uninstaller and waits for every program it starts (an NSIS uninstaller
# goes on from a copy of itself); one that waits for a click is stopped after two minutes.
run_until_done() {
    local status=0
    timeout 120 "${wine[@]}" "$@" || status=$?
    if ! timeout 120 env WINEPREFIX="$prefix" /usr/lib/wine/wineserver -w; then
        wineserver -k
        status=124
    fi
    return $status
}

# Where the installer puts things (docs/packaging.md), as paths in drive C:.
programs="Program Files/Veskaudio/Torva"
vst3="Program Files/Common Files/VST3"
clap="Program Files/Common Files/CLAP"
vst2_default="Program Files/VSTPlugins"
vst2_chosen="Audio/VST2"
shortcut="ProgramData/Microsoft/Windows/Start Menu/Programs/Torva.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Veskaudio Torva'
key_32_bit='HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall\Veskaudio Torva'

windows_path() { local path=${1//\//\\}; echo "C:\\$path"; }

status=0
fail() {
    echo "FAILED: $*"
    status=1
}

# Every file of drive C: but Windows's own and the temporary ones, as "<path><tab><SHA-256>".
files() {
    (cd "$drive" && find . \( -path ./windows -o -path './users/*/Temp' -o -path './users/*/AppData/Local/Temp' \) \
        -prune -o -type f -exec sha256sum {} +) | sed -E 's|^([0-9a-f]+)  \./(.*)$|\2\t\1|' | LC_ALL=C sort
}

# The files that installing <stage> with the VST 2 in <folder> adds, as files() lists them;
# the uninstaller and the shortcut by their paths only ("-" for the checksum).
expected_files() {
    local stage=$1 vst2=$2 hash path
    (cd "$stage" && find . -type f -exec sha256sum {} +) | while read -r hash path; do
        path=${path#./}
        case "$path" in
            Torva.vst3/*) printf '%s\t%s\n' "$vst3/$path" "$hash" ;;
            Torva.clap) printf '%s\t%s\n' "$clap/$path" "$hash" ;;
            Torva.dll) printf '%s\t%s\n' "$vst2/$path" "$hash" ;;
            *) printf '%s\t%s\n' "$programs/$path" "$hash" ;;
        esac
    done
    printf '%s\t-\n' "$programs/Uninstall.exe" "$shortcut"
}

# <setup> <stage it was made from> <version> <VST 2 folder it should choose> [options...]
install_and_check() {
    local setup=$1 stage=$2 version=$3 vst2=$4
    shift 4
    echo "--- $(basename "$setup") /S $*"
    run_until_done "$setup" /S "$@" || fail "the setup ended with status $?"

    local now
    now=$(files)
    local changed
    changed=$(LC_ALL=C comm -23 <(echo "$before") <(echo "$now"))
    [ -z "$changed" ] || fail "files there before the installation changed or went:"$'\n'"$changed"
    local difference
    difference=$(diff <(expected_files "$stage" "$vst2" | LC_ALL=C sort) \
        <(LC_ALL=C comm -13 <(echo "$before") <(echo "$now") |
          awk -F '\t' -v OFS='\t' -v a="$programs/Uninstall.exe" -v b="$shortcut" '$1 == a || $1 == b { $2 = "-" } 1' |
          LC_ALL=C sort)) ||
        fail "the installed files are not the zip's in their places (< missing or different, > unexpected):"$'\n'"$difference"

    strings -a "$drive/$shortcut" 2>/dev/null | grep -qxF "$(windows_path "$programs")\\Torva.exe" ||
        fail "the shortcut does not start $(windows_path "$programs")\\Torva.exe"

    local entry
    if ! entry=$("${wine[@]}" reg query "$key" | tr -d '\r'); then
        fail "no uninstall entry $key"
        return
    fi
    value() {
        awk -v name="$1" '$1 == name { sub(/^[ \t]*[^ \t]+[ \t]+[^ \t]+[ \t]+/, ""); print }' <<< "$entry"
    }
    local folder uninstaller
    folder=$(windows_path "$programs")
    uninstaller="\"$folder\\Uninstall.exe\""
    local expected=(
        DisplayName "Torva"
        DisplayVersion "$version"
        Publisher "Veskaudio"
        InstallLocation "$folder"
        DisplayIcon "$folder\\Torva.exe"
        UninstallString "$uninstaller"
        QuietUninstallString "$uninstaller /S"
        NoModify 0x1
        NoRepair 0x1
        VST2Folder "$(windows_path "$vst2")")
    local i
    for ((i = 0; i < ${#expected[@]}; i += 2)); do
        [ "$(value "${expected[i]}")" = "${expected[i + 1]}" ] ||
            fail "the uninstall entry's ${expected[i]} is '$(value "${expected[i]}")', not '${expected[i + 1]}'"
    done
    # Windows shows the size in KiB; within 5 % of the installed files' will do.
    local estimated installed
    estimated=$(($(value EstimatedSize)))
    installed=$(find "$stage" -type f -printf '%s\n' | awk '{ sum += $1 } END { printf "%d", sum / 1024 }')
    ((estimated * 20 >= installed * 19 && estimated * 20 <= installed * 21)) ||
        fail "EstimatedSize is $estimated KiB; the files take $installed KiB"
    if "${wine[@]}" reg query "$key_32_bit" > /dev/null 2>&1; then
        fail "an uninstall entry in the 32-bit registry"
    fi
}

echo "=== check-windows-installer.sh: Torva $version's setup in a fresh Wine prefix ==="
"${wine[@]}" wineboot --init
wineserver -w

# Another maker's plug-ins in each plug-in folder, and the user's chosen editor size.
mkdir -p "$drive/$vst3/Other.vst3/Contents/x86_64-win" "$drive/$clap" "$drive/$vst2_default"
echo "another plug-in" > "$drive/$vst3/Other.vst3/Contents/x86_64-win/Other.vst3"
echo "another plug-in" > "$drive/$clap/Other.clap"
echo "another plug-in" > "$drive/$vst2_default/Other.dll"
settings="$drive/users/$(id -un)/AppData/Roaming/Veskaudio/Torva.settings"
mkdir -p "$(dirname "$settings")"
printf '<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n  <VALUE name="editorSize" val="150"/>\n</PROPERTIES>\n' > "$settings"
before=$(files)

# An older version: every file of this one's with other bytes, a file more in the VST 3
# bundle and a document more.
stage=$work/stage
old_stage=$work/old-stage
mkdir -p "$stage" "$old_stage"
(cd "$stage" && cmake -E tar xf "$zip")
stage=$stage/$name
cp -R "$stage/." "$old_stage"
find "$old_stage" -type f -exec sh -c 'echo "an older build" >> "$1"' sh {} \;
mkdir -p "$old_stage/Torva.vst3/Contents/Resources"
echo "a file that only the older bundle has" > "$old_stage/Torva.vst3/Contents/Resources/retired.txt"
echo "a document that only the older version has" > "$old_stage/CHANGES.txt"
find "$old_stage" -maxdepth 1 -type f ! -name '*.exe' ! -name '*.dll' ! -name '*.clap' -printf '!insertmacro Document "%f"\n' \
    > "$work/old-documents.nsh"
# Compressed with zlib, six times as fast as the release's LZMA here (warning 8020 says that
# the .nsi's own SetCompressor gives way).
makensis -V2 -WX "-X!pragma warning disable 8020" "-XSetCompressor /FINAL zlib" \
    -DVERSION=0.0.1 "-DSTAGE=$old_stage" "-DDOCUMENTS=$work/old-documents.nsh" "-DICON=$PWD/$build/torva.ico" \
    "-DOUTFILE=$work/Torva-0.0.1-setup.exe" tools/packaging/windows-installer.nsi

install_and_check "$work/Torva-0.0.1-setup.exe" "$old_stage" 0.0.1 "$vst2_default"
install_and_check "$setup" "$stage" "$version" "$vst2_chosen" "/VST2DIR=$(windows_path "$vst2_chosen")"
install_and_check "$setup" "$stage" "$version" "$vst2_chosen"

echo "--- the host tests' identity and processing cases against the installed plug-ins"
export TORVA_VST3_BUNDLE TORVA_VST2_LIBRARY TORVA_CLAP_FILE
# JUCE 7.0.5's VST 3 hosting loads the module inside the bundle.
TORVA_VST3_BUNDLE="$(windows_path "$vst3")\\Torva.vst3\\Contents\\x86_64-win\\Torva.vst3"
TORVA_VST2_LIBRARY="$(windows_path "$vst2_chosen")\\Torva.dll"
TORVA_CLAP_FILE="$(windows_path "$clap")\\Torva.clap"
# As in the windows presets' tests, a program that fails runs a second time (Wine now and then
# ends one before it starts); the tests are deterministic, so a real fault fails both times.
host_tests() {
    local program=$1 filter=$2 output
    if ! output=$("${wine[@]}" "$program" --gtest_filter="$filter" 2>&1) &&
        ! output=$("${wine[@]}" "$program" --gtest_filter="$filter" 2>&1); then
        echo "$output"
        fail "$(basename "$program") against the installed plug-ins"
    elif ! grep -q '^\[  PASSED  \] [1-9]' <<< "$output"; then
        fail "$(basename "$program") ran no test for $filter"
    fi
    grep -E '^\[ +(OK|FAILED|SKIPPED) +\]' <<< "$output" || true
}
host_tests "$build/tests/host/TorvaPluginHostTests_artefacts/Release/TorvaPluginHostTests.exe" \
    '*HostedTorva.DescribesItselfAsTorva/*:*HostedTorva.ProcessesLikeTheProcessor/*:*HostedTorva.FixedSignalGivesTheCommittedBits/*:*ClapBeside.GivesTheSameOutputBitsAtEveryDrive/*'
host_tests "$build/tests/host/TorvaClapHostTests.exe" \
    'ClapFile.*:*ClapPlugin.ProcessesLikeTheProcessorAtEveryRateBlockSizeAndBufferLayout/*'

echo "--- the uninstall entry's quiet command"
quiet=$("${wine[@]}" reg query "$key" /v QuietUninstallString | tr -d '\r' |
    sed -n 's/^ *QuietUninstallString *REG_SZ *//p') || true
if [[ $quiet == \"*\"* ]]; then
    program=${quiet#\"}
    program=${program%%\"*}
    read -ra arguments <<< "${quiet##*\"}"
    run_until_done "$program" "${arguments[@]}" || fail "the uninstaller ended with status $?"
else
    fail "no quoted program in the QuietUninstallString '$quiet'"
fi
difference=$(diff <(echo "$before") <(files)) ||
    fail "the files are not as before the installation (< gone or changed, > left):"$'\n'"$difference"
[ ! -e "$drive/Program Files/Veskaudio" ] || fail "C:\\Program Files\\Veskaudio is left"
# The VST 2 folder chosen was made by the setup, C:\Audio with it: both go, now empty; the
# plug-in folders that were there before stay.
[ ! -e "$drive/${vst2_chosen%%/*}" ] || fail "C:\\${vst2_chosen%%/*}, made by the setup for the VST 2 plug-in, is left"
for folder in "$vst3" "$clap" "$vst2_default"; do
    [ -d "$drive/$folder" ] || fail "C:\\$folder, there before the installation, is gone"
done
if "${wine[@]}" reg query "$key" > /dev/null 2>&1; then
    fail "the uninstall entry is left"
fi

wineserver -k 2>/dev/null || true
if [ $status -eq 0 ]; then
    rm -rf "$work"
    echo "check-windows-installer.sh: passed"
else
    echo "check-windows-installer.sh: FAILED (the prefix stays in $work)"
fi
exit $status
