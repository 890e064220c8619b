#!/usr/bin/env bash
# cbmsim-batch under the MPI launcher: 1, 2 and 4 ranks give the csv bytes
# of the plain program, for a plain study, a study over a second entry and a
# precision target, and the bytes of a search (json; csv over a second
# entry); a bad study file gives one message, exit status 2 and no
# output; SIGUSR1 stops every rank at the same block and the completed blocks
# are written; a Ctrl-C ends every rank at once and leaves no file.
set -u
bin=${1:?usage: mpi_test.sh path/to/cbmsim-batch path/to/mpirun}
mpirun=${2:?usage: mpi_test.sh path/to/cbmsim-batch path/to/mpirun}
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL $*"; failed=$((failed + 1)); }
# A test machine may have fewer cores than ranks, and CI runs as root.
export OMPI_MCA_rmaps_base_oversubscribe=1 OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
launch() { "$mpirun" --bind-to none -np "$@"; }

v1="$root/examples/variant1-normal.study"
v4="$root/examples/variant4-lognormal.study"
cases=(
  "plain|--seed 7 --format csv --threads 2 $v4"
  "vary|--seed 1 --format csv --threads 1 --vary AP=0.6:0.9:4 $v1"
  "precision|--seed 3 --format csv --threads 2 --precision 0.02 --replications 200000 $v1"
  "search|--seed 4 --format json --threads 2 --optimize TREL $v1"
  "search-vary|--seed 2 --format csv --threads 1 --optimize KTI1 --optimize-precision 0.02 --vary AP=0.85:0.9:2 $v1"
)
for entry in "${cases[@]}"; do
  name=${entry%%|*}
  read -r -a args <<<"${entry#*|}"
  "$bin" "${args[@]}" >"$work/$name.plain" 2>/dev/null || fail "$name: plain run: status $?"
  [ -s "$work/$name.plain" ] || fail "$name: plain run wrote nothing"
  for ranks in 1 2 4; do
    launch "$ranks" "$bin" "${args[@]}" >"$work/$name.$ranks" 2>"$work/$name.$ranks.err" \
      || fail "$name: $ranks ranks: status $?"
    cmp -s "$work/$name.plain" "$work/$name.$ranks" || fail "$name: $ranks ranks: csv differs from the plain run"
  done
done

# The study file on standard input reaches every rank.
launch 2 "$bin" --seed 7 --format csv --threads 1 - <"$v4" >"$work/stdin.2" 2>/dev/null \
  || fail "study on standard input: status $?"
"$bin" --seed 7 --format csv --threads 1 "$v4" >"$work/stdin.plain" 2>/dev/null
cmp -s "$work/stdin.plain" "$work/stdin.2" || fail "study on standard input: csv differs"

# Without --seed the leader's seed is every rank's.
launch 2 "$bin" --format csv --threads 1 "$v4" >"$work/clock.2" 2>"$work/clock.err" || fail "seed from the clock: status $?"
seed=$(sed -n 's/.*зерно \([0-9]*\);.*/\1/p' "$work/clock.err" | head -1)
"$bin" --seed "$seed" --format csv --threads 1 "$v4" >"$work/clock.plain" 2>/dev/null
cmp -s "$work/clock.plain" "$work/clock.2" || fail "seed from the clock: csv differs from the plain run with seed $seed"

printf 'VV = 1\nMM = abc\n' >"$work/bad.study"
launch 2 "$bin" --seed 1 --plot "$work/bad.svg" "$work/bad.study" >"$work/bad.out" 2>"$work/bad.err"
status=$?
[ "$status" -eq 2 ] || fail "bad study file: status $status, expected 2"
[ -s "$work/bad.out" ] && fail "bad study file: something was written to standard output"
[ "$(grep -c "bad.study:2: MM: " "$work/bad.err")" -eq 1 ] || fail "bad study file: not exactly one message"
ls "$work" | grep -q '^bad\.svg' && fail "bad study file: a plot file was left"

