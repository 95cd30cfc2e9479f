#!/bin/sh
# The format check sees a file not yet added to git, and not one that
# .gitignore names: in a repository of its own, with a clang-format that
# fails on any file holding "BAD", so that the test needs no formatter.
# Skipped (77) without git.
set -eu
command -v git >/dev/null || exit 77
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/repo"
cat >"$work/bin/clang-format" <<'STUB'
#!/bin/sh
for file; do
    case $file in -*) continue ;; esac
    ! grep -q BAD "$file" || { echo "$file: BAD" >&2; exit 1; }
done
STUB
chmod +x "$work/bin/clang-format"
PATH=$work/bin:$PATH
repo=$work/repo
git -C "$repo" init -q
echo 'int tracked;' >"$repo/tracked.cpp"
git -C "$repo" add tracked.cpp
sh "$here/check-format.sh" "$repo" || { echo "a formatted tree failed"; exit 1; }
echo 'int BAD;' >"$repo/new.h"
if sh "$here/check-format.sh" "$repo" 2>/dev/null; then
    echo "a badly formatted new file passed"
    exit 1
fi
echo new.h >"$repo/.gitignore"
sh "$here/check-format.sh" "$repo" || { echo "a file .gitignore names was checked"; exit 1; }
