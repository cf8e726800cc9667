#!/usr/bin/env bash
# Installs Torva for your user, or removes it again:
#   tools/install.sh              installs the build dependencies, builds every plug-in format
#                                 and torva-render in Release, and installs the plug-ins where
#                                 Linux hosts look for them (~/.vst3, ~/.lv2, ~/.clap, ~/.vst)
#                                 and the standalone and torva-render in ~/.local/bin
#   tools/install.sh --build DIR  installs from DIR, a build folder already built, instead
#   tools/install.sh --uninstall  removes what the installs put there, and nothing else
# The install keeps a record of what it put where (~/.local/share/Torva/installed-files.txt,
# cmake/InstallPlugins.cmake); the uninstall removes each file of it that is still as it was
# installed, then each folder that an install made, if nothing else is in it, and says what it
# removed and what it left. TORVA_INSTALL_HOME, in the environment, names another home folder.
set -euo pipefail

usage() {
    echo "usage: tools/install.sh [--build DIR | --uninstall]" >&2
    exit 2
}

home=${TORVA_INSTALL_HOME:-$HOME}
record_path=.local/share/Torva/installed-files.txt

# What an install puts in the home folder; a copy there that no record lists was put there by
# hand or by an install older than the record.
known_paths=(.vst3/Torva.vst3 .lv2/Torva.lv2 .clap/Torva.clap .vst/Torva.so .local/bin/Torva .local/bin/torva-render)

uninstall() {
    local record="$home/$record_path"
    if [ ! -f "$record" ]; then
        echo "install.sh: no record of an install in $home ($record_path): nothing removed."
        local path found=()
        for path in "${known_paths[@]}"; do
            if [ -e "$home/$path" ]; then
                found+=("$home/$path")
            fi
        done
        if [ ${#found[@]} -gt 0 ]; then
            echo "These copies of Torva were put there otherwise (by hand, or by an older tools/install.sh);"
            echo "remove them yourself if you no longer want them:"
            printf '  %s\n' "${found[@]}"
        fi
        return 0
    fi

    local kind hash path files=() hashes=() folders=()
    while read -r kind hash path; do
        case "$kind" in
            file) ;;
            folder) path=$hash ;;
            *) continue ;;
        esac
        # Only paths inside the home folder.
        case "/$path/" in
            //* | */../* | */./*)
                echo "install.sh: ignoring '$path' in $record" >&2
                continue
                ;;
        esac
        if [ "$kind" = file ]; then
            files+=("$path")
            hashes+=("$hash")
        else
            folders+=("$path")
        fi
    done <"$record"

    local i removed=0 left=0
    for i in "${!files[@]}"; do
        path="$home/${files[i]}"
        if [ -L "$path" ] || [ ! -f "$path" ]; then
            continue
        fi
        if [ "$(sha256sum <"$path" | cut -d' ' -f1)" = "${hashes[i]}" ]; then
            rm -f -- "$path"
            echo "removed $path"
            removed=$((removed + 1))
        else
            echo "left    $path: it changed since it was installed"
            left=$((left + 1))
        fi
    done
    rm -f -- "$record"

    # The deepest folders first, each only when empty.
    while IFS= read -r path; do
        [ -n "$path" ] || continue
        path="$home/$path"
        if [ -d "$path" ] && [ ! -L "$path" ]; then
            if rmdir -- "$path" 2>/dev/null; then
                echo "removed $path/"
                removed=$((removed + 1))
            else
                echo "left    $path/: it holds other files"
                left=$((left + 1))
            fi
        fi
    done < <(printf '%s\n' "${folders[@]}" | awk '{ print length($0) "\t" $0 }' | sort -rn | cut -f2-)

    echo "install.sh: removed $removed files and folders from $home, left $left."
}

build=""
case "${1:-}" in
    "") [ $# -eq 0 ] || usage ;;
    --build)
        [ $# -eq 2 ] || usage
        build=$(realpath -- "$2")
        ;;
    --uninstall)
        [ $# -eq 1 ] || usage
        uninstall
        exit 0
        ;;
    *) usage ;;
esac

cd "$(dirname "$0")/.."
if [ -z "$build" ]; then
    tools/setup-debian.sh
    cmake --workflow --preset release
    build=build/release
fi
cmake --install "$build"

# The programs are only found by name when their folder is on PATH, which a fresh Debian
# user's shell gives only if ~/.local/bin existed when the session started.
bin="$home/.local/bin"
case ":$PATH:" in
    *":$bin:"*) ;;
    *)
        echo
        echo "Note: $bin is not on your PATH, so 'torva-render' and 'Torva' are not found by name."
        echo "Debian's ~/.profile adds ~/.local/bin at your next login once it exists; to add it now:"
        echo "  echo 'export PATH=\"$bin:\$PATH\"' >> ~/.profile && . ~/.profile"
        ;;
esac
