#!/usr/bin/env bash
# Whole runs pinned down: each answers file in tests/golden/ is piped into the
# program, and its entire standard output (pages separated by form feeds) must
# equal the checked-in expected file byte for byte, with exit status 0.
set -u
bin=${1:?usage: golden.sh path/to/cbmsim}
here=$(cd "$(dirname "$0")" && pwd)
failed=0 passed=0
for answers in "$here"/golden/*.txt; do
  name=$(basename "$answers" .txt)
  expected="$here/golden/$name.expected"
  actual=$(mktemp)
  "$bin" <"$answers" >"$actual" 2>/dev/null
  status=$?
  if [ "$status" -ne 0 ]; then
    echo "FAIL $name: exit status $status"; failed=$((failed + 1))
  elif ! cmp -s "$expected" "$actual"; then
    echo "FAIL $name: output differs from $expected"
    diff <(cat -A "$expected") <(cat -A "$actual") | head -20
    failed=$((failed + 1))
  else
    passed=$((passed + 1))
  fi
  rm -f "$actual"
done
echo "golden: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
