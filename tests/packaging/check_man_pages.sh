#!/bin/sh
# The man pages read well and tell the whole story: each renders without a
# single warning from man and groff, has the sections a reader looks for,
# and every option and command that a program's --help (and each of its
# commands' --help) prints is written in one of that program's pages.
# Usage: check_man_pages.sh PAGE_DIR WINDOW_PAGE FLASH DEVSIM MKIMAGE
set -u
pages=$1
window_page=$2
flash=$3
devsim=$4
mkimage=$5
work=$(mktemp -d "${TMPDIR:-/tmp}/quelb-man-XXXXXX")
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8 MANWIDTH=80
failed=0
fail() {
    echo "FAIL: $1"
    failed=1
}

for page in "$pages"/*.1 "$window_page"; do
    name=$(basename "$page")
    man --warnings -l "$page" >/dev/null 2>"$work/warnings"
    [ -s "$work/warnings" ] && fail "$name: man --warnings says: $(cat "$work/warnings")"
    man -l "$page" 2>/dev/null >"$work/$name.txt"
    for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" ENVIRONMENT FILES "SEE ALSO"; do
        grep -q "^$section\$" "$work/$name.txt" || fail "$name has no $section"
    done
    case "$name" in
    quelb-upgrade.1) ;;
    *) grep -q '^OPTIONS$' "$work/$name.txt" || fail "$name has no OPTIONS"
       grep -q '^EXAMPLES$' "$work/$name.txt" || fail "$name has no EXAMPLES" ;;
    esac
done
# The window's page names what the window reads.
for variable in QUELB_SERIALCOMM_DIR QT_SCALE_FACTOR QT_QPA_PLATFORM LANG; do
    grep -qw "$variable" "$work/quelb-upgrade.1.txt" || fail "quelb-upgrade.1 does not name $variable"
done

# The options of a help text: the words that start with a dash in the left
# column of the lines that start with one (CLI11's "-q,--quiet", "--serial
# TEMPLATE Excludes: --scan", a hand-written "  --port N  publish as ..."),
# and the commands of its "Subcommands:" list.
help_words() {
    awk '
        /^[A-Za-z].*:$/ { commands = ($0 == "Subcommands:") ; next }
        commands && /^  [a-z]/ { print $1; next }
        /^ +-/ {
            column = $0
            sub(/^ +/, "", column)
            sub(/  .*/, "", column)
            n = split(column, words, /[ ,]+/)
            for (i = 1; i <= n; i++)
                if (words[i] ~ /^--?[A-Za-z]/) { sub(/[^A-Za-z0-9-].*/, "", words[i]); print words[i] }
        }'
}

# Each word of the program's help and of its commands' helps is in one of its pages.
check_program() {
    program=$1
    label=$2
    shift 2
    text="$work/$label.pages"
    : >"$text"
    for page in "$@"; do cat "$work/$page.txt" >>"$text"; done
    "$program" --help >"$work/$label.help" 2>&1
    commands=$(help_words <"$work/$label.help" | grep -v '^-')
    for command in $commands; do
        "$program" "$command" --help >>"$work/$label.help" 2>&1 || fail "$label $command --help failed"
    done
    for word in $(help_words <"$work/$label.help" | sort -u); do
        grep -Eq -- "(^|[^A-Za-z0-9-])$word([^A-Za-z0-9-]|\$)" "$text" ||
            fail "$label: '$word' is in its --help but in none of its pages ($*)"
    done
}
check_program "$flash" quelb-flash \
    quelb-flash.1 quelb-flash-station.1 quelb-flash-doctor.1 quelb-flash-trace.1 quelb-flash-records.1
check_program "$devsim" quelb-devsim quelb-devsim.1
check_program "$mkimage" quelb-mkimage quelb-mkimage.1

[ "$failed" -eq 0 ] && echo "man pages: no warnings, every option of every --help written"
exit "$failed"
