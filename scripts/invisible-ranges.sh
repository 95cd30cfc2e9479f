#!/bin/sh
# Writes, to standard output, the rows of the table of code points that a
# terminal is shown escaped (src/driver/invisible_ranges.inc), from the
# Unicode Character Database: the controls (General_Category Cc), the
# format characters (Cf), the line and paragraph separators (Zl, Zp), the
# spaces but U+0020 (Zs) and the Default_Ignorable_Code_Point property.
# Each row is one range of consecutive code points, in ascending order.
# Usage: invisible-ranges.sh [UCD-FOLDER] > src/driver/invisible_ranges.inc
# The folder holds UnicodeData.txt and DerivedCoreProperties.txt; Debian's
# package unicode-data puts them in /usr/share/unicode, the default.
set -eu

ucd=${1:-/usr/share/unicode}
for file in UnicodeData.txt DerivedCoreProperties.txt; do
  if [ ! -r "$ucd/$file" ]; then
    echo "invisible-ranges: cannot read $ucd/$file (Debian package unicode-data)" >&2
    exit 1
  fi
done
# The file's first line names it with its version:
# "# DerivedCoreProperties-15.0.0.txt".
version=$(sed -n '1s/^# DerivedCoreProperties-\([0-9.]*\)\.txt.*/\1/p' \
  "$ucd/DerivedCoreProperties.txt")
if [ -z "$version" ]; then
  echo "invisible-ranges: no version on the first line of DerivedCoreProperties.txt" >&2
  exit 1
fi

awk -v version="$version" '
# POSIX awk reads no hexadecimal numbers itself.
function hex(text,   value, k) {
  value = 0
  for (k = 1; k <= length(text); k++)
    value = value * 16 + index("0123456789ABCDEF", substr(text, k, 1)) - 1
  return value
}
function mark(first, last,   code) {
  for (code = first; code <= last; code++) hidden[code] = 1
}
# UnicodeData.txt: "code;name;General_Category;...", one code point a line,
# or a range as two lines whose names end in ", First>" and ", Last>".
FILENAME ~ /UnicodeData\.txt$/ {
  split($0, field, ";")
  code = hex(field[1])
  if (field[2] ~ /, First>$/) { first = code; next }
  if (field[2] !~ /, Last>$/) first = code
  if (field[3] ~ /^(Cc|Cf|Zl|Zp)$/ || (field[3] == "Zs" && code != 32)) mark(first, code)
  next
}
# DerivedCoreProperties.txt: "first[..last] ; property # comment".
{
  sub(/#.*/, "")
  if (split($0, field, ";") != 2) next
  gsub(/ /, "", field[1])
  gsub(/ /, "", field[2])
  if (field[2] != "Default_Ignorable_Code_Point") next
  if (split(field[1], bound, /\.\./) == 1) bound[2] = bound[1]
  mark(hex(bound[1]), hex(bound[2]))
}
END {
  print "// Generated from Unicode " version " by scripts/invisible-ranges.sh; do not edit."
  print "// Remake it with `make invisible-ranges`, which installs Debian'"'"'s"
  print "// unicode-data and runs"
  print "//   scripts/invisible-ranges.sh /usr/share/unicode > src/driver/invisible_ranges.inc"
  print "// The code points of General_Category Cc, Cf, Zl, Zp and Zs (but U+0020),"
  print "// and of Default_Ignorable_Code_Point: {first, last}, ascending."
  for (code = 0; code <= 1114111; code++) {
    if (!(code in hidden)) continue
    if (!((code - 1) in hidden)) first = code
    if (!((code + 1) in hidden)) printf "{0x%04X, 0x%04X},\n", first, code
  }
}
' "$ucd/UnicodeData.txt" "$ucd/DerivedCoreProperties.txt"
