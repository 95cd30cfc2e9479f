#!/bin/sh
# Installs the Debian packages a make target needs, and only those missing,
# without the packages they merely recommend: every package a target needs
# is named by the target itself.
# Off Debian (no dpkg-query) it installs nothing: it checks that the
# commands those packages provide are there, and names the missing ones.
# Usage: setup.sh PACKAGE...
set -eu

# The command by which a package is known to be there. Headers, libraries
# and fonts have none; the build itself says when one is missing.
command_of() {
  case "$1" in
    g++-mingw-w64-x86-64-posix) echo x86_64-w64-mingw32-g++-posix ;;
    wine64) echo wine ;;
    clang) echo clang++ ;;
    llvm) echo llvm-symbolizer ;;
    dpkg-dev) echo dpkg-buildflags ;;
    *-dev | fonts-*) ;;
    *) echo "$1" ;;
  esac
}

if ! command -v dpkg-query >/dev/null 2>&1; then
  missing=""
  for package in "$@"; do
    command=$(command_of "$package")
    if [ -n "$command" ] && ! command -v "$command" >/dev/null 2>&1; then
      missing="$missing $command ($package)"
    fi
  done
  [ -n "$missing" ] || exit 0
  echo "setup: not a Debian system, so nothing is installed; missing commands:$missing" >&2
  exit 1
fi

missing=""
for package in "$@"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  case "$status" in
    *" installed") ;;
    *) missing="$missing $package" ;;
  esac
done
[ -n "$missing" ] || exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=""
elif command -v sudo >/dev/null 2>&1; then
  as_root="sudo"
else
  echo "setup: missing packages:$missing; run as root or install sudo" >&2
  exit 1
fi
echo "setup: installing$missing" >&2
# sudo may ask for a password: before the output goes to the log.
$as_root true
# apt and dpkg report every package they fetch, unpack and set up; that is
# kept in a log shown only when the installation fails.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# shellcheck disable=SC2086
if ! { $as_root apt-get update -qq &&
  $as_root env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends $missing; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "setup: apt-get failed" >&2
  exit 1
fi
