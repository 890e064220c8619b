#!/usr/bin/env bash
# The real executable, end to end: the same csv for any thread count, the
# plot, report and workbook files, exit status 2 with a message for a bad
# study file or option, and runs stopped by a signal.
set -u
bin=${1:?usage: cli_test.sh path/to/cbmsim-batch}
root=$(cd "$(dirname "$0")/../.." && pwd)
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

# A study over a second entry: 4 slices of 6 points, each the plain run of
# the study file with that value written in it, for any thread count.
"$bin" --seed 1 --vary AP=0.6:0.9:4 --format csv --threads 1 "$study" >"$work/vary.csv" 2>"$work/vary.err" \
  || fail "--vary: status $?"
"$bin" --seed 1 --vary AP=0.6:0.9:4 --format csv --threads 3 "$study" 2>/dev/null | cmp -s - "$work/vary.csv" \
  || fail "--vary: csv differs between 1 and 3 threads"
[ "$(wc -l <"$work/vary.csv")" -eq 25 ] || fail "--vary: expected a header and 4 x 6 rows"
for AP in 0.6 0.7 0.8 0.9; do
  sed "s/^AP = .*/AP = $AP/" "$study" >"$work/ap.study"
  "$bin" --seed 1 --format csv "$work/ap.study" 2>/dev/null | tail -n +2 >"$work/plain.csv"
  grep "^$AP," "$work/vary.csv" | cut -d, -f2- | cmp -s - "$work/plain.csv" || fail "--vary: slice AP = $AP differs"
done
grep -q "^cbmsim-batch: по всему исследованию наибольший KTI1 = .* при AP = " "$work/vary.err" \
  || fail "--vary: no whole-study line"
"$bin" --seed 1 --vary AP1=0.5:0.6:2 "$study" >"$work/vary.out" 2>/dev/null
status=$?
[ "$status" -eq 2 ] || fail "--vary of an entry the study does not use: status $status, expected 2"
[ -s "$work/vary.out" ] && fail "--vary refused: something was written to standard output"

# A precision target ends on a whole round; the plain run of that count is the same.
"$bin" --seed 2 --precision 0.01 --format csv "$study" >"$work/precise.csv" 2>"$work/precise.err" \
  || fail "--precision: status $?"
count=$(sed -n 's/.*точность 0.01: достигнута, повторений в точке \([0-9]*\)$/\1/p' "$work/precise.err")
[ -n "$count" ] || fail "--precision: no final count on standard error"
"$bin" --seed 2 --replications "${count:-1}" --format csv "$study" 2>/dev/null | cmp -s - "$work/precise.csv" \
  || fail "--precision: differs from the plain run with its final count"

# An output path that is the study file is refused, and the file kept.
cp "$study" "$work/same.study"
"$bin" --seed 1 --plot "$work/same.study" "$work/same.study" >/dev/null 2>&1
status=$?
[ "$status" -eq 2 ] || fail "--plot onto the study file: status $status, expected 2"
cmp -s "$study" "$work/same.study" || fail "--plot onto the study file: the study file changed"

# The report and the workbook, beside the plot; an output that cannot be
# written is refused before anything is computed, and leaves nothing.
"$bin" --seed 42 --plot "$work/p.svg" --report "$work/r.html" --xlsx "$work/r.xlsx" --format csv "$study" \
  >"$work/all.csv" 2>/dev/null || fail "plot, report and workbook: status $?"
cmp -s "$work/one.csv" "$work/all.csv" || fail "plot, report and workbook: the csv changed"
grep -q '<html lang="ru"' "$work/r.html" || fail "report: not the HTML report"
grep -q '</html>' "$work/r.html" || fail "report: incomplete"
head -c 2 "$work/r.xlsx" | grep -q PK || fail "workbook: not a zip file"
"$bin" --seed 1 --report "$work/no/such/dir/r.html" --replications 1000000000 "$study" >"$work/nodir.out" 2>"$work/nodir.err"
status=$?
[ "$status" -eq 2 ] || fail "unwritable report: status $status, expected 2"
grep -q "^cbmsim-batch: --report: " "$work/nodir.err" || fail "unwritable report: no message naming the option"
grep -q "зерно" "$work/nodir.err" && fail "unwritable report: something was computed"

# Interrupts. Background jobs of a script ignore SIGINT unless job control is
# on, so it is on here.
set -m
heavy="$root/examples/heavy.study"
for signal in INT TERM USR1; do
  echo old >"$work/kept.svg"
  "$bin" --seed 5 --replications 1000000000 --format csv --plot "$work/kept.svg" "$heavy" \
    >"$work/int.csv" 2>"$work/int.err" &
  pid=$!
  sleep 1
  kill -"$signal" "$pid"
  wait "$pid"
  status=$?
  case $signal in INT) expected=130 ;; TERM) expected=143 ;; USR1) expected=138 ;; esac
  [ "$status" -eq "$expected" ] || fail "SIG$signal: status $status, expected $expected"
  count=$(sed -n 's/.*прервано: \([0-9]*\) из 1000000000 повторений$/\1/p' "$work/int.err")
  [ -n "$count" ] || fail "SIG$signal: no line saying how far the run came"
  "$bin" --seed 5 --replications "${count:-1}" --format csv "$heavy" 2>/dev/null | cmp -s - "$work/int.csv" \
    || fail "SIG$signal: the csv is not the plain run of the $count replications done"
  grep -q "</svg>" "$work/kept.svg" || fail "SIG$signal: the plot of the replications done was not written"
done
# A second signal ends the run at once: nothing written, no temporary file,
# the existing file untouched. The first one stops the run at the next
# block; on one thread a block of 1000 points takes about a second, so the
# second one comes while the run is still at it.
echo old >"$work/kept.svg"
"$bin" --seed 5 --replications 1000000000 --points 1000 --threads 1 --format csv --plot "$work/kept.svg" "$heavy" \
  >/dev/null 2>&1 &
pid=$!
sleep 1
kill -INT "$pid"
sleep 0.2
kill -INT "$pid"
wait "$pid"
status=$?
[ "$status" -eq 130 ] || fail "second SIGINT: status $status, expected 130"
[ "$(cat "$work/kept.svg")" = old ] || fail "second SIGINT: the existing plot was changed"
ls "$work" | grep -q 'kept\.svg\.tmp' && fail "second SIGINT: a temporary file was left"
set +m

[ "$failed" -eq 0 ] && echo "batch_cli: passed"
[ "$failed" -eq 0 ]
