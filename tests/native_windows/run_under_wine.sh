#!/usr/bin/env bash
# Runs the cross-built test program of the Windows helper library under wine, headless.
# Usage: run_under_wine.sh TEST_EXE DLL WINEPREFIX
# Exit 77 (a skip for ctest) with one line when the test cannot run here.
set -uo pipefail
exe="$(realpath -m "$1")" dll="$(realpath -m "$2")"
export WINEPREFIX="$(realpath -m "$3")"
skip() { echo "SKIPPED: $*"; exit 77; }

[ -f "$exe" ] && [ -f "$dll" ] || skip "the Windows helper library was not cross-built (mingw-w64 missing)"
wine=""
for candidate in wine wine-stable /usr/lib/wine/wine64; do
  if command -v "$candidate" >/dev/null 2>&1; then wine="$(command -v "$candidate")"; break; fi
done
[ -n "$wine" ] || skip "wine is not installed"
wineserver=""
for candidate in wineserver wineserver-stable /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver; do
  if command -v "$candidate" >/dev/null 2>&1; then wineserver="$(command -v "$candidate")"; break; fi
done

# No display, no prompts to install Mono or Gecko, no debug chatter.
unset DISPLAY WAYLAND_DISPLAY
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Debian's wine starter looks for the 32-bit loader first; a 64-bit program needs only this one.
[ -x /usr/lib/wine/wine64 ] && export WINELOADER=/usr/lib/wine/wine64

stop_server() { [ -n "$wineserver" ] && "$wineserver" -k >/dev/null 2>&1; true; }
trap stop_server EXIT

# The prefix is made once and kept in the build folder; a lock keeps two runs from both making it.
mkdir -p "$(dirname "$WINEPREFIX")"
exec 9>"$WINEPREFIX.lock"
flock 9
if [ ! -f "$WINEPREFIX/.talvo-ready" ]; then
  rm -rf "$WINEPREFIX"
  started=$(date +%s)
  if ! out=$("$wine" wineboot --init 2>&1); then
    skip "wine cannot start here: $(echo "$out" | tail -n 3 | tr '\n' ' ')"
  fi
  [ -n "$wineserver" ] && "$wineserver" -w
  [ -f "$WINEPREFIX/system.reg" ] || skip "wine cannot start here: no prefix was made in $WINEPREFIX"
  touch "$WINEPREFIX/.talvo-ready"
  echo "wine prefix made in $(( $(date +%s) - started )) s: $WINEPREFIX"
fi

"$wine" "$exe" "Z:$(echo "$dll" | tr / '\\')"
