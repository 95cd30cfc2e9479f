#!/bin/sh
# Installs the Debian packages a make target needs, and only those missing,
# without the packages they merely recommend: every package a target needs
# is named by the target itself.
# Off Debian (no dpkg-query) it installs nothing: it checks that the
# commands those packages provide are there, and names the missing ones.
# Usage: setup.sh PACKAGE...
set -eu

# The command by which a package is known to be there. Headers, libraries,
# fonts and data files have none; the build (or the script that reads the
# data) says when one is missing.
command_of() {
  case "$1" in
    g++-mingw-w64-x86-64-posix) echo x86_64-w64-mingw32-g++-posix ;;
    wine64) echo wine ;;
    clang) echo clang++ ;;
    llvm) echo llvm-symbolizer ;;
    dpkg-dev) echo dpkg-buildflags ;;
    *-dev | fonts-* | unicode-data) ;;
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

# How long to wait for another package manager (an apt-get, dpkg or an
# automatic update) that holds the lock, in seconds.
lock_wait=${HOTKEY_LISTER_LOCK_WAIT:-300}

echo "setup: installing$missing" >&2
# sudo may ask for a password: before the output goes to the log.
$as_root true
# apt's and dpkg's own lines go to a log, whose last lines are shown when
# the installation fails; what is shown meanwhile is a line for each tenth of the work (or
# every 10 s), from apt's status lines (APT::Status-Fd), and a line when
# apt waits for a lock. sudo closes every descriptor above 2, so the status
# descriptor is opened behind it. Messages in English, as they are matched.
log=$(mktemp)
exit_status=$(mktemp)
trap 'rm -f "$log" "$exit_status"' EXIT

now() { date +%s; }

# Reads apt's merged output; prints the progress and the waits, logs the
# rest.
progress() {
  shown_phase="" shown_tenth=-1 shown_at=$(now) waiting_since=""
  while IFS= read -r line; do
    case "$line" in
      "Waiting for cache lock: "*)
        echo "$line" >>"$log"
        if [ -z "$waiting_since" ]; then
          waiting_since=$(now) shown_at=$waiting_since
          reason=${line#Waiting for cache lock: }
          echo "setup: another package manager holds the lock (${reason%...});" \
            "waiting up to $lock_wait s" >&2
        elif [ $(($(now) - shown_at)) -ge 20 ]; then
          shown_at=$(now)
          echo "setup: still waiting for the lock ($((shown_at - waiting_since)) s)" >&2
        fi
        ;;
      dlstatus:*:*:* | pmstatus:*:*:*)
        case "$line" in
          dl*) phase=downloading ;;
          *) phase=installing ;;
        esac
        rest=${line#*:}
        rest=${rest#*:}
        percent=${rest%%[.:]*}
        tenth=$((percent / 10))
        if [ "$phase" != "$shown_phase" ] || [ "$tenth" -gt "$shown_tenth" ] ||
          [ $(($(now) - shown_at)) -ge 10 ]; then
          echo "setup: $phase $percent% (${rest#*:})" >&2
          shown_phase=$phase shown_tenth=$tenth shown_at=$(now)
        fi
        ;;
      *) echo "$line" >>"$log" ;;
    esac
  done
}

# apt_get ARGUMENT...: apt-get as root, its output through progress; its
# exit status is returned.
apt_get() {
  : >"$log"
  # shellcheck disable=SC2016
  { if $as_root env LC_ALL=C DEBIAN_FRONTEND=noninteractive \
    sh -c 'exec "$@" 3>&1 2>&1' sh apt-get -o APT::Status-Fd=3 "$@"; then
    echo 0 >"$exit_status"
  else
    echo $? >"$exit_status"
  fi; } | progress
  return "$(cat "$exit_status")"
}

failed() {
  tail -n 30 "$log" >&2
  echo "setup: apt-get $1 failed (its last lines above)" >&2
  exit 1
}

# apt-get update does not wait for the lock of the package lists (not even
# with DPkg::Lock::Timeout, on Debian 12 and 13): it is tried again here.
echo "setup: updating the package lists" >&2
waited=0
until apt_get -qq update; do
  if ! grep -q '^E: Could not get lock' "$log" || [ "$waited" -ge "$lock_wait" ]; then
    failed update
  fi
  if [ "$waited" -eq 0 ]; then
    echo "setup: another package manager holds the lock" \
      "($(sed -n 's/^E: //p' "$log" | head -n 1)); waiting up to $lock_wait s" >&2
  elif [ $((waited % 20)) -eq 0 ]; then
    echo "setup: still waiting for the lock ($waited s)" >&2
  fi
  sleep 5
  waited=$((waited + 5))
done
# apt-get install waits for dpkg's lock by itself, saying so every second.
# shellcheck disable=SC2086
apt_get install -y --no-install-recommends -o DPkg::Lock::Timeout="$lock_wait" $missing ||
  failed install
echo "setup: installed$missing" >&2
