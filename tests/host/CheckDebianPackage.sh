#!/usr/bin/env bash
# Makes the Debian package from a build's binaries (tools/package.sh deb) and checks it
# without installing it: lintian finds no error; it provides lv2-plugin and vst-plugin, and
# hardening-check finds Debian's hardening in every binary; unpacked into a scratch root,
# every file sits where Linux hosts and desktops look for it; lilv finds both LV2 plug-ins there and
# lv2apply runs the stereo one, Qtractor's scanner lists both CLAP plug-ins, and the
# packaged torva-render writes the same bytes as the build's; every library that a packaged
# binary needs comes from a package that the package's Depends names.
#
# Usage: tests/host/CheckDebianPackage.sh <build folder> <scratch folder> <qtractor_plugin_scan>
set -euo pipefail

[ $# -eq 3 ] || {
    echo "usage: $0 <build folder> <scratch folder> <qtractor_plugin_scan>" >&2
    exit 2
}
build=$(realpath -- "$1")
scratch=$(realpath -m -- "$2")
scanner=$3
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
fixture="$source_dir/tests/render/fixtures/chord-fading-stereo-16.wav"

fail() {
    echo "package.Debian: $*" >&2
    exit 1
}

rm -rf "$scratch"
mkdir -p "$scratch"
cd "$scratch"

# Compression is no concern here: gzip at its fastest spares the half minute that xz takes.
DPKG_DEB_COMPRESSOR_TYPE=gzip DPKG_DEB_COMPRESSOR_LEVEL=1 \
    "$source_dir/tools/package.sh" --build "$build" --out "$scratch" deb
debs=("$scratch"/torva_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    fail "expected one package in $scratch"
fi
deb=${debs[0]}

echo "--- lintian"
lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors"

root="$scratch/root"
dpkg-deb -x "$deb" "$root"

echo "--- files"
for path in \
    "usr/lib/vst3/Torva.vst3/Contents/$(uname -m)-linux/Torva.so" \
    usr/lib/lv2/Torva.lv2/manifest.ttl \
    usr/lib/lv2/Torva.lv2/torva.ttl \
    usr/lib/lv2/Torva.lv2/libTorva.so \
    usr/lib/lv2/Torva.lv2/libTorvaEditor.so \
    usr/lib/clap/Torva.clap \
    usr/lib/vst/Torva.so \
    usr/bin/torva \
    usr/bin/torva-render \
    usr/share/applications/torva.desktop \
    usr/share/icons/hicolor/256x256/apps/torva.png \
    usr/share/man/man1/torva.1.gz \
    usr/share/man/man1/torva-render.1.gz \
    usr/share/doc/torva/copyright \
    usr/share/doc/torva/README.Debian; do
    [ -f "$root/$path" ] || fail "not in the package: /$path"
    echo "/$path"
done
for program in usr/bin/torva usr/bin/torva-render; do
    [ -x "$root/$program" ] || fail "/$program is not executable"
done

echo "--- Provides: $(dpkg-deb --field "$deb" Provides)"
# The virtual packages through which Debian's hosts and users find plug-in packages.
[ "$(dpkg-deb --field "$deb" Provides)" = "lv2-plugin, vst-plugin" ] || fail "the package provides no lv2-plugin and vst-plugin"

echo "--- hardening"
# Debian's hardening in every binary: the stack protector, fortified C library calls, read-only
# relocations with immediate binding, and position-independent programs.
mapfile -t binaries < <(find "$root/usr/bin" "$root/usr/lib" -type f \( -path '*/usr/bin/*' -o -name '*.so' -o -name '*.clap' \) | sort)
[ ${#binaries[@]} -eq 7 ] || fail "expected the 7 binaries of the package, found: ${binaries[*]}"
hardening-check --nocfprotection "${binaries[@]}" | sed "s|$root||" ||
    fail "hardening-check finds a binary without Debian's hardening"

echo "--- LV2"
export LV2_PATH="$root/usr/lib/lv2"
stereo=https://veskaudio.com/plugins/torva
mono=https://veskaudio.com/plugins/torva#mono
listed=$(lv2ls | sort)
[ "$listed" = "$(printf '%s\n' "$stereo" "$mono" | sort)" ] || fail "lv2ls lists: $listed"
for uri in "$stereo" "$mono"; do
    info=$(lv2info "$uri") || fail "lv2info does not find $uri"
    # The plug-in's and its UI's libraries.
    while read -r binary; do
        if [ ! -f "$binary" ] || [[ "$binary" != "$root"/* ]]; then
            fail "$uri: binary $binary is not in the package"
        fi
    done < <(sed -n 's|^[[:space:]]*Binary:[[:space:]]*file://||p' <<<"$info")
    echo "$uri"
done
lv2apply -i "$fixture" -o "$scratch/lv2apply.wav" -c drive 0.5 "$stereo" ||
    fail "lv2apply cannot run $stereo from the package"

echo "--- CLAP"
cmake "-DSCANNER=$scanner" "-DCLAP_FILE=$root/usr/lib/clap/Torva.clap" \
    -P "$source_dir/tests/host/CheckQtractorScan.cmake"

echo "--- torva-render"
"$root/usr/bin/torva-render" "$fixture" "$scratch/packaged.wav" --drive 0.5 --oversample 4 --quiet
"$build/torva-render" "$fixture" "$scratch/built.wav" --drive 0.5 --oversample 4 --quiet
cmp "$scratch/packaged.wav" "$scratch/built.wav" || fail "the packaged torva-render renders other bytes than the build's"

echo "--- Depends: $(dpkg-deb --field "$deb" Depends)"
# Package names alone: "libc6 (>= 2.35), a | b" gives libc6, a and b.
declared=$(dpkg-deb --field "$deb" Depends | sed 's/[,|]/\n/g' | sed 's/(.*//; s/:.*//; s/[[:space:]]//g' | sort -u)
needs=()
while IFS= read -r -d '' file; do
    # readelf lists nothing for a file that is not ELF.
    while read -r soname; do
        needs+=("${file#"$root"} $soname")
    done < <(readelf -d "$file" 2>/dev/null | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' || true)
done < <(find "$root" -type f -print0)
[ ${#needs[@]} -gt 0 ] || fail "no packaged binary needs a library: readelf found no binary"
mapfile -t sonames < <(printf '%s\n' "${needs[@]}" | cut -d' ' -f2 | sort -u)
providers=$("$source_dir/tools/packaging/library-package.sh" "${sonames[@]}")
for need in "${needs[@]}"; do
    soname=${need#* }
    package=$(awk -v soname="$soname" '$1 == soname { print $2 }' <<<"$providers")
    grep -qx "$package" <<<"$declared" ||
        fail "${need% *} needs $soname, from $package, which Depends does not name"
done
printf '%s\n' "$providers" | sed 's/^/  /'
echo "package.Debian: $(basename "$deb") passed"
