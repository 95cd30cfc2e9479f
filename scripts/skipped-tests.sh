#!/bin/sh
# Names each test the last ctest run in BUILD skipped, and why, as the
# test said: ctest itself only says "Skipped".
set -eu
log=${1:-build}/Testing/Temporary/LastTest.log
[ -f "$log" ] || exit 0
awk '
    / Skipped$/ { getline why; next }
    /^\[  SKIPPED \] .* \([0-9]+ ms\)$/ {
        name = $4
        printf "skipped %s: %s\n", name, (why == "" ? "(no reason given)" : why)
        why = ""
    }
' "$log" | sort -u
