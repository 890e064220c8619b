#!/usr/bin/env bash
# The corners of the ranges: for every variant and law, the studies at the
# ends of the entries' ranges that make a cycle longest, each accepted and
# finished in both programs with finite figures, each run within the time
# limit at MM = 1000 (cbmsim-batch on two points, the dialog on its six).
#
#   corners.sh CBMSIM CBMSIM_BATCH [--time-limit SECONDS | --quick]
#
# --time-limit: the most CPU seconds (user and system) one run may take, 5
# unless given; CPU time, which the load of other programs changes less than
# the clock's. --quick: MM = 20 and no limit, for the sanitizer builds, where
# the same runs take tens of times longer. CBMSIM_CORNER_JOBS sets how many
# corners run at a time (the processors, at most 4); CORNERS_LIST=FILE
# writes every corner's outcome and CPU seconds to FILE.
#
# The ends that depend on earlier entries (LOMA, UM, ZAW) are taken from the
# refusal that cbmsim-batch gives a value beyond them: the test runs what the
# programs say they accept. The ends that shorten a cycle are left out: ZAW 0
# (under laws 3 and 4 a smaller factor lengthens the cycle, under laws 1 and
# 2 it averages out), UM 1 where it may be larger, AP below 1 (every cycle
# ends by the time the parameter reaches 1) and AP1 above 0 (below it every
# inspection finds the satisfactory state, and variants 3 and 4 inspect at
# the reduced periodicity from the first one on).
set -u
bin=${1:?usage: corners.sh path/to/cbmsim path/to/cbmsim-batch [--time-limit S | --quick]}
batch=${2:?usage: corners.sh path/to/cbmsim path/to/cbmsim-batch [--time-limit S | --quick]}
limit=5 MM=1000
case "${3:-}" in
  --time-limit) limit=${4:?--time-limit needs seconds} ;;
  --quick) limit="" MM=20 ;;
  "") ;;
  *) echo "usage: corners.sh path/to/cbmsim path/to/cbmsim-batch [--time-limit S | --quick]" >&2; exit 2 ;;
esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
jobs=${CBMSIM_CORNER_JOBS:-$(nproc 2>/dev/null || echo 2)}
[ "$jobs" -lt 1 ] && jobs=1
[ "$jobs" -gt 4 ] && jobs=4

names=(VV MM NN DS NK ZZZZ LOMA AP TKON TMN TVOS TRKON TRTO TRREM AP1 UM ZAW)
# write DIR OVERRIDES: the answers file and the study file of a study with
# NAME=value overrides of the base (AP 1 and AP1 -1 lengthen a cycle most).
write() {
  local dir=$1 kv
  declare -A e=([MM]=$MM [AP]=1 [TKON]=0.01 [TMN]=0.05 [TVOS]=0.2 [TRKON]=1 [TRTO]=2 [TRREM]=10 [AP1]=-1 [UM]=1
    [ZAW]=0)
  for kv in $2; do e[${kv%%=*}]=${kv#*=}; done
  # Entries the study does not ask stay out of both files.
  [ "${e[ZZZZ]}" = 3 ] || unset "e[LOMA]"
  case "${e[VV]}" in 3 | 4) ;; *) unset "e[AP1]" "e[UM]" ;; esac
  : >"$dir/answers" && : >"$dir/s.study"
  for name in "${names[@]}"; do
    [ -n "${e[$name]:-}" ] || continue
    echo "${e[$name]}" >>"$dir/answers"
    echo "$name = ${e[$name]}" >>"$dir/s.study"
  done
  printf '\n\n' >>"$dir/answers"
}

