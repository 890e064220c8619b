#!/bin/sh
# The plot, the report and the workbook of the fixtures, read back by
# parsers that share nothing with the writers: python3's XML and HTML
# parsers, headless Chromium, pdftotext, openpyxl. This script writes the
# files (and what Chromium makes of each report, on screen and printed to
# PDF); files_test.py beside it reads them
# and holds the values expected, typed by hand from the fixtures
# (output_fixtures.hpp). A check whose tool is missing is skipped; without
# python3 the test reports a skip (77).
#   files_test.sh FIXTURE_WRITER OUTPUT_DIR
set -eu
writer=$1
dir=$2
python=/usr/bin/python3
[ -x "$python" ] || { echo "skipped: no $python"; exit 77; }
rm -rf "$dir"
mkdir -p "$dir"
"$writer" "$dir"

chromium_bin=$(command -v chromium || command -v chromium-browser || true)
if [ -n "$chromium_bin" ]; then
  for name in plain vary edge; do
    # A profile of its own, so that concurrent runs do not share one.
    timeout 90 "$chromium_bin" --headless --no-sandbox --disable-gpu --user-data-dir="$dir/profile-$name" \
      --dump-dom "file://$dir/$name.html" >"$dir/$name.dom.html" 2>/dev/null || {
      echo "chromium failed on $name.html"; exit 1; }
  done
  # Each report as it prints, on A4.
  for name in plain vary dense edge; do
    timeout 90 "$chromium_bin" --headless --no-sandbox --disable-gpu --user-data-dir="$dir/profile-print-$name" \
      --no-pdf-header-footer --print-to-pdf="$dir/$name.pdf" "file://$dir/$name.html" >/dev/null 2>&1 || {
      echo "chromium failed to print $name.html"; exit 1; }
  done
fi

exec "$python" "$(dirname "$0")/files_test.py" "$dir" "$chromium_bin"