# An output the leader cannot write: one message, status 2, nothing computed.
launch 2 "$bin" --seed 1 --plot "$work/no/such/dir/p.svg" "$v1" >"$work/nodir.out" 2>"$work/nodir.err"
status=$?
[ "$status" -eq 2 ] || fail "unwritable plot: status $status, expected 2"
[ "$(grep -c "^cbmsim-batch: --plot: " "$work/nodir.err")" -eq 1 ] || fail "unwritable plot: not exactly one message"
grep -q "зерно" "$work/nodir.err" && fail "unwritable plot: something was computed"

# A rank that dies ends the others within a few seconds, and no file is left.
set -m
"$mpirun" --bind-to none -np 2 "$bin" --seed 5 --threads 2 --replications 1000000000 --format csv \
  --plot "$work/dead.svg" "$root/examples/heavy.study" >/dev/null 2>&1 &
pid=$!
sleep 2
victim=$(pgrep -P "$pid" -f cbmsim-batch | tail -1)
if [ -n "$victim" ]; then kill -KILL "$victim"; else fail "a rank killed: no rank found"; kill -KILL "$pid"; fi
started=$(date +%s)
wait "$pid"
status=$?
[ "$status" -ne 0 ] || fail "a rank killed: status 0"
[ $(($(date +%s) - started)) -le 5 ] || fail "a rank killed: the others took more than 5 s to end"
ls "$work" | grep -q '^dead\.svg' && fail "a rank killed: a plot file was left"
set +m

# Interrupts. The launcher passes SIGUSR1 on to every rank: they stop at the
# same block and the leader writes the blocks done. A Ctrl-C reaches the ranks
# as SIGTERM, with SIGKILL a second later: they end at once, leaving no file.
# (Background jobs of a script ignore SIGINT unless job control is on; the
# launcher is started directly, so that the signal goes to it.)
set -m
heavy="$root/examples/heavy.study"
"$mpirun" --bind-to none -np 2 "$bin" --seed 5 --threads 2 --replications 1000000000 --format csv \
  --plot "$work/usr1.svg" "$heavy" \
  >"$work/usr1.csv" 2>"$work/usr1.err" &
pid=$!
sleep 2
kill -USR1 "$pid"
wait "$pid"
status=$?
[ "$status" -eq 138 ] || fail "SIGUSR1: status $status, expected 138"
count=$(sed -n 's/.*прервано: \([0-9]*\) из 1000000000 повторений$/\1/p' "$work/usr1.err")
[ "$(grep -c 'прервано' "$work/usr1.err")" -eq 1 ] || fail "SIGUSR1: not exactly one line saying how far the run came"
# The plain run of the count done, but for the column that says the run was interrupted.
"$bin" --seed 5 --replications "${count:-1}" --format csv "$heavy" 2>/dev/null |
  awk -F, -v OFS=, 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "interrupted") c = i } NR > 1 { $c = 1 } 1' |
  cmp -s - "$work/usr1.csv" || fail "SIGUSR1: the csv is not the plain run of the $count replications done"
grep -q "</svg>" "$work/usr1.svg" || fail "SIGUSR1: the plot was not written"
echo old >"$work/kept.svg"
"$mpirun" --bind-to none -np 2 "$bin" --seed 5 --threads 2 --replications 1000000000 --format csv \
  --plot "$work/kept.svg" "$heavy" \
  >/dev/null 2>&1 &
pid=$!
sleep 2
kill -INT "$pid"
started=$(date +%s)
wait "$pid"
status=$?
[ "$status" -ne 0 ] || fail "Ctrl-C: status 0"
[ $(($(date +%s) - started)) -le 5 ] || fail "Ctrl-C: the ranks took more than 5 s to end"
[ "$(cat "$work/kept.svg")" = old ] || fail "Ctrl-C: the existing plot was changed"
ls "$work" | grep -q 'kept\.svg\.tmp' && fail "Ctrl-C: a temporary file was left"
set +m

[ "$failed" -eq 0 ] && echo "batch_mpi: passed"
[ "$failed" -eq 0 ]
