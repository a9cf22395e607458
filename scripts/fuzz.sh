#!/bin/sh
# Builds the response parser's libFuzzer target with clang in build-fuzz/
# and runs it for a bounded time. Usage: scripts/fuzz.sh [seconds]   (60)
# A crash leaves its input in build-fuzz/ and fails the script.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
dir="$root/build-fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUELB_WITH_QT=OFF -DQUELB_FUZZ=ON >/dev/null
cmake --build "$dir" --target parser_fuzz
corpus="$dir/parser-corpus"
mkdir -p "$corpus"
cd "$dir"
log="$dir/fuzz.log"
if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ./tests/fuzz/parser_fuzz -max_total_time="$seconds" -max_len=2048 -print_final_stats=1 "$corpus" >"$log" 2>&1; then
    grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$log" || true
    echo "fuzz: parser ran for $seconds s without a crash (log: $log)"
else
    tail -n 60 "$log"
    echo "fuzz: the parser's fuzzer found a crash (log: $log)"
    exit 1
fi
