#!/usr/bin/env bash
# Release packages, in build/packages/:
#   tools/package.sh          Torva-<version>-linux-x86_64.tar.gz from the release preset
#   tools/package.sh deb      torva_<version>-1_<arch>.deb, Debian's package of the same
#                             binaries, installed system-wide (docs/packaging.md)
#   tools/package.sh windows  Torva-<version>-windows-x64.zip from the windows preset, which
#                             needs an upstream JUCE source (docs/windows.md), and beside it
#                             Torva-<version>-windows-x64-setup.exe, its installer (NSIS's
#                             makensis: tools/setup-debian.sh tools/windows-packages.txt)
#   tools/package.sh all      all of them
# Options, before the package's name:
#   --build DIR  package the Linux binaries of DIR, a build folder already built (for
#                example build/dev), instead of building the release preset
#   --out DIR    write the packages into DIR instead of build/packages
# Each archive holds every plug-in format built for that system, the standalone application,
# torva-render, README.md, LICENSE, THIRD-PARTY-NOTICES.txt and INSTALL.txt saying where each
# file goes; the installer installs the same; the Debian package holds the Linux binaries where
# Debian's hosts look, with a menu entry, manual pages and Debian's copyright file. The
# binaries are stripped; nothing else is changed.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
    echo "usage: tools/package.sh [--build DIR] [--out DIR] [linux|deb|windows|all]" >&2
    exit 2
}

linux_build=""
out="$PWD/build/packages"
while [ $# -gt 0 ]; do
    case "$1" in
        --build)
            [ $# -ge 2 ] || usage
            linux_build=$(realpath -- "$2")
            shift 2
            ;;
        --out)
            [ $# -ge 2 ] || usage
            out=$(realpath -m -- "$2")
            shift 2
            ;;
        -*) usage ;;
        *) break ;;
    esac
done
[ $# -le 1 ] || usage

systems=("${1:-linux}")
case "${systems[0]}" in
    linux | deb | windows) ;;
    all) systems=(linux deb windows) ;;
    *) usage ;;
esac

mkdir -p "$out"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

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

# README, licence, third-party notices and install note, common to every archive.
put_documents() {
    local stage=$1 note=$2
    put README.md "$stage/README.md"
    put "$note" "$stage/INSTALL.txt"
    put LICENSE "$stage/LICENSE"
    put THIRD-PARTY-NOTICES.txt "$stage/THIRD-PARTY-NOTICES.txt"
}

# The Linux build to package: the folder given with --build, or else the release preset,
# built once for all the Linux packages of this run.
linux_build_folder() {
    if [ -z "$linux_build" ]; then
        cmake --workflow --preset release
        linux_build="$PWD/build/release"
    fi
    if [ ! -f "$linux_build/CMakeCache.txt" ]; then
        echo "package.sh: $linux_build is not a build folder" >&2
        exit 1
    fi
}

# Copies the Linux build's binaries into a staging folder: each under its name in the
# archive (layout "archive"), or at its path in the Debian package (layout "deb").
put_linux_binaries() {
    local stage=$1 layout=$2 artefacts source archive_name deb_path
    artefacts="$linux_build/Torva_artefacts/$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$linux_build/CMakeCache.txt")"
    while IFS='|' read -r source archive_name deb_path; do
        if [ "$layout" = deb ]; then
            mkdir -p "$(dirname "$stage/$deb_path")"
            put "$source" "$stage/$deb_path"
        else
            put "$source" "$stage/$archive_name"
        fi
    done <<EOF
$artefacts/VST3/Torva.vst3|Torva.vst3|usr/lib/vst3/Torva.vst3
$artefacts/LV2/Torva.lv2|Torva.lv2|usr/lib/lv2/Torva.lv2
$artefacts/CLAP/Torva.clap|Torva.clap|usr/lib/clap/Torva.clap
$artefacts/VST/libTorva.so|Torva.so|usr/lib/vst/Torva.so
$artefacts/Standalone/Torva|Torva|usr/bin/torva
$linux_build/torva-render|torva-render|usr/bin/torva-render
EOF
}

# Every ELF file under a folder, one path a line.
elf_files() {
    local file
    while IFS= read -r -d '' file; do
        if [ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ]; then
            echo "$file"
        fi
    done < <(find "$1" -type f -print0 | sort -z)
}

# Strips what no loader reads (symbols, debugging information, comments), as Debian's
# packaging tools do.
strip_binaries() {
    local file
    elf_files "$1" | while IFS= read -r file; do
        strip --remove-section=.comment --remove-section=.note --strip-unneeded "$file"
    done
}

package_linux() {
    local version name stage
    linux_build_folder
    version=$(version_of "$linux_build")
    name="Torva-$version-linux-x86_64"
    stage="$scratch/$name"
    mkdir -p "$stage"

    put_linux_binaries "$stage" archive
    put_documents "$stage" tools/packaging/INSTALL-linux.txt
    strip_binaries "$stage"

    (cd "$scratch" && tar --sort=name --owner=0 --group=0 --numeric-owner \
        -czf "$out/$name.tar.gz" "$name")
    rm -rf "$stage"
    echo "package.sh: $out/$name.tar.gz"
    tar -tzf "$out/$name.tar.gz" | sed 's/^/  /'
}

