#!/bin/bash
# Runs COMMAND with a fresh Wine prefix made for it in a temporary folder,
# shared by every wine-run.sh below it through HOTKEY_LISTER_WINEPREFIX, and
# removed with its wineserver when COMMAND ends. Making it takes ~10 s and
# ~700 MB, so it is made once per run, never kept.
#
#   with-wine-prefix.sh COMMAND [args...]
set -u

if [ $# -lt 1 ]; then
  echo "usage: $0 COMMAND [args...]" >&2
  exit 2
fi

wine=${WINE:-/usr/lib/wine/wine64}
wineserver=${WINESERVER:-/usr/lib/wine/wineserver}
if [ ! -x "$wine" ]; then
  echo "with-wine-prefix.sh: $wine not found; install wine64" >&2
  exit 125
fi

folder=$(mktemp -d "${TMPDIR:-/tmp}/hotkey-lister-wine.XXXXXX") || exit 125
export HOTKEY_LISTER_WINEPREFIX="$folder/prefix"
# shellcheck source=wine-env.sh
. "$(cd "$(dirname "$0")" && pwd)/wine-env.sh"

cleanup() {
  "$wineserver" -k >/dev/null 2>&1
  "$wineserver" -w >/dev/null 2>&1
  rm -rf "$folder"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# A wineserver that stays up until cleanup, so the runs share it, then the
# prefix. Their background processes get no pipe of ours to hold open.
mkdir "$WINEPREFIX"
"$wineserver" -p </dev/null >/dev/null 2>&1
if ! "$wine" wineboot --init </dev/null >"$folder/wineboot.log" 2>&1; then
  echo "with-wine-prefix.sh: wineboot failed:" >&2
  cat "$folder/wineboot.log" >&2
  exit 125
fi
"$wine" cmd.exe /c exit </dev/null >/dev/null 2>&1

"$@" &
wait $!
