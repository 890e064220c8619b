#!/usr/bin/env bash
# The workbook beside the other outputs, end to end. A build without
# libxlsxwriter refuses --xlsx with status 2 and says why; the test is then
# skipped (status 77), not failed.
set -u
bin=${1:?usage: workbook_test.sh path/to/cbmsim-batch}
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL $*"; failed=$((failed + 1)); }

study="$root/examples/variant1-normal.study"
"$bin" --seed 42 --format csv "$study" >"$work/plain.csv" 2>/dev/null || fail "plain run: status $?"
"$bin" --seed 42 --format csv --plot "$work/p.svg" --xlsx "$work/r.xlsx" "$study" >"$work/all.csv" 2>"$work/all.err"
status=$?
if [ "$status" -eq 2 ] && grep -q "недоступна" "$work/all.err"; then
  [ -e "$work/r.xlsx" ] && fail "refused workbook: a file was left"
  [ -s "$work/all.csv" ] && fail "refused workbook: something was computed"
  [ "$failed" -eq 0 ] || exit 1
  echo "skipped: built without libxlsxwriter"
  exit 77
fi
[ "$status" -eq 0 ] || fail "workbook: status $status"
cmp -s "$work/plain.csv" "$work/all.csv" || fail "workbook: the csv changed"
head -c 2 "$work/r.xlsx" | grep -q PK || fail "workbook: not a zip file"
ls "$work" | grep -q '\.tmp' && fail "workbook: a temporary file was left"

# A large workbook (1000 points, 100 values) in a small address space: it is
# written whole, or the run ends with one line and status 1; never a crash,
# and nothing is left behind either way.
for limit in 500000 200000; do
  # A sanitizer's build reserves more address space than that at its start:
  # there the limit cannot be tried.
  if ! (ulimit -v "$limit" && exec "$bin" --version >/dev/null 2>&1); then
    echo "large workbook ($limit KB): this build does not start in that address space; not tried"
    continue
  fi
  mkdir "$work/big"
  (
    ulimit -v "$limit"
    exec "$bin" --quiet --seed 1 --threads 2 --points 1000 --vary AP=0.5:0.95:100 --replications 1 --format csv \
      --xlsx "$work/big/big.xlsx" "$study" >"$work/big.csv" 2>"$work/big.err"
  )
  status=$?
  case $status in
    0)
      head -c 2 "$work/big/big.xlsx" | grep -q PK || fail "large workbook ($limit KB): not a zip file"
      [ -s "$work/big.err" ] && fail "large workbook ($limit KB): said $(head -c 300 "$work/big.err")"
      [ "$(ls -A "$work/big")" = big.xlsx ] || fail "large workbook ($limit KB): left $(ls -A "$work/big")"
      ;;
    1)
      [ "$(wc -l <"$work/big.err")" -eq 1 ] || fail "large workbook ($limit KB): not one line: $(head -c 300 "$work/big.err")"
      grep -q '^cbmsim-batch: ' "$work/big.err" || fail "large workbook ($limit KB): $(cat "$work/big.err")"
      [ -z "$(ls -A "$work/big")" ] || fail "large workbook ($limit KB): left $(ls -A "$work/big")"
      ;;
    *) fail "large workbook ($limit KB): status $status" ;;
  esac
  rm -rf "$work/big"
done

[ "$failed" -eq 0 ] && echo "batch_workbook: passed"
[ "$failed" -eq 0 ]
