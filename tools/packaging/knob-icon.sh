#!/bin/sh
# The knob as the editor draws it, from its artwork at 3x (Source/Components/fond_3x.png under
# marque_3x.png), as an application icon, with ImageMagick:
#   tools/packaging/knob-icon.sh <icon.png> <size>        one PNG, size by size pixels
#   tools/packaging/knob-icon.sh <icon.ico> <size>...     a Windows icon holding each size
# Nothing that changes between runs (dates, times) goes into the file.
set -eu

[ $# -ge 2 ] || {
    echo "usage: $0 <icon.png> <size> | <icon.ico> <size>..." >&2
    exit 2
}
output=$1
shift
artwork=$(cd "$(dirname "$0")/../../Source/Components" && pwd)

case $output in
    *.ico) sizes=$(echo "$@" | tr ' ' ,) ;;
    *) [ $# -eq 1 ] || { echo "$0: one size for a PNG" >&2; exit 2; } ;;
esac

if [ -n "${sizes:-}" ]; then
    convert "$artwork/fond_3x.png" "$artwork/marque_3x.png" -composite -strip \
        -define "icon:auto-resize=$sizes" -define png:exclude-chunks=date,time "$output"
else
    convert "$artwork/fond_3x.png" "$artwork/marque_3x.png" -composite -resize "${1}x$1" -strip \
        -define png:exclude-chunks=date,time "$output"
fi
