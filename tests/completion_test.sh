#!/usr/bin/env bash
# The bash completion as bash runs it: sourced, registered for kromatix, and
# called the way readline calls it, in a scratch folder of art, PCB files,
# other files and folders. The program's --help gives the options.
# Arguments: the source folder and the built program.
set -uo pipefail
source_dir="$1"
program="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
scratch="$(mktemp -d /tmp/kromatix-completion-XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# shellcheck source=../packaging/kromatix.bash-completion
source "$source_dir/packaging/kromatix.bash-completion" || fail "the completion does not load"
registered="$(complete -p kromatix 2>&1)"
[ "$registered" = "complete -F _kromatix kromatix" ] || fail "complete -p kromatix: $registered"

# compopt works only inside readline's own completion: here it records.
compopt() { options+=("$*"); }

# The completions of the words after the program, the last one being
# completed, sorted, on one line; "-o ..." after a | when compopt was asked.
complete_words() {
  COMP_WORDS=("$program" "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  options=()
  _kromatix
  local reply
  reply="$(printf '%s\n' "${COMPREPLY[@]}" | sort -u | tr '\n' ' ')"
  printf '%s' "${reply% }"
  [ "${#options[@]}" = 0 ] || printf ' | %s' "${options[*]}"
}

expect() {
  local expected="$1"
  shift
  local got
  got="$(complete_words "$@")"
  [ "$got" = "$expected" ] || fail "completing '$*': got '$got', expected '$expected'"
}

cd "$scratch" || exit 1
mkdir art 'old art' empty.ans
touch a.ans B.ANS c.Ans notes.txt menu.pcb MENU.PCB art/inner.ans
touch -- -x.ans

expect "--columns= | -o nospace" --col
expect "--files0-from= | -o nospace" --files
expect "--preview" --pr
expect "" --nothing
expect "$(printf '%s\n' {1..80} | sort | tr '\n' ' ' | sed 's/ $//') | -o nosort" -c ''
expect "7 70 71 72 73 74 75 76 77 78 79 | -o nosort" --columns = 7
expect "8 80 | -o nosort" --columns 8
expect "--columns=8 --columns=80 | -o nosort" --columns=8
expect "0 | -o nosort" -j 0
expect "art empty.ans old art | -o filenames" -d ''
expect "art empty.ans old art | -o filenames" --directory =
expect "old art | -o filenames" --directory = o
# A FILE: ANSI art in any case and folders, never the other files.
expect "./-x.ans B.ANS a.ans art c.Ans empty.ans old art | -o filenames" ''
expect "art/inner.ans | -o filenames" art/
expect "a.ans art | -o filenames" -r a
expect "./-x.ans B.ANS a.ans art c.Ans empty.ans old art | -o filenames" -c 80 ''
expect "./-x.ans B.ANS a.ans art c.Ans empty.ans old art | -o filenames" --columns = 80 ''
# After --show, PCB files; a name that starts with - as ./NAME before --,
# as it is after it.
expect "MENU.PCB art empty.ans menu.pcb old art | -o filenames" --show ''
expect "-x.ans | -o filenames" -- -
expect "-x.ans | -o filenames" -q -- -
# A value that is any file: --files0-from and -o.
expect "notes.txt | -o filenames" --files0-from = n
expect "notes.txt | -o filenames" -o n
expect "-x.ans | -o filenames" --output -

# Every option of --help completes, and nothing else does.
from_help="$("$program" --help | grep -oE -- '^  -[[:alnum:]],|--[[:alnum:]-]+' | tr -d ' ,' | sort -u | tr '\n' ' ')"
from_completion="$(complete_words - | sed 's/ |.*//' | tr ' ' '\n' | tr -d = | sort -u | tr '\n' ' ')"
[ -n "$from_help" ] || fail "--help lists no option"
[ "$from_completion" = "$from_help" ] ||
  fail "the completion offers '$from_completion', --help lists '$from_help'"

# A program named from the home folder, as typed.
mkdir home home/bin
ln -s "$program" home/bin/kromatix
got="$(HOME="$scratch/home" && COMP_WORDS=('~/bin/kromatix' --col) && COMP_CWORD=1 && _kromatix && echo "${COMPREPLY[*]}")"
[ "$got" = "--columns=" ] || fail "completing '~/bin/kromatix --col': got '$got'"

# Without a program to ask, files still complete.
COMP_WORDS=(/nonexistent/kromatix '')
COMP_CWORD=1
options=()
_kromatix 2>/dev/null
[ "${#COMPREPLY[@]}" -gt 0 ] || fail "no FILE completion without a program to ask"

[ "$failures" = 0 ] || exit 1
echo "bash completion: all good"
