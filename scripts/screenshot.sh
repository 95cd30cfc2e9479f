#!/bin/sh
# Renders a Markdown file as a code host would show it (cmark-gfm's HTML in
# a page styled after such a host's light theme) and takes a PNG screenshot
# of it with headless Chromium, cut to the page's height.
#
#   screenshot.sh INPUT.md OUTPUT.png [WIDTH]
#
# Needs cmark-gfm, chromium and fonts-liberation (see `make screenshot`).
# Not part of the build or the tests: the README's picture is made with it
# by hand and committed.
set -eu

if [ $# -lt 2 ]; then
  echo "usage: $0 INPUT.md OUTPUT.png [WIDTH]" >&2
  exit 2
fi
input=$1
output=$2
width=${3:-760}

folder=$(mktemp -d "${TMPDIR:-/tmp}/hotkey-lister-screenshot.XXXXXX")
trap 'rm -rf "$folder"' EXIT
page="$folder/page.html"

{
  cat <<'HEAD'
<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<style>
  html { background: #ffffff; }
  body {
    margin: 0;
    padding: 16px;
    font-family: "Liberation Sans", Arial, Helvetica, sans-serif;
    font-size: 16px;
    line-height: 1.5;
    color: #1f2328;
  }
  article {
    border: 1px solid #d1d9e0;
    border-radius: 6px;
    padding: 8px 32px 16px;
  }
  h1, h2 {
    margin: 24px 0 16px;
    padding-bottom: 0.3em;
    font-weight: 600;
    line-height: 1.25;
    border-bottom: 1px solid #d1d9e0b3;
  }
  h1 { font-size: 2em; }
  h2 { font-size: 1.5em; }
  table {
    border-spacing: 0;
    border-collapse: collapse;
    margin: 0 0 16px;
    font-variant: tabular-nums;
  }
  th, td {
    padding: 6px 13px;
    border: 1px solid #d1d9e0;
  }
  th { font-weight: 600; }
  tr { background: #ffffff; border-top: 1px solid #d1d9e0b3; }
  tr:nth-child(2n) { background: #f6f8fa; }
</style>
</head>
<body><article>
HEAD
  cmark-gfm --extension table --extension autolink --extension strikethrough "$input"
  # The page's height, for the second run to cut the shot to.
  cat <<'TAIL'
</article>
<script>
  document.body.dataset.height = document.documentElement.scrollHeight;
</script>
</body>
</html>
TAIL
} >"$page"

# Headless Chromium as root needs --no-sandbox; the profile lives in the
# temporary folder so no state is left behind.
chromium_run() {
  chromium --headless --no-sandbox --disable-gpu --hide-scrollbars \
    --no-first-run --user-data-dir="$folder/profile" \
    --force-device-scale-factor=1 "$@" 2>/dev/null
}

height=$(chromium_run --window-size="$width,600" --dump-dom "file://$page" |
  sed -n 's/.*data-height="\([0-9]*\)".*/\1/p')
if [ -z "$height" ]; then
  echo "$0: could not measure the page" >&2
  exit 1
fi
chromium_run --window-size="$width,$height" --screenshot="$folder/shot.png" "file://$page"
cp "$folder/shot.png" "$output"
echo "$output: ${width}x$height"
