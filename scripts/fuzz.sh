#!/bin/sh
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for a
# bounded time: the response parser and the image loader with its preview.
# Usage: scripts/fuzz.sh [seconds per target]   (60)
# A crash leaves its input in build-fuzz/ and fails the script.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
dir="$root/build-fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELB_FUZZ=ON >/dev/null
cmake --build "$dir" --target parser_fuzz loader_fuzz
cd "$dir"

run() {
    name=$1
    max_len=$2
    corpus="$dir/$name-corpus"
    log="$dir/$name.log"
    mkdir -p "$corpus"
    if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "./tests/fuzz/$name" -max_total_time="$seconds" -max_len="$max_len" -print_final_stats=1 "$corpus" \
        >"$log" 2>&1; then
        grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$log" || true
        echo "fuzz: $name ran for $seconds s without a crash (log: $log)"
    else
        tail -n 60 "$log"
        echo "fuzz: $name found a crash (log: $log)"
        exit 1
    fi
}

run parser_fuzz 2048
run loader_fuzz 8192
