#!/bin/sh
# Installs what is missing, builds and runs every test.
# Usage: scripts/test.sh [--sanitize | --tsan]   (--tsan: the serial tests)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
dir=$("$root/scripts/build.sh" "$@" | tail -n 1)
cd "$dir"
select=""
[ "${1:-}" = "--tsan" ] && select="-L serial"
# shellcheck disable=SC2086
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" $select
