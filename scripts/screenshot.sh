#!/bin/sh
# Renders the real window under a virtual X server to a PNG, in the middle of
# a download of an image to the simulated device: the window's end-to-end
# test drives the window and grabs it when the bar is half way.
# Usage: scripts/screenshot.sh [OUTPUT.png]   (default: docs/window-downloading.png)
# Xvfb runs no window manager, so the picture shows the window without its
# title bar; the caption is in the window all the same.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
dir=$("$root/scripts/build.sh" | tail -n 1)
out=${1:-"$root/docs/window-downloading.png"}
mkdir -p "$(dirname "$out")"
rm -f "$out"

rm -f "$dir/screenshot.display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/screenshot.display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT INT TERM
tries=0
until grep -q '^[0-9]' "$dir/screenshot.display" 2>/dev/null || [ $tries -ge 50 ]; do
    sleep 0.1
    tries=$((tries + 1))
done
display=:$(cat "$dir/screenshot.display")

DISPLAY=$display QT_QPA_PLATFORM=xcb QUELB_SCREENSHOT="$out" \
    "$dir/tests/platform/qt/test_window_end_to_end" \
    --gtest_filter='WindowEndToEnd.CleanLineConnectsLoadsAndDownloads' >"$dir/screenshot.log" 2>&1 || {
    cat "$dir/screenshot.log" >&2
    exit 1
}
[ -s "$out" ] || { echo "screenshot: no picture was taken" >&2; exit 1; }
echo "$out"
