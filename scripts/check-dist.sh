#!/bin/sh
# What `make dist` promises of the Linux artifacts in DIST, checked on the
# files themselves: every file root's (0/0), whoever built them; the
# .tar.gz's program fully static and the .deb's dynamically linked; a
# README in both that points at nothing the package lacks.
# Usage: check-dist.sh DIST
set -eu
dist=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "check-dist: $*" >&2
  failed=1
}

# `tar -tv --numeric-owner` shows each member's owner as "uid/gid".
owners_are_root() {
  tar -tv --numeric-owner -f - | awk '$2 != "0/0" { print; bad = 1 } END { exit bad }'
}

for archive in "$dist"/*-linux-*.tar.gz; do
  [ -f "$archive" ] || { fail "no Linux .tar.gz in $dist"; continue; }
  gzip -dc "$archive" | owners_are_root || fail "$archive: files not owned by 0/0"
  mkdir "$work/tgz"
  tar -xzf "$archive" -C "$work/tgz"
  program=$(echo "$work"/tgz/*/bin/hotkey-lister)
  readme=$(echo "$work"/tgz/*/README.md)
  if readelf -lW "$program" | grep -q 'INTERP'; then
    fail "$archive: bin/hotkey-lister asks for a dynamic loader"
  fi
  if readelf -dW "$program" | grep -q 'NEEDED'; then
    fail "$archive: bin/hotkey-lister needs shared libraries"
  fi
  "$program" --version >/dev/null || fail "$archive: bin/hotkey-lister does not run"
  grep -q 'static' "$readme" || fail "$archive: the README does not say the program is static"
  if grep -n '](' "$readme"; then fail "$archive: the README links to files"; fi
done

for package in "$dist"/*.deb; do
  [ -f "$package" ] || { fail "no .deb in $dist"; continue; }
  dpkg-deb --fsys-tarfile "$package" | owners_are_root || fail "$package: files not owned by 0/0"
  mkdir "$work/deb"
  dpkg-deb -x "$package" "$work/deb"
  if ! readelf -lW "$work/deb/usr/bin/hotkey-lister" | grep -q 'INTERP'; then
    fail "$package: /usr/bin/hotkey-lister is not dynamically linked"
  fi
  readme=$work/deb/usr/share/doc/hotkey-lister/README.md
  if grep -n '](' "$readme"; then fail "$package: the README links to files"; fi
done
exit $failed
