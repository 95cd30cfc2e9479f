#!/bin/bash
# A newcomer's road on a Debian machine that never built the project: a
# minimal root of SUITE (debootstrap --variant=minbase) gets git, make and
# sudo and an ordinary user allowed to use sudo, who clones the commit under
# test and, as the READMEs say:
#  - runs `make run` while another program holds a package lock for 20 s
#    (the lock of the package lists on Debian 12; dpkg's on 13, from the
#    end of the set-up's apt-get update): the set-up must wait for it and
#    say so, then go on;
#  - runs `make test`;
#  - runs `make install PREFIX=$HOME/.local`, finds the program on PATH in a
#    new login shell and its manual page with man, and `make uninstall`
#    with the same PREFIX; then `sudo make install` and `sudo make
#    uninstall` under /usr/local;
#  - with "dist", runs `make dist` and leaves its Linux .tar.gz in
#    TARBALL_DIR; without, takes the .tar.gz from there;
#  - runs the install and removal commands of the .tar.gz's own README,
#    taken from its text, so the test follows what users read.
# Every line of output is shown with the seconds since its step began; the
# longest silence of each step is printed, and one over
# $HOTKEY_LISTER_MAX_SILENCE (default 45 s) in `make run` or `make dist`
# fails the run: a newcomer must see that something is happening. Prints
# how long each step took and how many packages the make commands left
# installed.
#
# The bootstrapped root is kept as a pristine tarball, and the packages apt
# fetches in a folder beside it, under $HOTKEY_LISTER_CI_CACHE (default
# /var/cache/hotkey-lister-ci): every run unpacks the root afresh, and a run
# without the cache makes it. Runs as root (chroot, mount).
# Usage: fresh-root.sh SUITE TARBALL_DIR [dist]
set -euo pipefail
shopt -s lastpipe

suite=$1
tarballs=$(realpath "$2")
make_dist=${3:-}
mirror=http://deb.debian.org/debian
cache=${HOTKEY_LISTER_CI_CACHE:-/var/cache/hotkey-lister-ci}
max_silence=${HOTKEY_LISTER_MAX_SILENCE:-45}
pristine=$cache/$suite-minbase.tar
debs=$cache/$suite-debs
commit=$(git rev-parse HEAD)

say() { echo "fresh-root $suite: $*"; }
fail() {
  say "FAILED: $*" >&2
  exit 1
}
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

mkdir -p "$cache" "$debs/partial" "$tarballs"
if [ ! -s "$pristine" ]; then
  timed "debootstrap --variant=minbase (not cached)" bootstrap
fi

root=$(mktemp -d /var/tmp/hotkey-lister-root.XXXXXX)
holder=""
cleanup() {
  local point
  if [ -n "$holder" ]; then kill "$holder" 2>/dev/null || true; fi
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

install_base() {
  in_root sh -ec "
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      git make sudo >/tmp/apt.log 2>&1 || { cat /tmp/apt.log >&2; exit 1; }
    useradd --create-home --shell /bin/sh builder
    echo 'builder ALL=(ALL:ALL) NOPASSWD: ALL' >/etc/sudoers.d/builder
    chmod 0440 /etc/sudoers.d/builder"
}
timed "apt-get install git make sudo, a user with sudo" install_base
home=/home/builder
# As the user, in the home folder; as a login shell with "login" first, as
# one that reads ~/.profile.
as_user() {
  if [ "$1" = login ]; then
    in_root runuser -u builder -- env HOME=$home sh -lc "cd; $2"
  else
    in_root runuser -u builder -- env HOME=$home sh -ec "cd; $1"
  fi
}

# watched LABEL LIMIT SCRIPT: runs SCRIPT as the user, each output line
# shown with the seconds since the start; says the longest silence (before
# a line or before the end), and fails when it is over LIMIT s (0: any).
watched() {
  local label=$1 limit=$2 start=$SECONDS last=$SECONDS longest=0 before="" line status=0
  as_user "$3" 2>&1 | while IFS= read -r line; do
    if ((SECONDS - last > longest)); then
      longest=$((SECONDS - last))
      before=$line
    fi
    last=$SECONDS
    printf '%4d s | %s\n' $((SECONDS - start)) "$line"
  done || status=$?
  if ((SECONDS - last > longest)); then
    longest=$((SECONDS - last))
    before="(the end)"
  fi
  say "$label: $((SECONDS - start)) s, longest silence $longest s, before: $before"
  ((status == 0)) || fail "$label failed"
  if ((limit > 0 && longest > limit)); then
    fail "$label was silent for $longest s (over $limit s)"
  fi
}

packages() { in_root dpkg-query -W -f '${Status}\n' | grep -c ' installed$'; }
say "$(packages) packages installed before make run"
timed "git clone" as_user "git -c init.defaultBranch=main clone -q --no-checkout /tmp/source.bundle hotkey-lister &&
  cd hotkey-lister && git -c advice.detachedHead=false checkout -q $commit"

# Another package manager at work: fcntl locks on the files, as apt and
# dpkg take theirs. apt-get update takes the package lists' lock, held here
# for 20 s; apt-get install and dpkg take dpkg's two, held until 20 s after
# the set-up's apt-get update let go of the lists' lock (or 60 s without
# seeing it), so the install meets them however long the update takes.
case "$suite" in
  bookworm) after=- locks=/var/lib/apt/lists/lock ;;
  *) after=/var/lib/apt/lists/lock locks="/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock" ;;
