#!/usr/bin/env bash
# The program as users get it: `cmake --install` with a prefix and DESTDIR,
# the Debian package built by cpack and unpacked into a scratch folder (never
# installed on the machine), and the manual page rendered without a warning.
# Arguments: the source folder and the build folder.
set -euo pipefail
source_dir="$1"
build_dir="$2"
scratch="$(mktemp -d /tmp/kromatix-install-XXXXXX)"
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# The manual page renders with every warning on and none given.
warnings="$(groff -man -ww -z "$source_dir/docs/kromatix.1" 2>&1)"
[ -z "$warnings" ] || fail "groff warns about the manual page: $warnings"

# Every long option of --help is in the manual page and the README.
options="$("$build_dir/kromatix" --help | grep -oE -- '--[a-z]+' | sort -u)"
[ -n "$options" ] || fail "--help lists no option"
for option in $options; do
  grep -qF -- "\\-\\-${option#--}" "$source_dir/docs/kromatix.1" || fail "$option is not in the manual page"
  grep -qF -- "$option" "$source_dir/README.md" || fail "$option is not in the README"
done

# What a conversion by the built program gives, to compare against.
cp "$source_dir/docs/terminal-demo.ans" "$scratch/demo.ans"
"$build_dir/kromatix" -q -o "$scratch/expected.pcb" "$scratch/demo.ans"
[ -s "$scratch/expected.pcb" ] || fail "the built program wrote no PCB file"

# Install with a prefix under DESTDIR: nothing lands outside it.
DESTDIR="$scratch/destdir" cmake --install "$build_dir" --prefix /opt/kromatix >/dev/null
[ -x "$scratch/destdir/opt/kromatix/bin/kromatix" ] || fail "no bin/kromatix under the prefix"
[ -f "$scratch/destdir/opt/kromatix/share/man/man1/kromatix.1" ] || fail "no man1/kromatix.1 under the prefix"
"$scratch/destdir/opt/kromatix/bin/kromatix" -q -o "$scratch/installed.pcb" "$scratch/demo.ans"
cmp "$scratch/expected.pcb" "$scratch/installed.pcb" || fail "the installed program converts differently"

# The Debian package: named kromatix, holding the program and the page.
(cd "$scratch" && cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$scratch/package" >/dev/null)
deb="$(ls "$scratch"/package/kromatix_*.deb)"
[ "$(dpkg-deb -f "$deb" Package)" = kromatix ] || fail "the package is not named kromatix"
dpkg-deb -x "$deb" "$scratch/unpacked"
[ -f "$scratch/unpacked/usr/share/man/man1/kromatix.1" ] || fail "the package holds no manual page"
"$scratch/unpacked/usr/bin/kromatix" -q -o "$scratch/packaged.pcb" "$scratch/demo.ans"
cmp "$scratch/expected.pcb" "$scratch/packaged.pcb" || fail "the packaged program converts differently"
echo "install, package and manual page: all good"
