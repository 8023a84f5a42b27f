#!/usr/bin/env bash
# The program as users get it: `cmake --install` with a prefix and DESTDIR,
# the Debian package built by cpack and unpacked into a scratch folder (never
# installed on the machine) and checked by lintian where it is installed,
# the Windows zip built by cpack where MinGW-w64 is there, the manual page
# rendered without a warning, and one version everywhere.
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
for section in ENVIRONMENT LIMITS COPYRIGHT "SEE ALSO" "EXIT STATUS"; do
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

# What a conversion by the built program gives, to compare against.
cp "$source_dir/docs/terminal-demo.ans" "$scratch/demo.ans"
"$build_dir/kromatix" -q -o "$scratch/expected.pcb" "$scratch/demo.ans"
[ -s "$scratch/expected.pcb" ] || fail "the built program wrote no PCB file"

# Install with a prefix under DESTDIR: nothing lands outside it.
DESTDIR="$scratch/destdir" cmake --install "$build_dir" --prefix /opt/kromatix >/dev/null
prefix="$scratch/destdir/opt/kromatix"
[ -x "$prefix/bin/kromatix" ] || fail "no bin/kromatix under the prefix"
[ -f "$prefix/share/man/man1/kromatix.1.gz" ] || fail "no man1/kromatix.1.gz under the prefix"
[ -f "$prefix/share/doc/kromatix/copyright" ] || fail "no doc/kromatix/copyright under the prefix"
"$prefix/bin/kromatix" -q -o "$scratch/installed.pcb" "$scratch/demo.ans"
cmp "$scratch/expected.pcb" "$scratch/installed.pcb" || fail "the installed program converts differently"

# The Debian package: named kromatix, of the same version, holding the
# program stripped, the page compressed and the licence.
(cd "$scratch" && cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$scratch/package" >/dev/null)
deb="$scratch/package/kromatix_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$scratch/package")"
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
if command -v readelf >/dev/null 2>&1; then
  ! readelf -S "$unpacked/bin/kromatix" | grep -q '\.symtab' || fail "the packaged program is not stripped"
fi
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

# The Windows zip, from a build of kromatix.exe of its own.
mingw="$(command -v x86_64-w64-mingw32-g++-posix || command -v x86_64-w64-mingw32-g++ || true)"
if [ -n "$mingw" ]; then
  cmake -S "$source_dir" -B "$scratch/windows" -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake" \
    -DKROMATIX_BUILD_TESTS=OFF -DKROMATIX_BUILD_BENCHMARKS=OFF >/dev/null
  cmake --build "$scratch/windows" -j4 >/dev/null
  (cd "$scratch/windows" && cpack -G ZIP >/dev/null)
  zip="$scratch/windows/packages/kromatix-$version-win64.zip"
  [ -f "$zip" ] || fail "no kromatix-$version-win64.zip: $(ls "$scratch/windows/packages")"
  listed="$(cd "$scratch" && cmake -E tar tf "$zip" | sort)"
  echo "kromatix-$version-win64.zip holds:"
  sed 's/^/  /' <<<"$listed"
  folder="kromatix-$version-win64"
  expected="$(printf '%s\n' "$folder/LICENSE" "$folder/README.md" "$folder/kromatix.exe" "$folder/kromatix.txt" | sort)"
  [ "$listed" = "$expected" ] || fail "the zip holds other files than $(echo $expected)"
  (cd "$scratch" && cmake -E tar xf "$zip")
  grep -q "kromatix $version" "$scratch/$folder/kromatix.txt" || fail "the zip's manual is not of version $version"
  ! grep -q $'\e\|\b' "$scratch/$folder/kromatix.txt" || fail "the zip's manual holds escapes or overstrikes"
  cmp "$source_dir/LICENSE" "$scratch/$folder/LICENSE" || fail "the zip's LICENSE differs"
else
  echo "x86_64-w64-mingw32-g++ not found: the Windows zip is not built"
fi
echo "install, package and manual page: all good"
