#!/usr/bin/env bash
# Whole runs pinned down: each answers file in tests/golden/ is piped into the
# program, and its entire standard output (pages separated by form feeds) must
# equal the checked-in expected file byte for byte, with exit status 0.
# The studies there have no randomness (NK 0, ZAW 0), so any clock will do.
# The studies in tests/golden/fixed-clock/ draw random rates and deviated
# periodicities; they run on the program built with a fixed clock reading,
# given as the second argument.
set -u
bin=${1:?usage: golden.sh path/to/cbmsim path/to/cbmsim_fixed_clock}
fixed_clock_bin=${2:?usage: golden.sh path/to/cbmsim path/to/cbmsim_fixed_clock}
here=$(cd "$(dirname "$0")" && pwd)
failed=0 passed=0

# check PROGRAM ANSWERS: runs one transcript and counts the outcome.
check() {
  local program=$1 answers=$2
  local name expected actual status
  name=$(basename "$answers" .txt)
  expected="${answers%.txt}.expected"
  actual=$(mktemp)
  "$program" <"$answers" >"$actual" 2>/dev/null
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
}

for answers in "$here"/golden/*.txt; do
  check "$bin" "$answers"
done
fixed_clock_runs=0
for answers in "$here"/golden/fixed-clock/*.txt; do
  [ -e "$answers" ] || continue
  check "$fixed_clock_bin" "$answers"
  fixed_clock_runs=$((fixed_clock_runs + 1))
done
echo "golden: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ] && [ "$fixed_clock_runs" -gt 0 ]
