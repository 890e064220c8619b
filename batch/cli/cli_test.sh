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
heavy_small="$root/examples/heavy.study"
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

# The report beside the plot (the workbook, an optional part, has a test of
# its own); an output that cannot be written is refused before anything is
# computed, and leaves nothing.
"$bin" --seed 42 --plot "$work/p.svg" --report "$work/r.html" --format csv "$study" \
  >"$work/all.csv" 2>/dev/null || fail "plot and report: status $?"
cmp -s "$work/one.csv" "$work/all.csv" || fail "plot and report: the csv changed"
grep -q '<html lang="ru"' "$work/r.html" || fail "report: not the HTML report"
grep -q '</html>' "$work/r.html" || fail "report: incomplete"
"$bin" --seed 1 --report "$work/no/such/dir/r.html" --replications 1000000000 "$study" >"$work/nodir.out" 2>"$work/nodir.err"
status=$?
[ "$status" -eq 2 ] || fail "unwritable report: status $status, expected 2"
grep -q "^cbmsim-batch: --report: " "$work/nodir.err" || fail "unwritable report: no message naming the option"
grep -q "зерно" "$work/nodir.err" && fail "unwritable report: something was computed"

# Standard descriptors closed at the start: no output file takes their
# number, and what was asked for on them is reported as not written.
"$bin" --seed 1 --plot "$work/closed.svg" "$study" >&- 2>"$work/closed.err"
status=$?
[ "$status" -eq 1 ] || fail "closed standard output: status $status, expected 1"
grep -q "не удается записать результаты" "$work/closed.err" || fail "closed standard output: not reported"
grep -q "РЕЗУЛЬТАТЫ" "$work/closed.svg" && fail "closed standard output: the table went into the plot"
tail -c 7 "$work/closed.svg" | grep -q "</svg>" || fail "closed standard output: the plot is not whole"
"$bin" --seed 1 --progress --format csv --plot "$work/closed2.svg" "$heavy_small" >"$work/closed2.csv" 2>&-
status=$?
[ "$status" -eq 0 ] || fail "closed standard error: status $status, expected 0"
grep -q "выполнено" "$work/closed2.svg" && fail "closed standard error: progress went into the plot"
"$bin" --seed 1 - <&- >"$work/closed.out" 2>"$work/closed.err"
status=$?
[ "$status" -eq 2 ] || fail "closed standard input: status $status, expected 2"
[ "$(wc -l <"$work/closed.err")" -eq 1 ] || fail "closed standard input: not one line"
"$bin" --help >/dev/full 2>"$work/full.err"
status=$?
[ "$status" -eq 1 ] || fail "--help to a full disk: status $status, expected 1"
[ "$(wc -l <"$work/full.err")" -eq 1 ] || fail "--help to a full disk: not one line"
"$bin" --seed 1 --format csv --plot /dev/stdout "$study" >"$work/mixed.csv" 2>"$work/mixed.err"
status=$?
[ "$status" -eq 2 ] || fail "--plot onto standard output: status $status, expected 2"
[ -s "$work/mixed.csv" ] && fail "--plot onto standard output: something was written"
# A reader that goes away costs standard output alone; the files are written.
"$bin" --seed 1 --replications 100 --points 1000 --plot "$work/piped.svg" "$heavy_small" 2>/dev/null | head -1 >/dev/null
status=${PIPESTATUS[0]}
[ "$status" -eq 1 ] || fail "closed pipe: status $status, expected 1"
tail -c 7 "$work/piped.svg" | grep -q "</svg>" || fail "closed pipe: the plot was not written"
ls "$work" | grep -q 'piped\.svg\.tmp' && fail "closed pipe: a temporary file was left"

# The template of every variant is a study that runs as it is.
for VV in 1 2 3 4; do
  "$bin" --template "$VV" | "$bin" --seed 1 --replications 100 --quiet - >/dev/null 2>"$work/template.err"
  status=$?
  [ "$status" -eq 0 ] || fail "--template $VV: the study does not run (status $status): $(head -c 300 "$work/template.err")"
done

