#!/bin/sh
# quelb-upgrade on a simulated device's port, ended by SIGTERM and by
# SIGHUP: it ends at once with 128 and the signal's number, and leaves the
# port's line settings as it found them.
upgrade=${1:?usage: stop_signal_program_check.sh QUELB_UPGRADE QUELB_DEVSIM}
devsim=${2:?usage: stop_signal_program_check.sh QUELB_UPGRADE QUELB_DEVSIM}
work=$(mktemp -d)
sim=""
trap 'kill $sim 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
failed=0

# Waits up to 10 s for the command given to succeed.
wait_for() {
    tries=0
    until "$@"; do
        tries=$((tries + 1))
        [ "$tries" -ge 100 ] && return 1
        sleep 0.1
    done
}

mkdir "$work/links"
"$devsim" --link-dir "$work/links" --port 1 --output "$work/received.bin" >"$work/devsim.out" 2>&1 &
sim=$!
wait_for grep -q '^COM1 ' "$work/devsim.out" || { echo "failed: the simulator did not start"; cat "$work/devsim.out"; exit 1; }
pts=$(sed -n 's/^COM1 //p' "$work/devsim.out")
before=$(stty -F "$pts" -g)

# $1: the signal's name, $2: the exit code it makes.
check() {
    QUELB_SERIALCOMM_DIR="$work/links" QT_QPA_PLATFORM=offscreen "$upgrade" >"$work/out" 2>&1 </dev/null &
    window=$!
    # Open exclusively, the port refuses stty; or its settings are the window's.
    changed() { now=$(stty -F "$pts" -g 2>/dev/null) || return 0; [ "$now" != "$before" ]; }
    if ! wait_for changed; then
        echo "failed: the window did not open COM1 ($1)"; cat "$work/out"; failed=1
        kill -KILL "$window"; wait "$window"
        return
    fi
    kill "-$1" "$window"
    start=$(date +%s)
    wait "$window"
    rc=$?
    took=$(($(date +%s) - start))
    [ "$rc" -eq "$2" ] || { echo "failed: exit code $rc after SIG$1, not $2"; cat "$work/out"; failed=1; }
    [ "$took" -le 2 ] || { echo "failed: SIG$1 took $took s to end the window"; failed=1; }
    after=$(stty -F "$pts" -g 2>&1)
    [ "$after" = "$before" ] || { echo "failed: after SIG$1 the port's settings are $after, not $before"; failed=1; }
}

check TERM 143
check HUP 129
[ "$failed" -eq 0 ] && echo "passed"
exit "$failed"
