#!/bin/sh
# Inside the private D-Bus session of run_desktop_check.sh: starts the
# accessibility bus, the demo (simulator on COM1 and the window) and the check.
# Usage: desktop_session.sh BUILD_DIR WORK_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$1
work=$2
BUS_REPLY_MS=10000
DEMO_FOLDER_TENTHS=50

# Qt looks for the accessibility bus when the window starts, so it must run first.
dbus-send --session --print-reply --reply-timeout=$BUS_REPLY_MS --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress >"$work/a11y-bus.txt"

image="$build/sample/quelb-sample.bin"
[ -f "$image" ] || { echo "desktop check: no sample image $image: build the target quelb_sample_image" >&2; exit 1; }
echo "desktop check: downloading $image"

# In a process group of its own, so that run_desktop_check.sh can end the
# shell, the simulator and the window together.
QUELB_DEMO_DIR="$work/demo" setsid "$root/scripts/demo.sh" "$build" >"$work/demo.log" 2>&1 </dev/null &
echo $! >"$work/demo.pgid"
# The demo makes a folder of its own in QUELB_DEMO_DIR at once.
demo=""
n=0
while [ -z "$demo" ] && [ $n -lt $DEMO_FOLDER_TENTHS ]; do
    demo=$(ls -d "$work/demo"/quelb-demo.* 2>/dev/null | head -n 1) || true
    [ -n "$demo" ] || sleep 0.1
    n=$((n + 1))
done
[ -n "$demo" ] || { echo "desktop check: the demo made no folder in $work/demo" >&2; cat "$work/demo.log" >&2; exit 1; }

/usr/bin/python3 "$here/window_accessibility_check.py" --texts "$root/resources/texts.h" --image "$image" \
    --received "$demo/received.bin"
# In a sanitizer build a report ends the window at once; this names it.
if grep -q -e 'ERROR: [A-Za-z]*Sanitizer' -e 'runtime error:' "$work/demo.log" "$demo/devsim.txt" 2>/dev/null; then
    echo "desktop check: FAILED: a sanitizer reported an error (see demo.log)" >&2
    exit 1
fi