# end DIR OVERRIDES ENTRY BEYOND WHICH: the low or high end of ENTRY's range
# (WHICH is 1 or 2) as cbmsim-batch's refusal of BEYOND shows it; BEYOND
# itself when it is accepted. Prints nothing when the refusal names no range.
end() {
  local dir=$1 message
  write "$dir" "$2 $3=$4"
  if "$batch" --seed 1 --threads 1 --points 2 --replications 1 --quiet "$dir/s.study" >/dev/null 2>"$dir/err"; then
    echo "$4"
    return
  fi
  message=$(grep -F ": $3: \"$4\" — " "$dir/err")
  [[ $message =~ число\ от\ ([^ ]+)\ до\ ([^ :]+) ]] && echo "${BASH_REMATCH[$5]}"
}

# cpu_seconds FILE COMMAND...: runs COMMAND, writing its CPU time (user and
# system, seconds) to FILE; returns its status. The command's standard error
# stays that of the call.
cpu_seconds() {
  local file=$1 status
  shift
  local TIMEFORMAT='%U %S'
  { time "$@" 2>&3; } 3>&2 2>"$file.time"
  status=$?
  awk '{ printf "%.2f\n", $1 + $2 }' "$file.time" >"$file"
  return "$status"
}

# run N STUDY: runs the whole study in both programs; writes one line to
# $work/N.result: "ok SECONDS SECONDS STUDY", "slow SECONDS SECONDS STUDY"
# when only the time limit was passed, or "FAIL why".
run() {
  local n=$1 study=$2 dir="$work/$1"
  local out="$work/$n.result"
  mkdir -p "$dir"
  write "$dir" "$study"
  local dialog_status batch_status
  cpu_seconds "$dir/dialog.cpu" timeout 120 "$bin" <"$dir/answers" >"$dir/dialog.out" 2>"$dir/dialog.err"
  dialog_status=$?
  cpu_seconds "$dir/batch.cpu" timeout 120 "$batch" --seed 1 --threads 1 --points 2 --format csv --quiet \
    "$dir/s.study" >"$dir/batch.out" 2>"$dir/batch.err"
  batch_status=$?
  local why=""
  [ "$dialog_status" -eq 0 ] || why="$why; cbmsim status $dialog_status $(head -1 "$dir/dialog.err")"
  grep -q '" — ' "$dir/dialog.out" && why="$why; cbmsim refused $(grep -m1 '" — ' "$dir/dialog.out")"
  grep -qi -e nan -e inf "$dir/dialog.out" && why="$why; cbmsim shows a figure that is not finite"
  [ "$batch_status" -eq 0 ] || why="$why; cbmsim-batch status $batch_status $(head -1 "$dir/batch.err")"
  # An indicator that rests on no event is nan by design in csv; none is
  # infinite.
  grep -qi inf "$dir/batch.out" && why="$why; cbmsim-batch writes an infinite figure"
  local dialog_cpu batch_cpu status=ok
  dialog_cpu=$(cat "$dir/dialog.cpu") batch_cpu=$(cat "$dir/batch.cpu")
  if [ -n "$limit" ] && awk -v a="$dialog_cpu" -v b="$batch_cpu" -v l="$limit" 'BEGIN { exit !(a > l || b > l) }'; then
    status=slow
  fi
  if [ -n "$why" ]; then
    echo "FAIL $study${why}" >"$out"
  else
    echo "$status $dialog_cpu $batch_cpu $study" >"$out"
  fi
  rm -rf "$dir"
}

# corner N OVERRIDES: completes the study (LOMA, UM and ZAW at the ends that
# lengthen a cycle) and runs it.
corner() {
  local n=$1 study=$2 dir="$work/$1" value
  mkdir -p "$dir"
  for entry in LOMA UM ZAW; do
    case "$entry:$study" in
      LOMA:*ZZZZ=3*)
        # The LOMA end named by the corner: LOMA=low or LOMA=high.
        local which=1
        [[ $study == *LOMA=high* ]] && which=2
        study=${study/ LOMA=low/}
        study=${study/ LOMA=high/}
        value=$(end "$dir" "$study" LOMA 1e300 $which) ;;
      UM:*VV=3* | UM:*VV=4*) value=$(end "$dir" "$study" UM 32767 2) ;;
      ZAW:*) value=$(end "$dir" "$study" ZAW 0.9999999999999999 2) ;;
      *) continue ;;
    esac
    if [ -z "$value" ]; then
      echo "FAIL $study: no range of $entry in: $(head -1 "$dir/err")" >"$work/$n.result"
      return
    fi
    study="$study $entry=$value"
  done
  run "$n" "$study"
}

