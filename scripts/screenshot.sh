#!/bin/sh
# Renders the real window under a virtual X server to a PNG, in the middle of
# a download of an image to the simulated device: the window's end-to-end
# test drives the window and grabs it when the bar is half way.
# Usage: scripts/screenshot.sh [OUTPUT.png]   (default: build/screenshot.png)
# QT_SCALE_FACTOR=2 scripts/screenshot.sh draws the window at twice the size,
# as on a high-resolution screen.
# Xvfb runs no window manager, so the picture shows the window without its
# title bar; the caption is in the window all the same.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
dir=$("$root/scripts/build.sh" | tail -n 1)
out=${1:-"$dir/screenshot.png"}
mkdir -p "$(dirname "$out")"
rm -f "$out"

. "$root/scripts/xvfb.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/quelb-screenshot.XXXXXX")
xvfb=""
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
start_xvfb "$work" || { echo "screenshot: Xvfb did not start" >&2; exit 1; }

DISPLAY=$display QT_QPA_PLATFORM=xcb QUELB_SCREENSHOT="$out" \
    "$dir/tests/app/test_window_end_to_end" \
    --gtest_filter='WindowEndToEnd.CleanLineConnectsLoadsAndDownloads' >"$dir/screenshot.log" 2>&1 || {
    cat "$dir/screenshot.log" >&2
    exit 1
}
[ -s "$out" ] || { echo "screenshot: no picture was taken" >&2; exit 1; }
echo "$out"
