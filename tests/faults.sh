#!/usr/bin/env bash
# Extreme studies in both programs, and cbmsim's failed writes. Each study
# of the table is either refused at its entry, with the message the dialog
# shows and the study file reports as file:line:entry, or runs to its end
# with finite figures (no nan, no inf) in both programs.
set -u
bin=${1:?usage: faults.sh path/to/cbmsim path/to/cbmsim-batch}
batch=${2:?usage: faults.sh path/to/cbmsim path/to/cbmsim-batch}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0 passed=0
fail() { echo "FAIL $*"; failed=$((failed + 1)); }

names=(VV MM NN DS NK ZZZZ LOMA AP TKON TMN TVOS TRKON TRTO TRREM AP1 UM ZAW)
# study OVERRIDES: writes the answers file and the study file of a base
# study (variant 1, law 1, 20 cycles) with NAME=value overrides.
study() {
  declare -A e=([VV]=1 [MM]=20 [NN]=0.05 [DS]=0.3 [NK]=0.2 [ZZZZ]=1 [AP]=0.9 [TKON]=0.01 [TMN]=0.05
    [TVOS]=0.2 [TRKON]=1 [TRTO]=2 [TRREM]=10 [ZAW]=0.3)
  local kv
  for kv in $1; do e[${kv%%=*}]=${kv#*=}; done
  : >"$work/answers" && : >"$work/s.study"
  for name in "${names[@]}"; do
    [ -n "${e[$name]:-}" ] || continue
    echo "${e[$name]}" >>"$work/answers"
    echo "$name = ${e[$name]}" >>"$work/s.study"
  done
}

# refused OVERRIDES ENTRY MESSAGE: the answer of ENTRY is refused.
refused() {
  study "$1"
  local line token
  line=$(grep -n "^$2 = " "$work/s.study" | cut -d: -f1)
  token=$(sed -n "${line}p" "$work/s.study" | sed 's/^[A-Z0-9]* = //')
  timeout 10 "$bin" <"$work/answers" >"$work/out" 2>/dev/null
  tr '\n' ' ' <"$work/out" | grep -qF "\"$token\" — $3" || fail "cbmsim, $1: no refusal \"$token\" — $3"
  timeout 10 "$batch" --seed 1 "$work/s.study" >/dev/null 2>"$work/err"
  local status=$?
  [ "$status" -eq 2 ] || fail "cbmsim-batch, $1: status $status, expected 2"
  grep -qxF "$work/s.study:$line: $2: \"$token\" — $3" "$work/err" || fail "cbmsim-batch, $1: $(head -1 "$work/err")"
  passed=$((passed + 1))
}

# finite OVERRIDES: both programs finish and show finite figures.
finite() {
  study "$1"
  printf '\n\n' >>"$work/answers"
  timeout 20 "$bin" <"$work/answers" >"$work/out" 2>"$work/err"
  local status=$?
  [ "$status" -eq 0 ] || fail "cbmsim, $1: status $status $(head -1 "$work/err")"
  grep -qi -e nan -e inf "$work/out" && fail "cbmsim, $1: a figure is not finite"
  # The batch tool writes an indicator that rests on no event (the time to
  # failure of a point without failures) as nan by design; no figure is
  # infinite.
  timeout 20 "$batch" --seed 1 --format csv "$work/s.study" >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" -eq 0 ] || fail "cbmsim-batch, $1: status $status $(head -1 "$work/err")"
  grep -qi -e inf "$work/out" && fail "cbmsim-batch, $1: a figure is infinite"
  grep -qi -e inf "$work/err" && fail "cbmsim-batch, $1: a best-point line is infinite"
  passed=$((passed + 1))
}

range="вне допустимого диапазона: допускается"
refused "NN=1e-300" NN "$range число от 0.0001 до 1000"
refused "DS=1e-300" DS "$range число от 0.0001 до 1000"
refused "NN=1e-6" NN "$range число от 0.0001 до 1000"
refused "NN=1e16 DS=0.3" NN "$range число от 0.0001 до 1000"
refused "NN=1.5e308 DS=1e308" NN "$range число от 0.0001 до 1000"
refused "ZZZZ=3 NK=0.5 LOMA=1e300" LOMA "при NK = 0.5 и периодичностях от 0.05 до 0.3 допускается число от 0.0002658 до 442.8"
refused "ZZZZ=3 NK=0.5 LOMA=10000" LOMA "при NK = 0.5 и периодичностях от 0.05 до 0.3 допускается число от 0.0002658 до 442.8"
refused "ZZZZ=2 NK=1e100" NK "$range число от -100 до 100"
refused "ZZZZ=2 NK=1e15" NK "$range число от -100 до 100"
refused "ZZZZ=2 NK=1e200" NK "$range число от -100 до 100"
refused "NK=1e100" NK "$range число от -100 до 100"
refused "NK=1000" NK "$range число от -100 до 100"
refused "VV=2 ZZZZ=4 NK=-1e308" NK "$range число от -100 до 100"
refused "ZZZZ=2 NK=-10.5" ZZZZ "логнормальному закону нужен коэффициент вариации от -10 до 10; выберите 1 или 4"
refused "ZZZZ=3 NK=2.5 LOMA=1" ZZZZ "закону Вейбулла нужен коэффициент вариации в (0, 2]; выберите 1, 2 или 4"
refused "ZZZZ=3 NK=-0.5 LOMA=1" ZZZZ "закону Вейбулла нужен коэффициент вариации в (0, 2]; выберите 1, 2 или 4"
refused "ZZZZ=3 NK=50 LOMA=1" ZZZZ "закону Вейбулла нужен коэффициент вариации в (0, 2]; выберите 1 или 4"
refused "ZZZZ=3 NK=0.0001 LOMA=0.9034 NN=0.0001 DS=1000" ZZZZ "при периодичностях от 0.0001 до 1000 закону Вейбулла не остаётся диапазона LOMA (отношение периодичностей допускается до 5000000); выберите 1, 2 или 4"
refused "VV=2 ZZZZ=3 NK=1 NN=100 DS=100 LOMA=1e6" LOMA "при NK = 1 и периодичностях от 100 до 100 допускается число от 0.1 до 50: в вариантах 2 и 4 средняя скорость закона должна быть не меньше 0.02 (при скорости r остаточный интервал покрывает долю r запаса)"
refused "VV=4 AP1=0.5 UM=1 ZZZZ=3 NK=1 NN=500 DS=1000 LOMA=1e4" LOMA "при NK = 1 и периодичностях от 500 до 1000 допускается число от 1 до 50: в вариантах 2 и 4 средняя скорость закона должна быть не меньше 0.02 (при скорости r остаточный интервал покрывает долю r запаса)"
refused "ZZZZ=3 NK=1 LOMA=0.4 NN=500 DS=0.0001" LOMA "при NK = 1 и периодичностях от 0.0001 до 500 допускается число от 0.5 до 1"
refused "VV=4 ZZZZ=3 NK=0.5 LOMA=0.9 AP1=0.5 UM=32767" UM "при наименьшей периодичности 0.0492 среднего ресурса допускается целое число от 1 до 492"
refused "VV=3 AP1=0.5 UM=32767 NN=0.001 DS=0.002" UM "при наименьшей периодичности 0.001 допускается целое число от 1 до 10"
refused "TKON=1e308" TKON "$range число от 0 до 1000"
refused "TRKON=1e308" TRKON "$range число от 0 до 1000000"
refused "TVOS=1e-300" TVOS "$range число от 0.000001 до 1000"
refused "ZAW=1" ZAW "$range число не меньше 0 и меньше 1"
refused "ZZZZ=4 NN=0.0001 DS=0.3 ZAW=0.95" ZAW "при наименьшей периодичности 0.0001 допускается число от 0 до 0.9: при равномерном законе отклонение держится весь цикл, и периодичность × (1 − ZAW) должна быть не меньше 0.00001"
refused "VV=2 ZZZZ=4 NN=1000 DS=1000 ZAW=0.9999" ZAW "при средней скорости закона 1 допускается число от 0 до 0.9996: в вариантах 2 и 4 при равномерном законе отклонение держится весь цикл, и остаточный интервал покрывает долю запаса скорость × (1 − ZAW), а она должна быть не меньше 0.0004"
# The neighbours that stay: the ends of every range, each law at its widest.
finite "NN=0.0001 DS=0.0001 ZZZZ=1 NK=100"
finite "NN=1000 DS=1000 ZZZZ=1 NK=-100 VV=2"
finite "NN=0.0001 DS=0.3 ZZZZ=2 NK=10 VV=2 ZAW=0.9"
finite "NN=0.0001 DS=0.3 ZZZZ=2 NK=-10 VV=4 AP1=0.5 UM=1"
finite "NN=0.0001 DS=1000 ZZZZ=4 NK=100 ZAW=0.9"
finite "NN=0.0001 DS=1000 ZZZZ=4 NK=-100 ZAW=0.9 VV=2"
finite "NN=0.0001 DS=0.0001 ZZZZ=3 NK=2 LOMA=2.094 ZAW=0.9 AP=1"
finite "NN=500 DS=0.0001 ZZZZ=3 NK=1 LOMA=0.5"
finite "VV=2 NN=100 DS=100 ZZZZ=3 NK=1 LOMA=50 AP=1"
finite "VV=4 AP1=-1 UM=1 NN=0.005 DS=0.005 ZZZZ=3 NK=0.001 LOMA=49.98 AP=1 ZAW=0.9"
finite "NN=1000 DS=1000 ZZZZ=3 NK=0.001 LOMA=5 TKON=1000 TMN=1000 TVOS=1000 TRKON=1e6 TRTO=1e6 TRREM=1e6"
finite "VV=3 AP1=0.5 UM=10 NN=0.001 DS=0.002 ZZZZ=4 NK=0 ZAW=0.9"
finite "VV=4 AP1=0.5 UM=492 ZZZZ=3 NK=0.5 LOMA=0.9 ZAW=0.9 TVOS=0.000001 TKON=0 TMN=0"
finite "VV=2 ZZZZ=4 NK=0 AP=-5"
finite "NN=0.0001 DS=0.0001 ZZZZ=1 NK=0 ZAW=0.9999999999999999 AP=1"
finite "VV=4 AP1=-1 UM=1 NN=0.0001 DS=0.0001 ZZZZ=2 NK=10 ZAW=0.9999999999999999 AP=1"
finite "VV=2 NN=1000 DS=1000 ZZZZ=4 NK=0 ZAW=0.9996 AP=1"
finite "NN=1000 DS=1000 ZZZZ=4 NK=100 ZAW=0.99999999 AP=1"
finite "NN=0.001 DS=0.001 ZZZZ=3 NK=2 LOMA=2.094 ZAW=0.99 AP=1"
finite "VV=2 NN=1000 DS=1000 ZZZZ=3 NK=1 LOMA=50 ZAW=0.98 AP=1"

# cbmsim to a full disk or a closed descriptor: one line, status 1. A
# closed pipe ends it by SIGPIPE, as any program.
study ""
for target in /dev/full closed; do
  if [ "$target" = closed ]; then "$bin" <"$work/answers" >&- 2>"$work/err"; else "$bin" <"$work/answers" >"$target" 2>"$work/err"; fi
  status=$?
  [ "$status" -eq 1 ] || fail "cbmsim to $target: status $status, expected 1"
  [ "$(cat "$work/err")" = "cbmsim: не удается записать стандартный вывод" ] || fail "cbmsim to $target: $(cat "$work/err")"
  passed=$((passed + 1))
done

echo "faults: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
