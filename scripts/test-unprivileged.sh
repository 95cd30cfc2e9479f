#!/bin/sh
# The whole suite as a user without root's powers. Root reads a folder it
# may not list and writes a file it may not write, so some tests skip as
# root and others would pass for the wrong reason. A copy of the working
# tree (tracked and new files, no builds) is built in a folder of its own,
# handed to `nobody`, and the suite runs there as `nobody`.
# Usage: test-unprivileged.sh [JOBS]   (as root)
set -eu
jobs=${1:-2}
if [ "$(id -u)" -ne 0 ]; then
  echo "test-unprivileged: run it as root; it runs the suite as nobody" >&2
  exit 1
fi
work=$(mktemp -d /tmp/hotkey-lister-unprivileged.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/src" "$work/tmp"
git ls-files -z --cached --others --exclude-standard |
  tar --null -T - --ignore-failed-read -cf - | tar -xf - -C "$work/src"
cmake --log-level=WARNING -S "$work/src" -B "$work/build" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHOTKEY_LISTER_WERROR=ON
cmake --build "$work/build" --parallel "$jobs"
# ctest keeps its logs in the build, and the tests make their folders
# under TMPDIR: both nobody's.
chown -R 65534:65534 "$work"
setpriv --reuid=65534 --regid=65534 --clear-groups \
  env HOME="$work" TMPDIR="$work/tmp" \
  ctest --test-dir "$work/build" --output-on-failure --parallel "$jobs"
