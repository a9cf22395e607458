#!/bin/sh
# Installs the build into a fresh prefix and checks that every listed file
# is there: programs executable (the command-line ones also run from their
# new place; the window program would open its window), PNGs of the size
# their folder names, the desktop entry valid, the sample image the one the
# build made.
# Usage: check_install.sh CMAKE BUILD_DIR RELATIVE_PATH...
set -eu
cmake=$1
build=$2
shift 2
prefix=$(mktemp -d "${TMPDIR:-/tmp}/quelb-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT

"$cmake" --install "$build" --prefix "$prefix" >"$prefix/install.log" 2>&1 || {
    cat "$prefix/install.log"
    echo "cmake --install failed"
    exit 1
}

failed=0
fail() {
    echo "FAIL: $1"
    failed=1
}

# The width and the height from a PNG's header, as "WxH".
png_size() {
    od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }'
}

for relative in "$@"; do
    file="$prefix/$relative"
    if [ ! -f "$file" ]; then
        fail "$relative is not installed"
        continue
    fi
    case "$relative" in
    bin/quelb-upgrade)
        [ -x "$file" ] || fail "$relative is not executable"
        ;;
    bin/*)
        [ -x "$file" ] || fail "$relative is not executable"
        "$file" --help >/dev/null 2>&1 || fail "$relative --help does not run from the prefix"
        ;;
    share/icons/hicolor/*/apps/*.png)
        folder=$(basename "$(dirname "$(dirname "$file")")")
        [ "$(png_size "$file")" = "$folder" ] || fail "$relative is $(png_size "$file"), not $folder"
        ;;
    share/applications/*.desktop)
        desktop-file-validate "$file" || fail "$relative does not validate"
        ;;
    share/man/man1/*.1.gz)
        gzip -dc "$file" | grep -q '^\.TH ' || fail "$relative is no man page"
        ;;
    share/bash-completion/completions/*)
        bash -n "$file" || fail "$relative is no bash script"
        grep -q "complete -F .* $(basename "$file")\$" "$file" || fail "$relative completes no $(basename "$file")"
        ;;
    lib/udev/rules.d/*.rules)
        grep -q 'MODE="0666"' "$file" && fail "$relative opens ports to everyone"
        grep -q 'GROUP="dialout"' "$file" || fail "$relative gives the ports to no group"
        ;;
    share/quelb/quelb-sample.bin)
        cmp -s "$file" "$build/sample/quelb-sample.bin" || fail "$relative differs from the built sample"
        ;;
    esac
done

[ "$failed" -eq 0 ] && echo "installed: $*"
exit "$failed"
