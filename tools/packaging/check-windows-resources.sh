#!/usr/bin/env bash
# Checks what Windows shows of the Windows zip's binaries and of the setup, read with icoutils'
# wrestool as Explorer reads them: every binary carries a version resource naming the product
# "Torva", the company "Veskaudio", this version and a copyright; Torva.exe carries the knob's
# icon (the build's torva.ico, every size of it), and so does the setup.
#   tools/packaging/check-windows-resources.sh
# after tools/package.sh windows; tools/windows-check.sh runs it so.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=build/windows
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=Torva-$version-windows-x64
zip=$PWD/build/packages/$name.zip
setup=$PWD/build/packages/$name-setup.exe
icon=$PWD/$build/torva.ico
for file in "$zip" "$setup" "$icon"; do
    if [ ! -f "$file" ]; then
        echo "check-windows-resources.sh: no $file; tools/package.sh windows makes it" >&2
        exit 2
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && cmake -E tar xf "$zip")
stage=$work/$name

status=0
fail() {
    echo "FAILED: $*"
    status=1
}

# The version resource's strings, one "<name>=<value>" a line. Its text is UTF-16: each name
# is followed by its value.
version_strings() {
    wrestool -x --raw --type=16 "$1" 2>/dev/null | strings -el |
        awk 'previous ~ /^(CompanyName|FileDescription|FileVersion|LegalCopyright|ProductName|ProductVersion|OriginalFilename)$/ { print previous "=" $0 } { previous = $0 }'
}

# The images of an icon file, or of a binary's icon group, as PNG files in a folder, one per
# size (icotool names them after the file: icon_<n>_<size>.png).
icon_images() {
    local file=$1 folder=$2
    mkdir -p "$folder"
    case $file in
        *.ico) cp "$file" "$folder/icon.ico" ;;
        *) wrestool -x --type=14 "$file" > "$folder/icon.ico" 2>/dev/null || true ;;
    esac
    icotool -x -o "$folder" "$folder/icon.ico" 2>/dev/null || true
    rm -f "$folder/icon.ico"
}

echo "=== check-windows-resources.sh: version resources and icons ==="
for file in "$stage"/{Torva.exe,torva-render.exe,Torva.dll,Torva.clap,Torva.vst3/Contents/x86_64-win/Torva.vst3} "$setup"; do
    binary=${file#"$stage/"}
    strings=$(version_strings "$file")
    echo "--- $(basename "$file"): $(tr '\n' ';' <<<"$strings")"
    value() { sed -n "s/^$1=//p" <<<"$strings"; }
    [ "$(value ProductName)" = Torva ] || fail "$binary: ProductName is '$(value ProductName)'"
    [ "$(value CompanyName)" = Veskaudio ] || fail "$binary: CompanyName is '$(value CompanyName)'"
    [ "$(value FileVersion)" = "$version" ] || fail "$binary: FileVersion is '$(value FileVersion)', not $version"
    [ "$(value ProductVersion)" = "$version" ] || fail "$binary: ProductVersion is '$(value ProductVersion)', not $version"
    [[ "$(value LegalCopyright)" == *Veskaudio* ]] || fail "$binary: LegalCopyright is '$(value LegalCopyright)'"
done

icon_images "$icon" "$work/expected"
sizes=$(icotool -l "$icon" | sed -n 's/.*--width=\([0-9]*\).*/\1/p' | sort -n | paste -sd, -)
for binary in "$stage/Torva.exe" "$setup"; do
    folder=$work/icon-$(basename "$binary")
    icon_images "$binary" "$folder"
    echo "--- $(basename "$binary"): icon images $(ls "$folder" | tr '\n' ' ')"
    # The same images, size for size, byte for byte.
    diff -r "$work/expected" "$folder" > /dev/null ||
        fail "$(basename "$binary") does not carry the knob's icon ($sizes pixels)"
done

exit $status
