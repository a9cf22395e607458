#!/bin/sh
# The tool on the bundled simulated device: starts quelb-devsim on a virtual
# port COM1 in a port directory of its own, then the window listing it.
# Without a display it downloads the sample image with quelb-flash instead,
# its progress on the terminal.
# Usage: scripts/demo.sh BUILD_DIR [window arguments...]
# Each run makes a folder of its own for the port directory, the simulator's
# log and the program data it received, in QUELB_DEMO_DIR (default: the
# temporary folder), so that runs at once do not meet.
set -eu
dir=$(cd "$1" && pwd)
shift
sample="$dir/sample/quelb-sample.bin"
parent=${QUELB_DEMO_DIR:-${TMPDIR:-/tmp}}
mkdir -p "$parent"
work=$(mktemp -d "$parent/quelb-demo.XXXXXX")
links="$work/serialcomm"
mkdir -p "$links"

"$dir/tools/devsim/quelb-devsim" --link-dir "$links" --port 1 --baud 115200 \
    --output "$work/received.bin" --log "$work/devsim.log" >"$work/devsim.txt" 2>&1 &
sim=$!
window=""
# The window runs in the background so that a signal to this script is
# handled at once and ends the window and the simulator with it.
trap 'kill $window "$sim" 2>/dev/null || true; wait 2>/dev/null || true' EXIT
trap 'exit 130' INT TERM
# The simulator prints its port once the link is in place.
tries=0
until [ -s "$work/devsim.txt" ] || [ $tries -ge 50 ]; do
    sleep 0.1
    tries=$((tries + 1))
done
if ! grep -q '^COM1 ' "$work/devsim.txt"; then
    echo "demo: the simulator did not start:" >&2
    cat "$work/devsim.txt" >&2
    exit 1
fi
echo "demo: simulated device on COM1(V) ($(cut -d' ' -f2 "$work/devsim.txt")); sample image: $sample"
echo "demo: the simulator's log and what it receives go to $work"

export QUELB_SERIALCOMM_DIR="$links"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
    echo "demo: in the window press 调入程序 (Load) and choose the sample image, then 下载程序 (Download)"
    # The file chooser opens in the current folder: the sample's.
    cd "$(dirname "$sample")"
    "$dir/app/quelb-upgrade" "$@" &
    window=$!
    wait "$window" || true
    window=""
    if [ -f "$work/received.bin" ]; then
        echo "demo: the simulator received $(wc -c <"$work/received.bin") bytes ($work/received.bin)"
    fi
else
    echo "demo: no display here, so the same download runs on the command line:"
    "$dir/tools/flash/quelb-flash" download "$sample" --port COM1 --timeout 30 --verify
    echo "demo: where a display exists, scripts/run.sh starts the window on the same simulated device"
fi
