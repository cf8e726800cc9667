#!/usr/bin/env bash
# Names the installed Debian package that provides each shared library given by its soname
# (as readelf lists it under NEEDED), one "<soname> <package>" line each; fails for a
# library that no package of this machine's architecture provides.
#   tools/packaging/library-package.sh libX11.so.6 libasound.so.2
set -euo pipefail

multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
# ldconfig's cache, a line a library: "	libX11.so.6 (libc6,x86-64) => /lib/x86_64-linux-gnu/libX11.so.6"
cache=$(ldconfig -p)

for soname in "$@"; do
    path=$(awk -v soname="$soname" -v folder="/$multiarch/" \
        '$1 == soname && index($NF, folder) && !found { print $NF; found = 1 }' <<<"$cache")
    package=""
    if [ -n "$path" ]; then
        # dpkg knows a file by the path its package installed, which merged /usr may hide
        # behind /lib.
        for candidate in "$path" "/usr$path" "${path#/usr}"; do
            if package=$(dpkg-query --search "$candidate" 2>/dev/null | sed -n 1p) && [ -n "$package" ]; then
                break
            fi
        done
    fi
    if [ -z "$package" ]; then
        echo "library-package.sh: no installed package provides $soname" >&2
        exit 1
    fi
    # "libx11-6:amd64: /usr/lib/x86_64-linux-gnu/libX11.so.6"
    echo "$soname ${package%%[:,]*}"
done
