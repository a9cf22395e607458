#!/bin/bash
# The bash completions offer what each program takes: a table of the words
# typed so far and what the completion must offer.
# Usage: check_completion.sh COMPLETIONS_DIR
set -u
dir=$1
for program in quelb-flash quelb-devsim quelb-mkimage; do
    # shellcheck disable=SC1090
    source "$dir/$program"
done
failed=0
# Completes the last of the words; passes when `wanted` is among the offers.
check() {
    local function=$1 wanted=$2
    shift 2
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    "$function"
    local offer
    for offer in "${COMPREPLY[@]}"; do
        [ "$offer" = "$wanted" ] && return
    done
    echo "FAIL: '$*' does not offer '$wanted' (offers: ${COMPREPLY[*]})"
    failed=1
}
check _quelb_flash download quelb-flash d
check _quelb_flash --version quelb-flash --v
check _quelb_flash --json quelb-flash ports --j
check _quelb_flash --check-hw quelb-flash download a.bin --ch
check _quelb_flash --timeout quelb-flash info --t
check _quelb_flash 115200 quelb-flash download a.bin --baud 1152
check _quelb_flash 921600 quelb-flash info --baud 92
check _quelb_flash --fast quelb-flash download a.bin --fa
check _quelb_flash station quelb-flash st
check _quelb_flash --settle quelb-flash station a.bin --se
check _quelb_flash --by-id quelb-flash station a.bin --by
check _quelb_flash trace quelb-flash tr
check _quelb_flash doctor quelb-flash do
check _quelb_flash records quelb-flash rec
check _quelb_flash --yield quelb-flash records --db sqlite:l.db --yi
check _quelb_flash sqlite: quelb-flash records --db sq
check _quelb_flash --spool quelb-flash download a.bin --db sqlite:l.db --sp
check _quelb_flash --again quelb-flash download a.bin --ag
check _quelb_flash sqlite: quelb-flash download a.bin --db sq
check _quelb_flash --verbose quelb-flash download a.bin --verb
check _quelb_flash -v quelb-flash ports -
check _quelb_flash --trace quelb-flash info --port COM1 --tr
check _quelb_flash --json quelb-flash trace run.jsonl --j
check _quelb_flash --device quelb-flash doctor --dev
check _quelb_flash --lang quelb-flash station a.bin --la
check _quelb_flash zh quelb-flash download a.bin --lang z
check _quelb_flash --log-dir quelb-flash station a.bin --trace --lo
check _quelb_devsim --keep-versions quelb-devsim --keep
check _quelb_devsim 55 quelb-devsim --id-mode 5
check _quelb_devsim --replay quelb-devsim --repl
check _quelb_mkimage --pattern quelb-mkimage --pat
[ "$failed" -eq 0 ] && echo "completions offer what the programs take"
exit "$failed"
