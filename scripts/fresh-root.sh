#!/bin/bash
# The README's quick start on a Debian machine that never built the project:
# a minimal root of SUITE (debootstrap --variant=minbase) gets git and make,
# clones the commit under test and runs `make run` and `make test` there, as
# root or, with "user", as an unprivileged user with sudo (the set-up's sudo
# path). Prints how long each step took, and how many packages each of the
# two commands left installed.
#
# The bootstrapped root is kept as a pristine tarball, and the packages apt
# fetches in a folder beside it, under $HOTKEY_LISTER_CI_CACHE (default
# /var/cache/hotkey-lister-ci): every run unpacks the root afresh, and a run
# without the cache makes it. Runs as root (chroot, mount).
# Usage: fresh-root.sh SUITE root|user
set -euo pipefail

suite=$1
who=$2
case "$who" in
  root | user) ;;
  *)
    echo "usage: fresh-root.sh SUITE root|user" >&2
    exit 2
    ;;
esac
mirror=http://deb.debian.org/debian
cache=${HOTKEY_LISTER_CI_CACHE:-/var/cache/hotkey-lister-ci}
pristine=$cache/$suite-minbase.tar
debs=$cache/$suite-debs
commit=$(git rev-parse HEAD)

say() { echo "fresh-root $suite ($who): $*"; }
timed() {
  local label=$1 start=$SECONDS
  shift
  "$@"
  say "$label: $((SECONDS - start)) s"
}

bootstrap() {
  local work
  work=$(mktemp -d /var/tmp/hotkey-lister-bootstrap.XXXXXX)
  # The root is made as a whole or not at all: a run stopped half way
  # leaves no tarball a later run would trust.
  if ! debootstrap --variant=minbase "$suite" "$work/root" "$mirror" >"$work/log" 2>&1; then
    tail -n 40 "$work/log" >&2
    rm -rf --one-file-system "$work"
    return 1
  fi
  tar -C "$work/root" -cf "$pristine.new" .
  mv "$pristine.new" "$pristine"
  rm -rf --one-file-system "$work"
}

mkdir -p "$cache" "$debs/partial"
if [ ! -s "$pristine" ]; then
  timed "debootstrap --variant=minbase (not cached)" bootstrap
fi

root=$(mktemp -d /var/tmp/hotkey-lister-root.XXXXXX)
cleanup() {
  local point
  for point in var/cache/apt/archives dev/pts dev proc; do
    if mountpoint -q "$root/$point"; then umount "$root/$point" || umount -l "$root/$point"; fi
  done
  # Never through a mount that survived: --one-file-system.
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT
tar -C "$root" -xf "$pristine"
mount -t proc proc "$root/proc"
# The tests write to /dev/full and /dev/null, and open pseudo-terminals
# (/dev/pts, a mount of its own); the root's own /dev has none of them as
# debootstrap leaves it in a container.
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mount --bind "$debs" "$root/var/cache/apt/archives"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# sudo looks up the machine's own name; the root shares the host's.
cp /etc/hosts "$root/etc/hosts"
# The commit alone, as a file any user in the root can clone.
git bundle create -q "$root/tmp/source.bundle" HEAD

in_root() {
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
    HOME=/root TERM=dumb "$@"
}

base_packages="git make"
[ "$who" = user ] && base_packages="$base_packages sudo"
install_base() {
  in_root sh -ec "
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      $base_packages >/tmp/apt.log 2>&1 || { cat /tmp/apt.log >&2; exit 1; }"
}
timed "apt-get install $base_packages" install_base

if [ "$who" = user ]; then
  in_root sh -ec '
    useradd --create-home --shell /bin/sh builder
    echo "builder ALL=(ALL:ALL) NOPASSWD: ALL" >/etc/sudoers.d/builder
    chmod 0440 /etc/sudoers.d/builder'
  as_builder() { in_root runuser -u builder -- env HOME=/home/builder sh -ec "cd; $1"; }
  home=/home/builder
else
  as_builder() { in_root sh -ec "cd; $1"; }
  home=/root
fi

packages() { in_root dpkg-query -W -f '${Status}\n' | grep -c ' installed$'; }
say "$(packages) packages installed before make run"
timed "git clone" as_builder "git -c init.defaultBranch=main clone -q --no-checkout /tmp/source.bundle hotkey-lister &&
  cd hotkey-lister && git -c advice.detachedHead=false checkout -q $commit"
timed "make run" as_builder "cd hotkey-lister && make run"
say "$(packages) packages installed after make run"
timed "make test" as_builder "cd hotkey-lister && make test"
say "$(packages) packages installed after make test"
test -s "$root$home/hotkey-lister/examples/Fox_Hotkeys_List.md"
