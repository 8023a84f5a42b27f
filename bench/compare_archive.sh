#!/usr/bin/env bash
# A whole archive in one run, side by side with what the same files cost
# otherwise. Over FILES made-up typical screens, in turns in every round:
#
#   (a) kromatix -q -c 79 FILES...    one kromatix process for the archive
#                                     (79 columns, as the dialogue)
#   (b) cat "$f" > "$f.copy"          one cat process per file, a shell loop
#   (c) kromatix_floor_convert FILES  the floor: each file read and written
#                                     through a temporary file and a rename
#   (d) kromatix_floor_convert --safe FILES
#                                     the safe floor: the same with the
#                                     fewest calls that keep every promise
#                                     kromatix makes for a replaced file
#
# and, one file per process, the dialogue driven by a here-string per file
# against the floor doing the same one file per process, given the names the
# same way and, without the here-string's cost, as arguments:
#
#   kromatix <<<"$f"$'\n'"$f.pcb"$'\n'                 (three answers: the art,
#   kromatix_floor_convert --answers <<<"$f"$'\n'...   the PCB, 79 columns)
#   kromatix_floor_convert "$f"
#
# once with the files on a tmpfs (/dev/shm), where nothing but the programs
# is timed, and once on the disk (a folder in BUILD_DIR). Prints the median
# of each loop's times, the median of the ratios taken round by round, and
# the peak memory (ru_maxrss) of (a) against a one-file run.
#
# Then, on the tmpfs, a whole archive of ARCHIVE files in folders of 1,000,
# converted with -r into a tree of its own (every PCB replaced after the
# first run): -j 8 against -j 1, the time per file of -j 1 over 1,000 files
# against over the whole archive, and the peak memory at -j 1 and -j 8.
#
#   bench/compare_archive.sh [--quick] [--erase-in-colour] [--against=OTHER_BUILD]
#                            [BUILD_DIR] [FILES] [ROUNDS] [ARCHIVE]
#
# --erase-in-colour makes every screen start by erasing in bright white on
# blue. --against=OTHER_BUILD also times (a) with OTHER_BUILD's kromatix in
# the same rounds, in turns, and prints the median of the round-by-round
# ratios of the two: a change measured against the build before it.
#
# BUILD_DIR holds kromatix, bench/kromatix_make_art and
# bench/kromatix_floor_convert (default: build); FILES art files (default 200,
# 20 with --quick); ROUNDS timed rounds (default 5, 3 with --quick); ARCHIVE
# files in the archive (default 100,000, 2,000 with --quick; 0 leaves the
# archive out). Every
# file it makes is in two temporary folders, removed at the end. When
# kromatix has no batch mode yet, or its batch gives other PCBs than the
# dialogue, (a) is said to be left out and the rest is measured.
set -euo pipefail

files=200
rounds=5
archive=100000
art_options=()
against=
while [[ ${1:-} == --* ]]; do
  case $1 in
    --quick)
      files=20
      rounds=3
      archive=2000
      ;;
    --erase-in-colour) art_options+=(--erase-in-colour) ;;
    --against=*) against=$(cd "${1#--against=}" && pwd)/kromatix ;;
    *) break ;;
  esac
  shift
done
build=$(cd "${1:-build}" && pwd)
files=${2:-$files}
rounds=${3:-$rounds}
archive=${4:-$archive}
[[ $files =~ ^[1-9][0-9]*$ && $rounds =~ ^[1-9][0-9]*$ && $archive =~ ^[0-9]+$ ]] || {
  echo "usage: $0 [--quick] [--erase-in-colour] [--against=OTHER_BUILD] [BUILD_DIR] [FILES] [ROUNDS] [ARCHIVE]" >&2
  exit 2
}
kromatix=$build/kromatix
make_art=$build/bench/kromatix_make_art
floor=$build/bench/kromatix_floor_convert
for program in "$kromatix" "$make_art" "$floor" ${against:+"$against"}; do
  [[ -x $program ]] || { echo "missing $program: build first" >&2; exit 2; }
done

