#!/bin/sh
# Installs what is missing, builds and starts the tool.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
dir=$("$root/scripts/build.sh" | tail -n 1)
exec "$dir/app/quelb-upgrade" "$@"
