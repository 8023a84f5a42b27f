#!/usr/bin/env bash
# The program as users get it: `cmake --install --strip` with a prefix and
# DESTDIR, the Debian package built by cpack in a fresh build folder,
# unpacked into a scratch folder (never installed on the machine) and
# checked by lintian where it is installed, the Windows zip built by cpack
# the same way where MinGW-w64 is there, the manual page rendered without a
# warning, and one version everywhere.
# Arguments: the source folder and the build folder.
set -euo pipefail
source_dir="$1"
build_dir="$2"
scratch="$(mktemp -d /tmp/kromatix-install-XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
# cpack's own build of the program, in the fresh build folders below.
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-4}"

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# A package as the README makes it: cpack alone in a build folder just
# configured, tests and benchmarks on. It builds what the package holds
# and nothing else: every object file in the folder is the program's own
# or its core library's, none a test's, a benchmark's or a fuzz target's.
# Arguments: the build folder, then cpack's arguments.
package_fresh() {
  local folder="$1" objects others
  shift
  (cd "$folder" && cpack "$@" >"$folder/cpack.log" 2>&1) || fail "cpack $* in $folder: $(tail -n 20 "$folder/cpack.log")"
  objects="$(cd "$folder" && find . -name '*.o' -o -name '*.obj')"
  grep -q '^\./CMakeFiles/kromatix\.dir/' <<<"$objects" || fail "cpack $* built no program in $folder"
  others="$(grep -v '^\./CMakeFiles/kromatix\.dir/\|^\./CMakeFiles/kromatix_core\.dir/' <<<"$objects" || true)"
  [ -z "$others" ] || fail "cpack $* built more than the package holds: $(echo $others)"
}

# The version as the program shows it, and the licence it ends with.
version_text="$("$build_dir/kromatix" --version)"
version="$(head -n 1 <<<"$version_text" | sed -n 's/^kromatix \([0-9][0-9.]*\)$/\1/p')"
[ -n "$version" ] || fail "--version does not start with 'kromatix VERSION': $version_text"
grep -q '^License MIT: ' <<<"$version_text" || fail "--version names no licence: $version_text"
grep -q 'MIT License' "$source_dir/LICENSE" || fail "LICENSE is not the MIT licence"

# The manual page as built: the same version, every warning on and none given.
page="$build_dir/kromatix.1"
[ -f "$page" ] || fail "the build made no manual page"
head -n 1 "$page" | grep -qF "\"kromatix $version\"" || fail "the manual page is not of version $version: $(head -n 1 "$page")"
warnings="$(groff -man -ww -z "$page" 2>&1)"
[ -z "$warnings" ] || fail "groff warns about the manual page: $warnings"
for section in DIAGNOSTICS ENVIRONMENT LIMITS COPYRIGHT "SEE ALSO" "EXIT STATUS"; do
  grep -q "^\.SH $section\$" "$page" || fail "the manual page has no $section section"
done
# Exit statuses in numeric order.
statuses="$(sed -n '/^\.SH EXIT STATUS/,/^\.SH /{/^\.TP/{n;s/^\.B \([0-9][0-9]*\)$/\1/p}}' "$page")"
[ "$statuses" = "$(sort -n <<<"$statuses")" ] || fail "EXIT STATUS is not in numeric order: $(echo $statuses)"

# Every long option of --help is in the manual page and the README.
options="$("$build_dir/kromatix" --help | grep -oE -- '--[a-z]+' | sort -u)"
[ -n "$options" ] || fail "--help lists no option"
for option in $options; do
  grep -qF -- "\\-\\-${option#--}" "$page" || fail "$option is not in the manual page"
  grep -qF -- "$option" "$source_dir/README.md" || fail "$option is not in the README"
done

# One word for a folder in the manual page, the README and --help: never
# "directory", but in the option's name and in the system's own messages.
for text in "$page" "$source_dir/README.md" <("$build_dir/kromatix" --help); do
  other="$(sed 's/\\-\\-directory\|--directory\|No such file or directory\|Is a directory//g' "$text" | grep -i 'director' || true)"
  [ -z "$other" ] || fail "\"directory\" for a folder: $other"
