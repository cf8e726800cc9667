#!/usr/bin/env bash
# Release archives, one per system, in build/packages/:
#   tools/package.sh          Torva-<version>-linux-x86_64.tar.gz from the release preset
#   tools/package.sh windows  Torva-<version>-windows-x64.zip from the windows preset, which
#                             needs an upstream JUCE source (docs/windows.md), and beside it
#                             Torva-<version>-windows-x64-setup.exe, its installer (NSIS's
#                             makensis: tools/setup-debian.sh tools/windows-packages.txt)
#   tools/package.sh all      both
# Each holds every plug-in format built for that system, the standalone application,
# torva-render, README.md, LICENSE when the repository has one, and INSTALL.txt saying
# where each file goes. The binaries are stripped; nothing else is changed.
set -euo pipefail
cd "$(dirname "$0")/.."

systems=("${1:-linux}")
[ "${systems[0]}" = "all" ] && systems=(linux windows)

out="$PWD/build/packages"
mkdir -p "$out"

version_of() {
    sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt"
}

# Copies a built file or folder into the staging folder, failing if the build lacks it.
put() {
    local source=$1 destination=$2
    if [ ! -e "$source" ]; then
        echo "package.sh: $source is missing from the build" >&2
        exit 1
    fi
    cp -R "$source" "$destination"
}

# README, licence and install note, common to every archive.
put_documents() {
    local stage=$1 note=$2
    put README.md "$stage/README.md"
    put "$note" "$stage/INSTALL.txt"
    if [ -f LICENSE ]; then
        put LICENSE "$stage/LICENSE"
    else
        echo "package.sh: warning: no LICENSE in the repository; the archive has none" >&2
    fi
}

package_linux() {
    cmake --workflow --preset release
    local build=build/release version name stage artefacts
    version=$(version_of "$build")
    name="Torva-$version-linux-x86_64"
    stage=$(mktemp -d)/$name
    mkdir -p "$stage"
    artefacts="$build/Torva_artefacts/Release"

    put "$artefacts/VST3/Torva.vst3" "$stage/Torva.vst3"
    put "$artefacts/LV2/Torva.lv2" "$stage/Torva.lv2"
    put "$artefacts/CLAP/Torva.clap" "$stage/Torva.clap"
    put "$artefacts/VST/libTorva.so" "$stage/Torva.so"
    put "$artefacts/Standalone/Torva" "$stage/Torva"
    put "$build/torva-render" "$stage/torva-render"
    put_documents "$stage" tools/packaging/INSTALL-linux.txt

    find "$stage" -type f \( -name '*.so' -o -name '*.clap' -o -name Torva -o -name torva-render \) \
        -exec strip --strip-unneeded {} +

    (cd "$(dirname "$stage")" && tar --sort=name --owner=0 --group=0 --numeric-owner \
        -czf "$out/$name.tar.gz" "$name")
    rm -rf "$(dirname "$stage")"
    echo "package.sh: $out/$name.tar.gz"
    tar -tzf "$out/$name.tar.gz" | sed 's/^/  /'
}

package_windows() {
    if [ ! -f build/windows/CMakeCache.txt ] || ! grep -q '^TORVA_JUCE_SOURCE:PATH=.\+' build/windows/CMakeCache.txt; then
        echo "package.sh: configure the windows preset with an upstream JUCE first:" >&2
        echo "  cmake --preset windows -DTORVA_JUCE_SOURCE=<JUCE 7.0.5 folder>   (docs/windows.md)" >&2
        exit 1
    fi

    if ! command -v makensis > /dev/null; then
        echo "package.sh: the installer needs NSIS: tools/setup-debian.sh tools/windows-packages.txt" >&2
        exit 1
    fi

    cmake --build --preset windows --target Torva_VST3 Torva_VST Torva_CLAP Torva_Standalone torva-render
    local build=build/windows version name stage artefacts
    version=$(version_of "$build")
    name="Torva-$version-windows-x64"
    stage=$(mktemp -d)/$name
    mkdir -p "$stage"
    artefacts="$build/Torva_artefacts/Release"

    put "$artefacts/VST3/Torva.vst3" "$stage/Torva.vst3"
    put "$artefacts/VST/Torva.dll" "$stage/Torva.dll"
    put "$artefacts/CLAP/Torva.clap" "$stage/Torva.clap"
    put "$artefacts/Standalone/Torva.exe" "$stage/Torva.exe"
    put "$build/torva-render.exe" "$stage/torva-render.exe"
    # The installer installs whatever documents the zip has.
    local binaries documents
    binaries=$(ls "$stage")
    put_documents "$stage" tools/packaging/INSTALL-windows.txt
    documents=$(dirname "$stage")/documents.nsh
    LC_ALL=C comm -13 <(LC_ALL=C sort <<< "$binaries") <(ls "$stage" | LC_ALL=C sort) |
        sed 's/.*/!insertmacro Document "&"/' > "$documents"

    find "$stage" -type f \( -name '*.vst3' -o -name '*.dll' -o -name '*.clap' -o -name '*.exe' \) \
        -exec x86_64-w64-mingw32-strip --strip-unneeded {} +

    rm -f "$out/$name.zip"
    (cd "$(dirname "$stage")" && cmake -E tar cf "$out/$name.zip" --format=zip "$name")
    echo "package.sh: $out/$name.zip"
    cmake -E tar tf "$out/$name.zip" | sed 's/^/  /'

    makensis -V2 -WX "-DVERSION=$version" "-DSTAGE=$stage" "-DDOCUMENTS=$documents" \
        "-DOUTFILE=$out/$name-setup.exe" tools/packaging/windows-installer.nsi
    rm -rf "$(dirname "$stage")"
    echo "package.sh: $out/$name-setup.exe"
}

for system in "${systems[@]}"; do
    case "$system" in
        linux) package_linux ;;
        windows) package_windows ;;
        *)
            echo "usage: tools/package.sh [linux|windows|all]" >&2
            exit 2
            ;;
    esac
done