esac
rm -f "$root/tmp/locked"
# shellcheck disable=SC2086,SC2016
in_root perl -MFcntl -e '
  my ($after, @names) = @ARGV;
  my $whole = pack("s s x4 q q l x4", F_WRLCK, 0, 0, 0, 0);
  my @held;
  for my $name (@names) {
    sysopen(my $file, $name, O_RDWR | O_CREAT, 0640) or die "$name: $!\n";
    my $lock = $whole;
    fcntl($file, F_SETLK, $lock) or die "cannot lock $name: $!\n";
    push @held, $file;
  }
  open(my $flag, ">", "/tmp/locked") and close($flag);
  if ($after ne "-") {
    sysopen(my $watched, $after, O_RDWR | O_CREAT, 0640) or die "$after: $!\n";
    my $seen = 0;
    for (1 .. 1200) {
      my $probe = $whole;
      fcntl($watched, F_GETLK, $probe) or die "$after: $!\n";
      my $free = unpack("s", $probe) == F_UNLCK;
      last if $seen && $free;
      $seen ||= !$free;
      select(undef, undef, undef, 0.05);
    }
  }
  sleep 20;' "$after" $locks &
holder=$!
for _ in $(seq 50); do
  [ -e "$root/tmp/locked" ] && break
  sleep 0.2
done
[ -e "$root/tmp/locked" ] || fail "could not take $locks"
say "another program holds $locks"
watched "make run" "$max_silence" "cd hotkey-lister && make run" | tee "$root/tmp/run.out"
wait "$holder"
holder=""
grep -q 'another package manager holds the lock' "$root/tmp/run.out" ||
  fail "make run did not wait for the lock"
grep ' s | ' "$root/tmp/run.out" | tail -n 1 |
  grep -q '| Processed "fox.vtube.json" and output to "Fox_Hotkeys_List.md"$' ||
  fail "make run does not end with the Processed line"
test -s "$root$home/hotkey-lister/examples/Fox_Hotkeys_List.md"
say "$(packages) packages installed after make run"
watched "make test" 0 "cd hotkey-lister && make test"
say "$(packages) packages installed after make test"

# man-db gives `man`, which a minimal system lacks (the READMEs say so).
in_root sh -c 'DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  man-db >/tmp/apt.log 2>&1 || { cat /tmp/apt.log >&2; exit 1; }'

# found_in PREFIX: the program and its manual page are found, by a new
# login shell and by man, under PREFIX (man may name /usr/local/share/man
# by its link /usr/local/man); gone: by neither.
found_in() {
  as_user login "[ \"\$(command -v hotkey-lister)\" = $1/bin/hotkey-lister ] &&
    hotkey-lister --version &&
    [ \"\$(readlink -f \"\$(man -w hotkey-lister)\")\" = $1/share/man/man1/hotkey-lister.1.gz ]" ||
    fail "hotkey-lister or its manual page not found under $1"
}
gone() {
  ! as_user login "command -v hotkey-lister || man -w hotkey-lister" 2>/dev/null ||
    fail "hotkey-lister still found: $1"
}
timed "make install, twice" as_user "cd hotkey-lister &&
  make install PREFIX=\$HOME/.local && sudo make install"
# /usr/local/bin comes first in PATH, then ~/.local/bin ahead of it after a
# login: the latter wins.
found_in $home/.local
as_user "cd hotkey-lister && make uninstall PREFIX=\$HOME/.local"
found_in /usr/local
as_user "cd hotkey-lister && sudo make uninstall"
gone "after make uninstall"

if [ "$make_dist" = dist ]; then
  watched "make dist" "$max_silence" "cd hotkey-lister && make dist"
  say "$(packages) packages installed after make dist"
  rm -f "$tarballs"/*-linux-*.tar.gz
  cp "$root$home"/hotkey-lister/dist/*-linux-*.tar.gz "$tarballs/"
fi

# The .tar.gz's README: its commands to install and to remove, the
# indented blocks that begin with `tar -xzf` and `sudo rm`.
tarball=$(echo "$tarballs"/*-linux-*.tar.gz)
[ -f "$tarball" ] || fail "no Linux .tar.gz in $tarballs (make it with: fresh-root.sh SUITE DIR dist)"
block() {
  tar -xzOf "$tarball" --wildcards '*/README.md' | awk -v first="$1" '
    /^    / && !inside && !done && substr($0, 5, length(first)) == first { inside = 1 }
    inside && !/^    / { inside = 0; done = 1 }
    inside { print substr($0, 5) }'
}
installing=$(block "tar -xzf ")
removing=$(block "sudo rm ")
[ -n "$installing" ] || fail "the .tar.gz's README has no install commands (tar -xzf ...)"
[ -n "$removing" ] || fail "the .tar.gz's README has no removal commands (sudo rm ...)"
cp "$tarball" "$root$home/"
in_root chown builder: "$home/$(basename "$tarball")"
say "the .tar.gz's README installs with:"
echo "$installing"
as_user "$installing"
found_in /usr/local
say "and removes with:"
echo "$removing"
as_user "$removing"
gone "after the .tar.gz's README's removal"
say "done"
