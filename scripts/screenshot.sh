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
# A message box may come first (a computer without serial ports): close
# every window but the main one with Enter.
main_caption='QUELB在线升级V2'
for w in $(DISPLAY=$display xdotool search --onlyvisible --name . 2>/dev/null); do
    name=$(DISPLAY=$display xdotool getwindowname "$w" 2>/dev/null || true)
    if [ "$name" != "$main_caption" ]; then
        DISPLAY=$display xdotool windowfocus --sync "$w" key Return >/dev/null 2>&1 || true
    fi
done
sleep 1
DISPLAY=$display import -window root "$out"
echo "$out"
