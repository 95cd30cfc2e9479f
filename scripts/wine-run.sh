#!/bin/bash
# Runs a Windows console program under Wine: the emulator that ctest and
# test discovery use for the cross build.
#
#   wine-run.sh program.exe [args...]
#
# Exit status, standard input, output and error are the program's, except
# that one "\r" before each line end is dropped: a Windows program's own
# text-mode output (the test runner's) then reads as on Linux. The tool's
# bytes are checked by the tests themselves, never through this script.
#
# With HOTKEY_LISTER_WINEPREFIX set (see with-wine-prefix.sh) every run
# shares that prefix and its running wineserver. Without it, the run gets a
# prefix of its own in a temporary folder, removed afterwards (~10 s).
set -u

if [ $# -lt 1 ]; then
  echo "usage: $0 program.exe [args...]" >&2
  exit 2
fi

here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${HOTKEY_LISTER_WINEPREFIX:-}" ]; then
  exec "$here/with-wine-prefix.sh" "$0" "$@"
fi

# shellcheck source=wine-env.sh
. "$here/wine-env.sh"
wine=${WINE:-/usr/lib/wine/wine64}

# The program's output goes through sed, its exit status through PIPESTATUS.
# The program runs as a job that is waited for, so a signal from ctest (a
# timeout) ends this script at once.
exec 4<&0
(
  ( "$wine" "$@" <&4 4<&- 2>&1 1>&3 3>&- | sed -u 's/\r$//' >&2
    exit "${PIPESTATUS[0]}" ) 3>&1 | sed -u 's/\r$//'
  exit "${PIPESTATUS[0]}"
) &
wait $!
