#!/usr/bin/env bash
# Whole runs side by side: converts a set of typical art files with one
# kromatix process each, console to /dev/null, and copies the same files with
# one cat process each, in the same loop shape, then prints the ratio.
#
#   bench/compare_with_cat.sh [BUILD_DIR] [FILES] [ROUNDS]
#
# BUILD_DIR holds kromatix and bench/kromatix_make_art (default: build);
# FILES art files (default 200); ROUNDS timed passes of each loop (default 15),
# taken in turns so that both see the same machine. Every process gets two
# redirections: kromatix its answers from a prepared file (`<`, so no printf
# runs in the timed loop) and the console to /dev/null, cat its output file
# and standard error to /dev/null.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
files=${2:-200}
rounds=${3:-15}
kromatix=$build/kromatix
make_art=$build/bench/kromatix_make_art
for program in "$kromatix" "$make_art"; do
  [[ -x $program ]] || { echo "missing $program: build first" >&2; exit 2; }
done

work=$(mktemp -d /tmp/kromatix-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir in out answers
"$make_art" in "$files"
for art in in/*.ans; do
  name=${art#in/}
  name=${name%.ans}
  printf '%s\n%s\n\n' "$art" "out/$name.pcb" > "answers/$name"
done

failures=0
cat_loop() {
  for answers in answers/*; do
    name=${answers#answers/}
    cat "in/$name.ans" > "out/$name.txt" 2>/dev/null || failures=$((failures + 1))
  done
}
kromatix_loop() {
  for answers in answers/*; do
    "$kromatix" < "$answers" 2>/dev/null || failures=$((failures + 1))
  done
}
# Milliseconds one loop takes.
timed() {
  local start=$EPOCHREALTIME
  "$1"
  local end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", (e - s) * 1000 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One untimed pass each: the output files exist from here on, for both.
cat_loop
kromatix_loop
[[ $failures -eq 0 ]] || { echo "$failures runs failed" >&2; exit 1; }

cat_times=()
kromatix_times=()
for ((round = 0; round < rounds; ++round)); do
  if ((round % 2 == 0)); then
    cat_times+=("$(timed cat_loop)")
    kromatix_times+=("$(timed kromatix_loop)")
  else
    kromatix_times+=("$(timed kromatix_loop)")
    cat_times+=("$(timed cat_loop)")
  fi
done
[[ $failures -eq 0 ]] || { echo "$failures runs failed" >&2; exit 1; }

cat_median=$(printf '%s\n' "${cat_times[@]}" | median)
kromatix_median=$(printf '%s\n' "${kromatix_times[@]}" | median)
art_bytes=$(cat in/*.ans | wc -c)
echo "files: $files typical screens, $art_bytes bytes of art; $rounds rounds, medians"
awk -v c="$cat_median" -v k="$kromatix_median" -v n="$files" 'BEGIN {
  printf "cat      %9.1f ms  %6.3f ms per file\n", c, c / n
  printf "kromatix %9.1f ms  %6.3f ms per file\n", k, k / n
  printf "ratio kromatix / cat: %.2f\n", k / c
}'

# Peak memory of one run (the largest of a few), next to cat's.
if [[ -x /usr/bin/time ]]; then
  peak() {
    local most=0 kb
    for answers in answers/*; do
      if [[ $1 == cat ]]; then
        name=${answers#answers/}
        /usr/bin/time -f %M -o peak cat "in/$name.ans" > "out/$name.txt" 2>/dev/null
      else
        /usr/bin/time -f %M -o peak "$kromatix" < "$answers" 2>/dev/null
      fi
      kb=$(< peak)
      ((kb > most)) && most=$kb
      ((++counted < 10)) || break
    done
    echo "$most"
  }
  counted=0
  cat_peak=$(peak cat)
  counted=0
  kromatix_peak=$(peak kromatix)
  echo "peak memory of one run (ru_maxrss): kromatix $kromatix_peak KiB, cat $cat_peak KiB"
else
  echo "peak memory not measured: /usr/bin/time is missing (Debian package: time)"
fi