places=()
cleanup() { ((${#places[@]} == 0)) || rm -rf -- "${places[@]}"; }
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
if [[ -d /dev/shm && $(stat -f -c %T /dev/shm) == tmpfs ]]; then
  places+=("$(mktemp -d /dev/shm/kromatix-archive-XXXXXX)")
else
  echo "no tmpfs at /dev/shm: the files stay on the disk only" >&2
fi
places+=("$(mktemp -d "$build/compare-archive-XXXXXX")")

# Milliseconds one loop takes.
timed() {
  local start=$EPOCHREALTIME
  "$1"
  local end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", (e - s) * 1000 }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# The median of the round-by-round ratios of two lists of times.
ratio() {
  paste -d ' ' <(printf '%s\n' $1) <(printf '%s\n' $2) | awk '{ printf "%.6f\n", $1 / $2 }' | median |
    awk '{ printf "%.3f\n", $1 }'
}
# The largest ru_maxrss, in KiB, of three runs of a command, its standard
# input from the file INPUT.
peak() {
  local input=$1 most=0 kb
  shift
  for _ in 1 2 3; do
    /usr/bin/time -f %M -o "$work/peak" "$@" <"$input" >/dev/null 2>&1 || true
    kb=$(tail -n 1 "$work/peak")
    ((kb > most)) && most=$kb
  done
  echo "$most"
}

failures=0
batch_run() { "$kromatix" -q -c 79 "${arts[@]}" </dev/null >/dev/null 2>&1 || failures=$((failures + 1)); }
against_run() { "$against" -q -c 79 "${arts[@]}" </dev/null >/dev/null 2>&1 || failures=$((failures + 1)); }
cat_loop() {
  for f in "${arts[@]}"; do
    cat "$f" > "$f.copy" 2>/dev/null || failures=$((failures + 1))
  done
}
floor_run() { "$floor" "${arts[@]}" </dev/null >/dev/null 2>&1 || failures=$((failures + 1)); }
safe_floor_run() { "$floor" --safe "${arts[@]}" </dev/null >/dev/null 2>&1 || failures=$((failures + 1)); }
dialogue_loop() {
  for f in "${arts[@]}"; do
    "$kromatix" <<<"$f"$'\n'"$f.pcb"$'\n' 2>/dev/null || failures=$((failures + 1))
  done
}
floor_one_loop() {
  for f in "${arts[@]}"; do
    "$floor" --answers <<<"$f"$'\n'"$f.pcb"$'\n' 2>/dev/null || failures=$((failures + 1))
  done
}
floor_argument_loop() {
  for f in "${arts[@]}"; do
    "$floor" "$f" 2>/dev/null || failures=$((failures + 1))
  done
}
check() { [[ $failures -eq 0 ]] || { echo "$work: $failures runs failed ($1)" >&2; exit 1; }; }

measure() {
  work=$1
  cd "$work"
  mkdir art
  "$make_art" "${art_options[@]}" art "$files"
  arts=(art/*.ans)
  local pcbs=("${arts[@]/%/.pcb}") batch_pcbs=("${arts[@]/%.ans/.pcb}")

  # One untimed pass each, checked: from here on every target exists, for
  # all of them alike. The floor copies the art; the dialogue converts it;
  # the batch must give the dialogue's PCBs.
  cat_loop
  check cat
  floor_run
  check floor
  cmp -s <(cat "${arts[@]}") <(cat "${pcbs[@]}") || { echo "$work: the floor did not copy the art" >&2; exit 1; }
  rm -f -- "${pcbs[@]}"
  safe_floor_run
  safe_floor_run
  check "safe floor"
  cmp -s <(cat "${arts[@]}") <(cat "${pcbs[@]}") || { echo "$work: the safe floor did not copy the art" >&2; exit 1; }
  floor_one_loop
  floor_argument_loop
  check "floor, one file per process"
  cmp -s <(cat "${arts[@]}") <(cat "${pcbs[@]}") || { echo "$work: the floor did not copy the art" >&2; exit 1; }
  dialogue_loop
  check dialogue
  if cmp -s <(cat "${arts[@]}") <(cat "${pcbs[@]}"); then
    echo "$work: the dialogue left the art as it was" >&2
    exit 1
  fi
  local dialogue_sum batch=yes
  dialogue_sum=$(cat "${pcbs[@]}" | cksum)
  batch_run
  if [[ $failures -ne 0 || $(cat "${batch_pcbs[@]}" 2>/dev/null | cksum) != "$dialogue_sum" ]]; then
    batch=no
    failures=0
  fi

  local a=() b=() c=() d=() e=() g=() s=() p=() order
  [[ -z $against ]] || against_run
  for ((round = 0; round < rounds; ++round)); do
    case $((round % 4)) in
      0) order="a p b c s" ;;
      1) order="b c s p a" ;;
      2) order="c s a p b" ;;
      3) order="s p a b c" ;;
    esac
    for run in $order; do
      case $run in
        a) [[ $batch == no ]] || a+=("$(timed batch_run)") ;;
        p) [[ -z $against ]] || p+=("$(timed against_run)") ;;
        b) b+=("$(timed cat_loop)") ;;
        c) c+=("$(timed floor_run)") ;;
        s) s+=("$(timed safe_floor_run)") ;;
      esac
    done
    case $((round % 3)) in
      0) order="d e g" ;;
      1) order="e g d" ;;
      2) order="g d e" ;;
    esac
    for run in $order; do
      case $run in
        d) d+=("$(timed dialogue_loop)") ;;
        e) e+=("$(timed floor_one_loop)") ;;
        g) g+=("$(timed floor_argument_loop)") ;;
      esac
    done
  done
  check "timed rounds"

  local art_bytes
  art_bytes=$(cat "${arts[@]}" | wc -c)
  echo "== $(stat -f -c %T .) ($work): $files typical screens${art_options:+ erased in colour}, $art_bytes bytes of art; $rounds rounds in turns, medians"
  local bm cm dm em gm
  bm=$(printf '%s\n' "${b[@]}" | median)
  cm=$(printf '%s\n' "${c[@]}" | median)
  dm=$(printf '%s\n' "${d[@]}" | median)
  em=$(printf '%s\n' "${e[@]}" | median)
  gm=$(printf '%s\n' "${g[@]}" | median)
  line() { awk -v t="$2" -v n="$files" -v l="$1" 'BEGIN { printf "%-44s %9.1f ms %8.1f us per file\n", l, t, t * 1000 / n }'; }
  if [[ $batch == yes ]]; then
    line "(a) kromatix -q FILES..." "$(printf '%s\n' "${a[@]}" | median)"
  else
    echo "(a) kromatix -q FILES...: left out, kromatix has no batch mode that gives the dialogue's PCBs"
  fi
  if [[ -n $against ]]; then
    line "(a) with $against" "$(printf '%s\n' "${p[@]}" | median)"
    [[ $batch == no ]] || echo "ratio (a)/(a) with the other build: $(ratio "${a[*]}" "${p[*]}")"
  fi
  line "(b) cat \"\$f\" > \"\$f.copy\", one per file" "$bm"
  line "(c) floor FILES..." "$cm"
  line "(d) floor --safe FILES..." "$(printf '%s\n' "${s[@]}" | median)"
  if [[ $batch == yes ]]; then
    echo "ratio (a)/(b): $(ratio "${a[*]}" "${b[*]}")   ratio (a)/(c): $(ratio "${a[*]}" "${c[*]}")   ratio (a)/(d): $(ratio "${a[*]}" "${s[*]}")"
  fi
  echo "ratio (d)/(c): $(ratio "${s[*]}" "${c[*]}")"
  echo "ratio (c)/(b): $(ratio "${c[*]}" "${b[*]}")"
  echo "one file per process:"
  line "  dialogue, a here-string per file" "$dm"
  line "  floor --answers, a here-string per file" "$em"
  line "  floor FILE, the names as arguments" "$gm"
  echo "ratio dialogue/floor: $(ratio "${d[*]}" "${e[*]}") with a here-string each, $(ratio "${d[*]}" "${g[*]}") with the floor's names as arguments"
  echo "ratio dialogue/cat: $(ratio "${d[*]}" "${b[*]}")"

  if [[ -x /usr/bin/time ]]; then
    if [[ $batch == yes ]]; then
      echo "peak memory (ru_maxrss): (a) $(peak /dev/null "$kromatix" -q "${arts[@]}") KiB, (a) over one file $(peak /dev/null "$kromatix" -q "${arts[0]}") KiB"
    fi
    printf '%s\n%s\n\n' "${arts[0]}" "${arts[0]}.pcb" > answers
    echo "peak memory (ru_maxrss), one file: dialogue $(peak answers "$kromatix") KiB, floor $(peak answers "$floor" --answers) KiB"
    rm answers
  else
    echo "peak memory not measured: /usr/bin/time is missing (Debian package: time)"
  fi
  cd /
}

# A whole archive on the tmpfs: folders of 1,000 screens, converted with -r
# into a tree of their own.
measure_archive() {
  work=$1
  cd "$work"
  local folders=$(((archive + 999) / 1000)) left=$archive
  mkdir big
  for ((i = 0; i < folders; ++i)); do
    local count=$((left < 1000 ? left : 1000))
    mkdir "big/d$i"
    "$make_art" "${art_options[@]}" "big/d$i" "$count"
    left=$((left - count))
  done
  archive_run() { "$kromatix" -q -r "$@" </dev/null >/dev/null 2>&1 || failures=$((failures + 1)); }
  jobs1() { archive_run -j 1 -d out big; }
  jobs8() { archive_run -j 8 -d out big; }
  small1() { archive_run -j 1 -d out1k big/d0; }
  # Untimed: every PCB exists from here on, and -j 8 gives the bytes of -j 1.
  jobs1
  check "-j 1 over the archive"
  local sum
  sum=$(find out -type f | sort | xargs cat | cksum)
  rm -rf out
  jobs8
  check "-j 8 over the archive"
  [[ $(find out -type f | sort | xargs cat | cksum) == "$sum" ]] || { echo "$work: -j 8 wrote other PCBs than -j 1" >&2; exit 1; }
  small1
  check "-j 1 over 1,000 files"
  local one=() eight=() small=() archive_rounds=$(((rounds + 1) / 2))
  ((archive_rounds >= 3)) || archive_rounds=3
  for ((round = 0; round < archive_rounds; ++round)); do
    if ((round % 2 == 0)); then
      one+=("$(timed jobs1)")
      eight+=("$(timed jobs8)")
    else
      eight+=("$(timed jobs8)")
      one+=("$(timed jobs1)")
    fi
  done
  for ((round = 0; round < 3 * archive_rounds; ++round)); do small+=("$(timed small1)"); done
  check "archive rounds"
  local smallFiles=$((archive < 1000 ? archive : 1000))
  echo "== archive on $(stat -f -c %T .) ($work): $archive typical screens in $folders folders, kromatix -q -r -d out; $(nproc) processors, load $(cut -d ' ' -f 1-3 /proc/loadavg)"
  local om em sm
  om=$(printf '%s\n' "${one[@]}" | median)
  em=$(printf '%s\n' "${eight[@]}" | median)
  sm=$(printf '%s\n' "${small[@]}" | median)
  awk -v t="$om" -v n="$archive" 'BEGIN { printf "%-44s %9.1f ms %8.1f us per file\n", "-j 1 over the archive", t, t * 1000 / n }'
  awk -v t="$em" -v n="$archive" 'BEGIN { printf "%-44s %9.1f ms %8.1f us per file\n", "-j 8 over the archive", t, t * 1000 / n }'
  awk -v t="$sm" -v n="$smallFiles" 'BEGIN { printf "%-44s %9.1f ms %8.1f us per file\n", "-j 1 over 1,000 files", t, t * 1000 / n }'
  echo "speed-up -j 8 / -j 1: $(ratio "${one[*]}" "${eight[*]}")   per file, -j 1 over the archive / over 1,000: $(awk -v a="$om" -v n="$archive" -v s="$sm" -v m="$smallFiles" 'BEGIN { printf "%.3f", (a / n) / (s / m) }')"
  if [[ -x /usr/bin/time ]]; then
    echo "peak memory (ru_maxrss) over the archive: -j 1 $(peak /dev/null "$kromatix" -q -r -j 1 -d out big) KiB, -j 8 $(peak /dev/null "$kromatix" -q -r -j 8 -d out big) KiB"
  fi
  cd /
}

for place in "${places[@]}"; do
  measure "$place"
done
if ((archive > 0)) && [[ ${places[0]} == /dev/shm/* ]]; then
  measure_archive "${places[0]}"
fi
