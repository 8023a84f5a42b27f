#!/usr/bin/env bash
# The Windows build under Wine: kromatix.exe must need no DLL but the
# system's, the cross-built unit tests must pass, and the native end-to-end
# tests labelled `windows` (tests/CMakeLists.txt) must pass against
# kromatix.exe, with the same fixtures and PCB bytes as on POSIX.
#   tests/windows_run.sh NATIVE_BUILD WINDOWS_BUILD
set -euo pipefail
native="$(cd "$1" && pwd)"
windows="$(cd "$2" && pwd)"
exe="$windows/kromatix.exe"

echo "kromatix.exe imports:"
status=0
while read -r dll; do
  echo "  $dll"
  case "${dll,,}" in
    kernel32.dll | msvcrt.dll | shell32.dll | user32.dll | advapi32.dll | ntdll.dll) ;;
    *) echo "kromatix.exe needs $dll, which is not a system DLL"; status=1 ;;
  esac
done < <(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
[ "$status" = 0 ] || exit 1

wine="$(command -v wine64 || command -v wine || true)"
if [ -z "$wine" ]; then
  echo "wine not found: kromatix.exe built, not run"
  exit 0
fi
export WINEDEBUG=-all WINEPREFIX="$windows/wineprefix"
# Wine reads the command line's bytes in the locale's code set.
export LC_ALL=C.UTF-8
# The first run makes the scratch prefix; a persistent server then keeps
# each run of the program to a few milliseconds.
"$wine" "$exe" --version
wineserver -p || true
trap 'wineserver -k || true' EXIT

if [ -f "$windows/kromatix_unit_tests.exe" ]; then
  ctest --test-dir "$windows" --output-on-failure --no-tests=error
else
  echo "no cross-built unit tests (GoogleTest sources not found): skipped"
fi
export KROMATIX_TEST_PROGRAM="$exe" KROMATIX_TEST_EMULATOR="$wine"
# One at a time: every run goes through the one Wine server. Ctrl-C and
# the console's own rules need a console, which Wine gives the program on a
# pseudo-terminal.
ctest --test-dir "$native" -L windows --output-on-failure --no-tests=error
if [ -f "$windows/kromatix_unit_tests.exe" ] && command -v script >/dev/null 2>&1; then
  log="$windows/console_device_tests.log"
  status=0
  script -qec "'$wine' '$windows/kromatix_unit_tests.exe' --gtest_filter='*ConsoleDevice*' --gtest_brief=1 >'$log'" \
    /dev/null >/dev/null </dev/null || status=$?
  cat "$log"
  [ "$status" = 0 ] || exit "$status"
else
  echo "script (util-linux) not found: the console device tests are not run on a console"
fi