done

# What a conversion by the built program gives, to compare against.
cp "$source_dir/docs/terminal-demo.ans" "$scratch/demo.ans"
"$build_dir/kromatix" -q -o "$scratch/expected.pcb" "$scratch/demo.ans"
[ -s "$scratch/expected.pcb" ] || fail "the built program wrote no PCB file"

# A program with no symbol table, where readelf can tell.
stripped() {
  ! command -v readelf >/dev/null 2>&1 || ! readelf -S "$1" | grep -q '\.symtab'
}

# Install with a prefix under DESTDIR, stripped as asked: nothing lands
# outside it, and the lintian override, which only a Debian package needs,
# is not installed.
DESTDIR="$scratch/destdir" cmake --install "$build_dir" --prefix /opt/kromatix --strip >/dev/null
prefix="$scratch/destdir/opt/kromatix"
[ -x "$prefix/bin/kromatix" ] || fail "no bin/kromatix under the prefix"
stripped "$prefix/bin/kromatix" || fail "cmake --install --strip installed a program with its symbols"
[ -f "$prefix/share/man/man1/kromatix.1.gz" ] || fail "no man1/kromatix.1.gz under the prefix"
[ -f "$prefix/share/doc/kromatix/copyright" ] || fail "no doc/kromatix/copyright under the prefix"
cmp "$source_dir/packaging/kromatix.bash-completion" "$prefix/share/bash-completion/completions/kromatix" ||
  fail "no bash completion in share/bash-completion/completions under the prefix"
[ ! -e "$prefix/share/lintian" ] || fail "a plain install put a lintian override under the prefix"
installed="$(cd "$scratch/destdir" && find . ! -type d | sort)"
[ "$installed" = "$(cd "$scratch/destdir" && find ./opt/kromatix ! -type d | sort)" ] ||
  fail "files installed outside the prefix: $installed"
"$prefix/bin/kromatix" -q -o "$scratch/installed.pcb" "$scratch/demo.ans"
cmp "$scratch/expected.pcb" "$scratch/installed.pcb" || fail "the installed program converts differently"

# The Debian package, from a fresh build folder: named kromatix, of the same
# version, holding the program stripped, the page compressed, the licence,
# the bash completion and the lintian override.
cmake -S "$source_dir" -B "$scratch/linux" >/dev/null
package_fresh "$scratch/linux" -G DEB
deb="$scratch/linux/packages/kromatix_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$scratch/linux/packages")"
[ "$(dpkg-deb -f "$deb" Package)" = kromatix ] || fail "the package is not named kromatix"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package is version $(dpkg-deb -f "$deb" Version), not $version"
too_long="$(dpkg-deb -f "$deb" Description | awk 'length > 80')"
[ -z "$too_long" ] || fail "description lines over 80 columns: $too_long"
dpkg-deb -x "$deb" "$scratch/unpacked"
unpacked="$scratch/unpacked/usr"
zcat "$unpacked/share/man/man1/kromatix.1.gz" | head -n 1 | grep -qF "\"kromatix $version\"" ||
  fail "the package holds no manual page of version $version"
zcat "$unpacked/share/doc/kromatix/changelog.gz" | head -n 1 | grep -q "^kromatix ($version) " ||
  fail "the package's changelog does not start with version $version"
grep -q '^License: Expat$' "$unpacked/share/doc/kromatix/copyright" || fail "the copyright file names no licence"
stripped "$unpacked/bin/kromatix" || fail "the packaged program is not stripped"
cmp "$source_dir/packaging/kromatix.bash-completion" "$unpacked/share/bash-completion/completions/kromatix" ||
  fail "the package holds no bash completion in /usr/share/bash-completion/completions"
cmp "$source_dir/packaging/lintian-overrides" "$unpacked/share/lintian/overrides/kromatix" ||
  fail "the package holds no lintian override"
