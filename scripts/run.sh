#!/bin/sh
# Installs what is missing, builds and starts the tool.
#   scripts/run.sh             the window on the bundled simulated device (see
#                              scripts/demo.sh; without a display: quelb-flash)
#   scripts/run.sh --hardware  the window on this computer's serial ports
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
dir=$("$root/scripts/build.sh" | tail -n 1)
if [ "${1:-}" = "--hardware" ]; then
    shift
    exec "$dir/app/quelb-upgrade" "$@"
fi
exec "$root/scripts/demo.sh" "$dir" "$@"
