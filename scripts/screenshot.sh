#!/bin/sh
# Renders the real window under a virtual X server to a PNG.
# Usage: scripts/screenshot.sh [OUTPUT.png]   (default: build/screenshot.png)
# Xvfb runs no window manager, so the picture shows the window without its
# title bar; the caption is in the window all the same.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
dir=$("$root/scripts/build.sh" | tail -n 1)
out=${1:-"$dir/screenshot.png"}

display=:$((90 + $$ % 9))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$app" "$xvfb" 2>/dev/null || true' EXIT INT TERM
sleep 1

DISPLAY=$display "$dir/app/quelb-upgrade" &
app=$!
sleep 3
DISPLAY=$display import -window root "$out"
echo "$out"
