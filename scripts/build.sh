#!/bin/sh
# Configures and builds the project through its CMake presets.
# Usage: scripts/build.sh [--sanitize | --tsan | --release]
# dev (the default) goes to build/, the address and undefined-behaviour
# sanitizer build (asan) to build-asan/, the thread sanitizer build (tsan:
# the serial code, without the window) to build-tsan/, the programs alone
# without tests (release) to build-release/. The last line printed is the
# build folder.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
preset=dev
dir="$root/build"
case "${1:-}" in
--sanitize)
    preset=asan
    dir="$root/build-asan"
    ;;
--tsan)
    preset=tsan
    dir="$root/build-tsan"
    ;;
--release)
    preset=release
    dir="$root/build-release"
    ;;
esac
cd "$root"
mkdir -p "$dir"
# Two scripts started at once (two demos, say) build one after the other
# instead of both writing the same files.
exec 9>"$dir/.build.lock"
flock 9
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --parallel
flock -u 9
echo "$dir"
