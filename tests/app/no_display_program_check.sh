#!/bin/sh
# quelb-upgrade started where no display can be reached: it says what is
# missing and the initialisation message on the standard error stream,
# prints nothing else, and ends with 1.
program=${1:?usage: no_display_program_check.sh QUELB_UPGRADE}
failed=0

# $1: what the first line says is missing; the rest: the environment.
check() {
    why=$1
    shift
    out=$(mktemp) err=$(mktemp)
    env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$@" "$program" >"$out" 2>"$err" </dev/null
    rc=$?
    expected="quelb-upgrade: cannot open a display ($why); quelb-flash works without one
quelb-upgrade: Windows 通信端口初始化失败。"
    if [ "$rc" -ne 1 ]; then echo "failed: exit code $rc, not 1 ($why)"; failed=1; fi
    if [ "$(cat "$err")" != "$expected" ]; then
        echo "failed: the standard error stream says:"; cat "$err"; failed=1
    fi
    if [ -s "$out" ]; then echo "failed: the standard output says:"; cat "$out"; failed=1; fi
    rm -f "$out" "$err"
}

check "neither DISPLAY nor WAYLAND_DISPLAY is set"
# A local display number that nothing listens on.
n=4711
while [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
check "DISPLAY is :$n, but nothing listens on /tmp/.X11-unix/X$n" DISPLAY=":$n"
[ "$failed" -eq 0 ] && echo "passed"
exit "$failed"