# The libraries that JUCE opens itself (dlopen) when a window opens, which dpkg-shlibdeps
# cannot see: the editors and the standalone need them, torva-render and the audio do not.
window_libraries=(libX11.so.6 libXext.so.6 libXrandr.so.2 libXinerama.so.1 libXcursor.so.1)

# The packages whose code is compiled into the binaries, for Built-Using.
compiled_in=(juce-modules-source libhwy-dev libcli11-dev fst-dev lv2-dev)

# Joins lines with ", " as control fields list packages.
join_field() {
    paste -sd, | sed 's/,/, /g'
}

package_deb() {
    local version debian=tools/packaging/debian work root maintainer deb
    local -a binaries
    linux_build_folder
    version=$(version_of "$linux_build")
    # The date of the changelog and the manual pages: the sources' last commit, so that the
    # same sources make the same package.
    export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
    # dpkg-shlibdeps and dpkg-gencontrol work in a source package's layout: debian/control
    # and debian/changelog beside the package's root, debian/torva.
    work="$scratch/deb"
    root="$work/debian/torva"
    mkdir -p "$root/DEBIAN" "$root/usr/share/man/man1" "$root/usr/share/doc/torva"

    put_linux_binaries "$root" deb
    strip_binaries "$root"

    install -D -m 0644 "$debian/torva.desktop" "$root/usr/share/applications/torva.desktop"
    install -D -m 0644 "$debian/lintian-overrides" "$root/usr/share/lintian/overrides/torva"
    # The menu's icon is the knob as the editor draws it.
    for size in 48 128 256; do
        mkdir -p "$root/usr/share/icons/hicolor/${size}x$size/apps"
        tools/packaging/knob-icon.sh "$root/usr/share/icons/hicolor/${size}x$size/apps/torva.png" "$size"
    done

    # help2man fills the lines of the usage and the examples into one paragraph: each
    # command gets a line of its own.
    help2man --no-info --section=1 --name="run audio files through the Torva overdrive" \
        "$root/usr/bin/torva-render" | sed 's/^torva\\-render /.br\n&/' |
        gzip -9n >"$root/usr/share/man/man1/torva-render.1.gz"
    sed "s/@VERSION@/$version/" "$debian/torva.1" | gzip -9n >"$root/usr/share/man/man1/torva.1.gz"

    cp "$debian/copyright" "$debian/README.Debian" "$root/usr/share/doc/torva/"
    gzip -9n <docs/CHANGELOG.md >"$root/usr/share/doc/torva/changelog.gz"
    cp "$debian/control" "$work/debian/control"
    maintainer=$(sed -n 's/^Maintainer: //p' "$debian/control")
    printf 'torva (%s-1) bookworm; urgency=medium\n\n  * Torva %s.\n\n -- %s  %s\n' \
        "$version" "$version" "$maintainer" "$(date -R -u -d "@$SOURCE_DATE_EPOCH")" >"$work/debian/changelog"
    gzip -9n <"$work/debian/changelog" >"$root/usr/share/doc/torva/changelog.Debian.gz"

    find "$root" -type d -exec chmod 0755 {} +
    find "$root" -type f -exec chmod 0644 {} +
    chmod 0755 "$root"/usr/bin/*

    # Depends from the libraries that the binaries name; Recommends from those that JUCE
    # opens itself.
    mapfile -t binaries < <(elf_files "$root" | sed "s|^$work/||")
    (cd "$work" && dpkg-shlibdeps "${binaries[@]/#/-e}")
    {
        echo "torva:Recommends=$(tools/packaging/library-package.sh "${window_libraries[@]}" |
            cut -d' ' -f2 | sort -u | join_field)"
        echo "torva:Built-Using=$(dpkg-query -W -f='${source:Package} (= ${source:Version})\n' \
            "${compiled_in[@]}" | sort -u | join_field)"
    } >>"$work/debian/substvars"
    (cd "$work" && dpkg-gencontrol -ptorva -Pdebian/torva)

    (cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
    chmod 0644 "$root/DEBIAN/md5sums"

    deb="$out/torva_$(sed -n 's/^Version: //p' "$root/DEBIAN/control")_$(dpkg --print-architecture).deb"
    dpkg-deb --root-owner-group --build "$root" "$deb" >/dev/null
    rm -rf "$work"
    echo "package.sh: $deb"
    dpkg-deb --field "$deb" Depends Recommends | sed 's/^/  /'
    dpkg-deb --contents "$deb" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, "  "); print }'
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

    makensis -V2 -WX "-DVERSION=$version" "-DSTAGE=$stage" "-DDOCUMENTS=$documents" "-DICON=$PWD/$build/torva.ico" \
        "-DOUTFILE=$out/$name-setup.exe" tools/packaging/windows-installer.nsi
    rm -rf "$(dirname "$stage")"
    echo "package.sh: $out/$name-setup.exe"
}

for system in "${systems[@]}"; do
    "package_$system"
done
