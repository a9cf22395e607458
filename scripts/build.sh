#!/bin/sh
# Configures and builds the project. Usage: scripts/build.sh [--sanitize]
# The plain build goes to build/, the sanitizer build to build-asan/.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build"
extra=""
if [ "${1:-}" = "--sanitize" ]; then
    dir="$root/build-asan"
    extra="-DQUELB_SANITIZE=ON"
fi
# shellcheck disable=SC2086
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $extra >/dev/null
cmake --build "$dir" --parallel
echo "$dir"