# The corners, one study per line. NK at the ends of each law's range, and
# under law 4 at 0 too, the rate without spread, whose residual intervals
# shrink the margin by the same factor every time (laws 1 and 2 take -NK as
# the law of NK, law 2 with the same draws, so only the lower end is run).
# The periodicities at their ends, NN = DS so that every point is the
# corner, and under law 4 the widest grid; variants 3 and 4 also at 3.2767,
# where UM's largest, 32767, brings the reduced periodicity to 0.0001. Under
# law 3 the grid's widest is 5000000 times (0.0001 to 500), LOMA is at either
# end of its range, and variants 2 and 4 take the periodicity 0.005 at which
# the rate's bound meets the periodicity's (0.02 × 0.005 = 0.0001).
corners() {
  local VV ZZZZ NK grid loma
  for VV in 1 2 3 4; do
    for ZZZZ in 1 2 4; do
      local variations="-100" grids="0.0001:0.0001 1000:1000"
      [ "$ZZZZ" = 2 ] && variations="-10"
      [ "$ZZZZ" = 4 ] && variations="-100 0 100" grids="$grids 0.0001:1000"
      case $VV in 3 | 4) grids="$grids 3.2767:3.2767" ;; esac
      for NK in $variations; do
        for grid in $grids; do
          echo "VV=$VV ZZZZ=$ZZZZ NK=$NK NN=${grid%:*} DS=${grid#*:}"
        done
      done
    done
    local grids="0.0001:0.0001 1000:1000 0.0001:500"
    case $VV in 2 | 4) grids="$grids 0.005:0.005" ;; esac
    for NK in 0.000000001 2; do
      for grid in $grids; do
        for loma in low high; do
          echo "VV=$VV ZZZZ=3 NK=$NK NN=${grid%:*} DS=${grid#*:} LOMA=$loma"
        done
      done
    done
  done
}

n=0
while read -r study; do
  n=$((n + 1))
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
  corner "$n" "$study" &
done < <(corners)
wait

# A run over the limit is run once more on its own, so that a moment's load
# of the machine does not fail it; it fails if it is over again.
for ((i = 1; i <= n; i++)); do
  read -r status dialog_cpu batch_cpu study <"$work/$i.result"
  if [ "$status" = slow ]; then
    echo "again, alone: $study ($dialog_cpu s, $batch_cpu s)"
    run "$i" "$study"
    read -r status dialog_cpu batch_cpu study <"$work/$i.result"
    [ "$status" = slow ] && echo "FAIL $study; the time limit $limit s passed: cbmsim $dialog_cpu s, cbmsim-batch $batch_cpu s" >"$work/$i.result"
  fi
done

failed=0 passed=0 slowest=0 slowest_study=""
for ((i = 1; i <= n; i++)); do
  read -r status rest <"$work/$i.result"
  if [ "$status" = ok ]; then
    passed=$((passed + 1))
    read -r dialog_cpu batch_cpu study <<<"$rest"
    for t in "$dialog_cpu" "$batch_cpu"; do
      if awk -v t="$t" -v s="$slowest" 'BEGIN { exit !(t > s) }'; then slowest=$t slowest_study=$study; fi
    done
  else
    echo "FAIL $rest"
    failed=$((failed + 1))
  fi
done
[ -n "${CORNERS_LIST:-}" ] && cat "$work"/*.result | sort -k2 -g >"$CORNERS_LIST"
echo "corners: $passed passed, $failed failed; the slowest run took $slowest s CPU ($slowest_study)"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
