#!/usr/bin/env bash
# The real executable, end to end: the same csv for any thread count, a plot
# file, and exit status 2 with a message for a bad study file or option.
set -u
bin=${1:?usage: cli_test.sh path/to/cbmsim-batch}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL $*"; failed=$((failed + 1)); }

study="$root/examples/variant1-normal.study"
"$bin" --seed 42 --format csv --threads 1 "$study" >"$work/one.csv" 2>"$work/one.err" || fail "run with 1 thread: status $?"
"$bin" --seed 42 --format csv --threads 8 --plot "$work/plot.svg" "$study" >"$work/eight.csv" 2>/dev/null \
  || fail "run with 8 threads: status $?"
cmp -s "$work/one.csv" "$work/eight.csv" || fail "csv differs between 1 and 8 threads"
[ "$(wc -l <"$work/one.csv")" -eq 7 ] || fail "csv: expected a header and 6 points"
grep -q "зерно 42;" "$work/one.err" || fail "seed not reported on standard error"
head -c 5 "$work/plot.svg" | grep -q "<?xml" || fail "plot is not an svg file"
grep -q "</svg>" "$work/plot.svg" || fail "plot is incomplete"
if grep -q -e "<script" -e "href" "$work/plot.svg"; then fail "plot refers outside itself"; fi

printf 'VV = 1\nMM = abc\n' >"$work/bad.study"
"$bin" --seed 1 "$work/bad.study" >"$work/bad.out" 2>"$work/bad.err"
status=$?
[ "$status" -eq 2 ] || fail "bad study file: status $status, expected 2"
[ -s "$work/bad.out" ] && fail "bad study file: something was written to standard output"
grep -q "^$work/bad.study:2: MM: " "$work/bad.err" || fail "bad study file: no message naming file, line and entry"

"$bin" --points 1 "$study" >/dev/null 2>"$work/opt.err"
status=$?
[ "$status" -eq 2 ] || fail "bad option: status $status, expected 2"
grep -q "^использование: cbmsim-batch" "$work/opt.err" || fail "bad option: no usage line"

[ "$failed" -eq 0 ] && echo "batch_cli: passed"
[ "$failed" -eq 0 ]
