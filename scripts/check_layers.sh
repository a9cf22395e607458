#!/bin/sh
# The libraries depend one way (docs/architecture.md): each folder may
# include only from itself and the folders below it. The tests and the
# benchmarks may include anything.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

failed=0
while IFS=: read -r folder allowed; do
    pattern=$(echo "$allowed" | tr ' ' '|')
    found=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]+/' "$folder" \
        --include='*.h' --include='*.cpp' |
        grep -vE "#[[:space:]]*include[[:space:]]*\"($pattern)/" || true)
    if [ -n "$found" ]; then
        echo "$folder/ may include only from: $allowed"
        echo "$found"
        failed=1
    fi
done <<RULES
platform:platform
resources:platform resources
serial:platform resources serial
protocol:platform resources serial protocol
image:platform resources protocol image
widgets:platform resources widgets
app:platform resources serial protocol image widgets app
tools/store:platform tools/store
tools:platform resources serial protocol image tools
RULES
[ "$failed" -eq 0 ] && echo "every folder includes only from the folders below it"
exit "$failed"