# Interrupts. Background jobs of a script ignore SIGINT unless job control is
# on, so it is on here.
set -m
heavy="$root/examples/heavy.study"
for signal in INT TERM USR1 HUP; do
  echo old >"$work/kept.svg"
  "$bin" --seed 5 --replications 1000000000 --format csv --plot "$work/kept.svg" "$heavy" \
    >"$work/int.csv" 2>"$work/int.err" &
  pid=$!
  sleep 1
  kill -"$signal" "$pid"
  wait "$pid"
  status=$?
  case $signal in INT) expected=130 ;; TERM) expected=143 ;; USR1) expected=138 ;; HUP) expected=129 ;; esac
  [ "$status" -eq "$expected" ] || fail "SIG$signal: status $status, expected $expected"
  count=$(sed -n 's/.*прервано: \([0-9]*\) из 1000000000 повторений$/\1/p' "$work/int.err")
  [ -n "$count" ] || fail "SIG$signal: no line saying how far the run came"
  # The plain run of the count done, but for the column that says the run was interrupted.
  "$bin" --seed 5 --replications "${count:-1}" --format csv "$heavy" 2>/dev/null |
    awk -F, -v OFS=, 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "interrupted") c = i } NR > 1 { $c = 1 } 1' |
    cmp -s - "$work/int.csv" || fail "SIG$signal: the csv is not the plain run of the $count replications done"
  grep -q "</svg>" "$work/kept.svg" || fail "SIG$signal: the plot of the replications done was not written"
done
# A second signal ends the run at once: nothing written, no temporary file,
# the existing file untouched. The first one stops the run at the next
# block; here a block is some seconds of work on one thread (law 3 at the
# shortest periodicity with the widest deviation, whose cycles are the
# longest an accepted study has, with or without the SIMD lanes), so the
# second one comes while the run is still at it.
printf 'VV = 1\nNN = 0.0001\nDS = 0.0001\nNK = 2\nZZZZ = 3\nLOMA = 1\nAP = 0.9\nTKON = 0.01\nTMN = 0.05\nTVOS = 0.2\nTRKON = 1\nTRTO = 2\nTRREM = 10\nZAW = 0.9\n' \
  >"$work/slow.study"
echo old >"$work/kept.svg"
"$bin" --seed 5 --replications 1000000000 --points 8 --threads 1 --format csv --plot "$work/kept.svg" "$work/slow.study" \
  >/dev/null 2>"$work/now.err" &
pid=$!
sleep 1
kill -INT "$pid"
sleep 0.2
kill -INT "$pid"
wait "$pid"
status=$?
[ "$status" -eq 130 ] || fail "second SIGINT: status $status, expected 130"
ended_now="cbmsim-batch: остановлено немедленно: ничего не записано, прежние файлы не изменены"
# (A sanitizer may add its own report of the threads that _exit left.)
[ "$(grep -v '^[=A-Z ]' "$work/now.err" | grep .)" = "$ended_now" ] ||
  fail "second SIGINT: standard error is not the one line: $(head -c 300 "$work/now.err")"
[ "$(cat "$work/kept.svg")" = old ] || fail "second SIGINT: the existing plot was changed"
ls "$work" | grep -q 'kept\.svg\.tmp' && fail "second SIGINT: a temporary file was left"
# Ctrl-\ ends the run at once as well.
"$bin" --seed 5 --replications 1000000000 --format csv --plot "$work/kept.svg" "$heavy" >/dev/null 2>"$work/now.err" &
pid=$!
sleep 1
kill -QUIT "$pid"
wait "$pid"
status=$?
[ "$status" -eq 131 ] || fail "SIGQUIT: status $status, expected 131"
[ "$(grep -v '^[=A-Z ]' "$work/now.err" | grep .)" = "$ended_now" ] ||
  fail "SIGQUIT: standard error is not the one line: $(head -c 300 "$work/now.err")"
[ "$(cat "$work/kept.svg")" = old ] || fail "SIGQUIT: the existing plot was changed"
ls "$work" | grep -q 'kept\.svg\.tmp' && fail "SIGQUIT: a temporary file was left"
set +m

[ "$failed" -eq 0 ] && echo "batch_cli: passed"
[ "$failed" -eq 0 ]
