# A virtual X server for the scripts that show the real window; sourced.
# start_xvfb DIR: starts Xvfb on a display it picks itself, its log in
# DIR/xvfb.log; sets $xvfb (its process) and $display (":N") once it is
# ready. Fails when it does not report a display within 10 s.
XVFB_START_TENTHS=100

start_xvfb() {
    rm -f "$1/display"
    # -displayfd: the server takes a free display and writes its number once it is ready.
    Xvfb -displayfd 3 -screen 0 2560x1600x24 -nolisten tcp 3>"$1/display" >"$1/xvfb.log" 2>&1 &
    xvfb=$!
    n=0
    until grep -q '^[0-9]' "$1/display" 2>/dev/null || [ $n -ge $XVFB_START_TENTHS ]; do
        kill -0 "$xvfb" 2>/dev/null || break
        sleep 0.1
        n=$((n + 1))
    done
    grep -q '^[0-9]' "$1/display" 2>/dev/null || return 1
    display=":$(cat "$1/display")"
}
