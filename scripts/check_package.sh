#!/bin/sh
# Tries the Debian package as a new user of a fresh Debian 12 would: makes a
# minimal Debian 12 root (debootstrap), installs the package into it with apt,
# then checks that quelb-flash runs, `man quelb-flash` shows its page, bash
# offers the completion, the window opens under a virtual X server, and that
# `apt remove --purge` leaves the root as it was before the package came.
# Usage: scripts/check_package.sh [PACKAGE.deb]   (as root; needs the network
#        to a Debian mirror; without a package it runs scripts/package.sh)
# QUELB_MIRROR overrides the mirror (default http://deb.debian.org/debian).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
mirror=${QUELB_MIRROR:-http://deb.debian.org/debian}
WINDOW_WAIT_TENTHS=150

[ "$(id -u)" -eq 0 ] || { echo "check_package: run as root (debootstrap and chroot need it)" >&2; exit 1; }
command -v debootstrap >/dev/null || apt-get install -y debootstrap >/dev/null

package=${1:-}
[ -n "$package" ] || package=$("$root/scripts/package.sh" | tail -n 1)
[ -f "$package" ] || { echo "check_package: $package: no such package" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quelb-fresh.XXXXXX")
fresh="$work/root"
cleanup() {
    for mount in "$fresh/dev/pts" "$fresh/dev" "$fresh/proc"; do
        umount "$mount" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

step() { echo "== $1"; }
fail() { echo "FAIL: $1" >&2; exit 1; }
in_root() { chroot "$fresh" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

step "a minimal Debian 12 root"
debootstrap --variant=minbase bookworm "$fresh" "$mirror" >"$work/debootstrap.log" 2>&1 || {
    tail -n 20 "$work/debootstrap.log" >&2
    fail "debootstrap did not make the root"
}
mount -t proc proc "$fresh/proc"
mount --bind /dev "$fresh/dev"
mount --bind /dev/pts "$fresh/dev/pts"
cp /etc/resolv.conf "$fresh/etc/resolv.conf"

# What the checks use and what the package depends on or recommends,
# installed before the package, so that its removal can be compared with the
# root as it was before: Debian's own packages create users and folders that
# stay, and apt keeps what a package only recommended.
step "the tools the checks use and the package's dependencies"
depends=$(dpkg-deb -f "$package" Depends Recommends | sed 's/^[A-Za-z]*: //; s/([^)]*)//g; s/,/ /g')
in_root apt-get install -y man-db bash-completion xvfb xauth x11-utils $depends \
    >"$work/tools.log" 2>&1 || { tail -n 20 "$work/tools.log" >&2; fail "the check tools did not install"; }

# The root's files, apart from apt's and dpkg's books, caches and logs.
snapshot() {
    (cd "$fresh" && find . -xdev \
        \( -path ./proc -o -path ./dev -o -path ./sys -o -path ./tmp -o -path ./run \
           -o -path ./var/lib/dpkg -o -path ./var/lib/apt -o -path ./var/cache -o -path ./var/log \
           -o -path ./root -o -path ./var/lib/man-db -o -path ./usr/lib/python3 \) -prune \
        -o -print | LC_ALL=C sort)
}
snapshot >"$work/before"

step "apt install ./$(basename "$package")"
cp "$package" "$fresh/tmp/"
in_root apt-get install -y "/tmp/$(basename "$package")" >"$work/install.log" 2>&1 || {
    tail -n 30 "$work/install.log" >&2
    fail "apt did not install the package"
}
grep -E '^(Need to get|After this operation)' "$work/install.log" || true

step "quelb-flash --version"
in_root quelb-flash --version || fail "quelb-flash does not run"

step "man quelb-flash"
in_root man -P cat quelb-flash >"$work/man.txt" 2>&1 || { cat "$work/man.txt" >&2; fail "man shows no page"; }
grep -q 'quelb-flash' "$work/man.txt" || fail "the page does not name quelb-flash"
head -n 6 "$work/man.txt"

step "bash completion of quelb-flash"
completion=$(in_root bash -c '
    . /usr/share/bash-completion/bash_completion
    _completion_loader quelb-flash
    COMP_WORDS=(quelb-flash "");
    COMP_CWORD=1
    $(complete -p quelb-flash | sed "s/.*-F \([^ ]*\) .*/\1/") quelb-flash "" quelb-flash
    printf "%s\n" "${COMPREPLY[@]}"')
echo "$completion" | tr '\n' ' '
echo
echo "$completion" | grep -qx 'download' || fail "bash does not offer the subcommand download"

step "the window under Xvfb"
in_root sh -c '
    Xvfb :7 -screen 0 1024x768x24 -nolisten tcp >/tmp/xvfb.log 2>&1 &
    xvfb=$!
    sleep 1
    DISPLAY=:7 quelb-upgrade >/tmp/window.log 2>&1 &
    window=$!
    n=0
    found=""
    while [ $n -lt '"$WINDOW_WAIT_TENTHS"' ]; do
        if DISPLAY=:7 xwininfo -root -tree 2>/dev/null | grep -q "QUELB"; then found=yes; break; fi
        kill -0 $window 2>/dev/null || break
        sleep 0.1
        n=$((n + 1))
    done
    DISPLAY=:7 xwininfo -root -tree | grep "QUELB" | head -n 1
    kill $window 2>/dev/null; wait $window 2>/dev/null
    kill $xvfb; wait $xvfb 2>/dev/null
    cat /tmp/window.log
    [ -n "$found" ]' || fail "the window did not open"

step "apt remove --purge"
in_root apt-get remove --purge -y quelb-upgrade >"$work/remove.log" 2>&1 || {
    tail -n 20 "$work/remove.log" >&2
    fail "apt did not remove the package"
}
rm -f "$fresh/tmp/$(basename "$package")"
snapshot >"$work/after"
if ! diff "$work/before" "$work/after" >"$work/left"; then
    cat "$work/left" >&2
    fail "the removal left the root different from before"
fi
echo "removed: the root is as it was before the package"
echo "PASS: $(basename "$package") on a fresh Debian 12"
