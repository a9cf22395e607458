#!/bin/sh
# Qt belongs to the window only: its headers may be included in app/,
# widgets/ and the tests and benchmarks of the window, and in no library
# below it (platform/, resources/, serial/, protocol/, image/) nor in the
# command line and the simulator (tools/).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
found=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](Q[A-Za-z]+|Qt[A-Za-z]*/[^>"]*)[>"]' \
    --include='*.h' --include='*.cpp' --include='*.hpp' --include='*.cc' \
    platform protocol serial image resources tools \
    tests/platform tests/protocol tests/serial tests/image tests/resources tests/tools || true)
if [ -n "$found" ]; then
    echo "Qt headers below the window (allowed only in app/, widgets/ and their tests and benchmarks;"
    echo "forbidden in platform/, resources/, serial/, protocol/, image/ and tools/):"
    echo "$found"
    exit 1
fi
echo "no Qt header in platform/, resources/, serial/, protocol/, image/ or tools/ (Qt is allowed in app/, widgets/ and their tests and benchmarks)"
