#!/bin/sh
# The system's code talks to the window layer only: no Qt header may be
# included outside the Qt backend (whose tests live in platform/qt/tests).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
found=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](Q[A-Za-z]+|Qt[A-Za-z]*/[^>"]*)[>"]' \
    --include='*.h' --include='*.cpp' --include='*.hpp' --include='*.cc' . \
    | grep -vE '^\./platform/qt/' | grep -vE '^\./build' || true)
if [ -n "$found" ]; then
    echo "Qt headers outside platform/qt:"
    echo "$found"
    exit 1
fi
echo "no Qt header outside platform/qt"
