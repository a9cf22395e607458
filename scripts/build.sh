#!/bin/sh
# Configures and builds the project. Usage: scripts/build.sh [--sanitize | --tsan]
# The plain build goes to build/, the address and undefined-behaviour
# sanitizer build to build-asan/, the thread sanitizer build (the serial
# code, without the window) to build-tsan/.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build"
extra=""
type=RelWithDebInfo
# The sanitizer builds are not optimised: they compile in half the time.
case "${1:-}" in
--sanitize)
    dir="$root/build-asan"
    extra="-DQUELB_SANITIZE=ON"
    type=Debug
    ;;
--tsan)
    dir="$root/build-tsan"
    extra="-DQUELB_TSAN=ON -DQUELB_WITH_QT=OFF"
    type=Debug
    ;;
esac
# shellcheck disable=SC2086
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=$type $extra >/dev/null
cmake --build "$dir" --parallel
echo "$dir"
