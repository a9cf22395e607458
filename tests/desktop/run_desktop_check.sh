#!/bin/sh
# The real window checked through the desktop's accessibility interface: a
# virtual X server of its own, a private D-Bus session, the demo (simulator
# and window) and the AT-SPI check. Everything it starts is ended on any exit.
# Usage: tests/desktop/run_desktop_check.sh BUILD_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/xvfb.sh"
build=$(cd "${1:?usage: run_desktop_check.sh BUILD_DIR}" && pwd)

TOTAL_SECONDS=120        # the whole session; the ctest time-out is above it
KILL_GRACE_SECONDS=5     # after the total time-out, before SIGKILL
STOP_TENTHS=50           # 5 s for what was started to end on SIGTERM

for tool in Xvfb dbus-run-session dbus-send setsid timeout; do
    command -v "$tool" >/dev/null || { echo "desktop check: $tool is missing: run scripts/setup.sh" >&2; exit 1; }
done
# Debian's interpreter: the accessibility bindings are Debian packages.
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null ||
    { echo "desktop check: python3-pyatspi is missing: run scripts/setup.sh" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quelb-desktop.XXXXXX")
xvfb=""
status=1

# Waits up to $2 tenths of a second for $1 (a process, or -GROUP) to end.
wait_gone() {
    n=0
    while kill -0 "$1" 2>/dev/null && [ "$n" -lt "$2" ]; do
        sleep 0.1
        n=$((n + 1))
    done
    ! kill -0 "$1" 2>/dev/null
}

# Ends the demo's process group (its shell, the simulator and the window).
stop_group() {
    kill -TERM "-$1" 2>/dev/null || return 0
    wait_gone "-$1" "$STOP_TENTHS" || kill -KILL "-$1" 2>/dev/null || true
}

cleanup() {
    [ -s "$work/demo.pgid" ] && stop_group "$(cat "$work/demo.pgid")"
    if [ -n "$xvfb" ]; then
        kill -TERM "$xvfb" 2>/dev/null || true
        wait_gone "$xvfb" "$STOP_TENTHS" || kill -KILL "$xvfb" 2>/dev/null || true
    fi
    if [ "$status" -ne 0 ]; then
        for log in demo.log demo/devsim.txt xvfb.log; do
            [ -s "$work/$log" ] && { echo "--- $log"; cat "$work/$log"; }
        done
    fi
    rm -rf "$work"
}
trap 'status=$?; cleanup' EXIT
trap 'exit 130' INT TERM

start_xvfb "$work" || { echo "desktop check: Xvfb did not start" >&2; exit 1; }
echo "desktop check: X server on display $display"

# The session bus and the accessibility bus it starts see this environment:
# everything they and the window write stays in the work directory.
mkdir -m 700 "$work/runtime" "$work/config" "$work/cache"
export DISPLAY="$display" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
export QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS 2>/dev/null || true
started=$(date +%s)
rc=0
timeout -k "$KILL_GRACE_SECONDS" "$TOTAL_SECONDS" \
    dbus-run-session -- "$here/desktop_session.sh" "$build" "$work" </dev/null || rc=$?
elapsed=$(($(date +%s) - started))
if [ $rc -eq 124 ] || [ $rc -eq 137 ]; then
    echo "desktop check: FAILED: stopped after ${TOTAL_SECONDS} s" >&2
elif [ $rc -ne 0 ]; then
    echo "desktop check: FAILED after $elapsed s" >&2
else
    echo "desktop check: passed in $elapsed s"
fi
exit $rc
