#!/bin/sh
# The manual page renders without a warning, and it and the bash completion
# know every option that the program's own help lists.
#   check_man_and_completion.sh TAVRIO MAN_PAGE COMPLETION
set -eu
exe=$1
page=$2
completion=$3
fail() { echo "FAIL: $*"; exit 1; }

warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) || fail "man cannot render $page"
[ -z "$warnings" ] || fail "man warns: $warnings"

options() { sed -n 's/^  \(--[a-z-]*\).*/\1/p'; }
batch=$("$exe" --batch --help | options | sort -u)
window=$("$exe" --help | grep -o -- '--[a-z-]*' | grep -v -- '^--$' | sort -u)
[ -n "$batch" ] || fail "no options in the batch help"

complete_words() {
    bash -c '
        . /usr/share/bash-completion/bash_completion 2>/dev/null || true
        . "$1"; shift
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
        _tavrio tavrio "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
        printf "%s\n" "${COMPREPLY[@]}"' sh "$completion" "$@" | sort -u
}
[ "$(complete_words tavrio --batch --)" = "$batch" ] ||
    fail "batch completion differs from --batch --help: $(complete_words tavrio --batch --) / $batch"
[ "$(complete_words tavrio --)" = "$window" ] || fail "window completion differs from --help"
[ "$(complete_words tavrio --batch --init '')" = "$(printf 'greedy\nnn\nsfc')" ] || fail "methods of --init"

rendered=$(MANWIDTH=200 man -E UTF-8 -l "$page" 2>/dev/null)
for option in $batch $window; do
    printf '%s\n' "$rendered" | grep -q -- "$option" || fail "the manual page does not mention $option"
done
echo "ok"