[ "$("$unpacked/bin/kromatix" --version | head -n 1)" = "kromatix $version" ] || fail "the packaged program is not version $version"
"$unpacked/bin/kromatix" -q -o "$scratch/packaged.pcb" "$scratch/demo.ans"
cmp "$scratch/expected.pcb" "$scratch/packaged.pcb" || fail "the packaged program converts differently"

# lintian finds nothing but the project's address, which is not a person's
# and has no mail host of its own yet.
if command -v lintian >/dev/null 2>&1; then
  found="$(lintian "$deb" 2>&1 | grep -v '^running with root privileges is not recommended!$' || true)"
  [ "$found" = "E: kromatix: bogus-mail-host Maintainer kromatix@localhost" ] || fail "lintian: $found"
  echo "lintian: only bogus-mail-host, as expected"
else
  echo "lintian not found: the package is not checked by it"
fi

# The Windows zip, from a fresh build folder of kromatix.exe, the cross-built
# unit tests on: the program, the licence, the README with the documents it
# links to at the same paths, and the manual page as text, which the zip's
# README links to in place of the page's source. Every text has CR LF line
# ends only.
mingw="$(command -v x86_64-w64-mingw32-g++-posix || command -v x86_64-w64-mingw32-g++ || true)"
if [ -n "$mingw" ]; then
  cmake -S "$source_dir" -B "$scratch/windows" -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake" >/dev/null
  package_fresh "$scratch/windows" -G ZIP
  zip="$scratch/windows/packages/kromatix-$version-win64.zip"
  [ -f "$zip" ] || fail "no kromatix-$version-win64.zip: $(ls "$scratch/windows/packages")"
  folder="kromatix-$version-win64"
  listed="$(cd "$scratch" && cmake -E tar tf "$zip" | sed "s|^$folder/||" | grep -v "/$" | sort)"
  echo "kromatix-$version-win64.zip holds:"
  sed 's/^/  /' <<<"$listed"
  texts="LICENSE README.md kromatix.txt docs/art.md docs/development.md docs/file-safety.md docs/speed.md
         docs/terminal.md docs/windows.md"
  expected="$(printf '%s\n' $texts kromatix.exe docs/terminal-run.png | sort)"
  [ "$listed" = "$expected" ] || fail "the zip holds other files than $(echo $expected)"
  (cd "$scratch" && cmake -E tar xf "$zip")
  unpacked="$scratch/$folder"
  for text in $texts; do
    [ -s "$unpacked/$text" ] || fail "the zip's $text is empty"
    ! grep -q $'[^\r]$\|^$' "$unpacked/$text" || fail "the zip's $text has lines not ended by CR LF"
    [ "$(tail -c 2 "$unpacked/$text" | od -An -c | tr -d ' ')" = '\r\n' ] || fail "the zip's $text does not end in CR LF"
  done
  # Every link of the texts leads to a file in the zip.
  for text in $(cd "$unpacked" && ls README.md docs/*.md); do
    for link in $(cd "$unpacked" && grep -oE '\]\([^)#]+' "$text" | sed 's/^](//'); do
      [ -f "$unpacked/$(dirname "$text")/$link" ] || fail "the zip's $text links to $link, which it does not hold"
    done
  done
  grep -q '](kromatix.txt)' "$unpacked/README.md" || fail "the zip's README does not link to kromatix.txt"
  grep -q "kromatix $version" "$unpacked/kromatix.txt" || fail "the zip's manual is not of version $version"
  ! grep -q $'\e\|\b' "$unpacked/kromatix.txt" || fail "the zip's manual holds escapes or overstrikes"
  cmp <(tr -d '\r' <"$unpacked/LICENSE") "$source_dir/LICENSE" || fail "the zip's LICENSE differs"
  cmp "$source_dir/docs/terminal-run.png" "$unpacked/docs/terminal-run.png" || fail "the zip's picture differs"
else
  echo "x86_64-w64-mingw32-g++ not found: the Windows zip is not built"
fi
echo "install, package and manual page: all good"
