#!/usr/bin/env bash
# Records the traces that the replay tests play back: each a download of a
# small made-up image (kept beside its trace, as the trace holds only the
# image's SHA-256) through the built simulator with one of its faults.
# Run it again after a change of the trace format or of what the tool sends,
# and commit the files it writes.
# Usage: scripts/make_trace_corpus.sh [BUILD_DIR]   (default: build)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
flash=$build/tools/flash/quelb-flash
devsim=$build/tools/devsim/quelb-devsim
mkimage=$build/tools/mkimage/quelb-mkimage
corpus=$root/tests/tools/flash/traces
baud=460800

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$corpus" "$work/links"

# NAME PACKETS "SIMULATOR FAULTS" "DOWNLOAD OPTIONS"
record() {
    local name=$1 packets=$2 faults=$3 options=$4
    local image=$corpus/$name.bin
    "$mkimage" --hw SIM-HW-1.0 --sw SIM-SW-2.0 --pattern $((packets * 1024)) -o "$image" >/dev/null
    rm -f "$work/links/"*
    # shellcheck disable=SC2086
    "$devsim" --link-dir "$work/links" --baud $baud --output "$work/$name.received" $faults >"$work/sim.txt" 2>&1 &
    local sim=$!
    for _ in $(seq 100); do [ -s "$work/sim.txt" ] && break; sleep 0.05; done
    local device
    device=$(cut -d' ' -f2 <"$work/sim.txt" | head -1)
    local code=0
    # shellcheck disable=SC2086
    "$flash" download "$image" --device "$device" --baud $baud --fast --timeout 5 \
        --trace "$corpus/$name.trace.jsonl" $options >/dev/null 2>&1 || code=$?
    kill "$sim" 2>/dev/null || true
    wait "$sim" 2>/dev/null || true
    echo "$name: exit $code, $(wc -l <"$corpus/$name.trace.jsonl") lines"
}

record packet-refused 4 "--refuse-packet 2" ""
record answers-late 1 "--delay 1:1100" ""
record gone-in-data 4 "--vanish-at-packet 2" ""
record id-mismatch 1 "--id-mode never" ""
record stray-answers 3 "--duplicate 1" ""
