#!/bin/sh
# Checks that every C++ file of the work tree is as .clang-format has it:
# those git tracks and those not yet added (but not those .gitignore
# names), so a new file is checked before its first commit.
set -eu
cd "${1:-.}"
git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h' |
    xargs -0 -r clang-format --dry-run -Werror
