#!/usr/bin/env bash
# The built program in a real terminal (tmux), typed at as a user would, at
# 80x25 and at 120x25: the dialog, the results page and the labour page must
# look the same at both widths, and the run must end with exit status 0.
set -euo pipefail
bin=${1:?usage: terminal.sh path/to/cbmsim}
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 1; }

dir=$(mktemp -d)
cleanup() { tmux -S "$dir/sock" kill-server 2>/dev/null || true; rm -rf "$dir"; }
trap cleanup EXIT

# The last prompt line before each answer, and the answer typed. The first
# answer for NN is typed with a comma, is refused, and is typed again.
steps=(
  "4- обьединенный 2-3 вариант|3"
  "сколько раз генерируется процесс ТЭ-?|200"
  "tкон/tср-?|0,25"
  "отделяйте точкой|0.25"
  "максимальная относительная периодичность контроля -?|0.5"
  "контролируемого параметра техсостояния -?|0"
  "4-равномерный  -????|1"
  "неудовлетворительного состояния -?|0.75"
  "tk/tcp -?|0.01"
  "tто/tср -?|0.05"
  "tboc/tcp -?|0.2"
  "трудоемкость контроля,чел.час -?|1"
  "трудоемкость ТО,чел.час-?|2"
  "трудоемкость восстановления,чел.час-?|10"
  "удовлетворительного состояния -?|0.5"
  "при уд.состоянии -?|2"
  "от нормы (0-1)-?|0"
)

screen() { tmux -S "$dir/sock" capture-pane -p -t cbm; }

# Waits until the screen shows the text; fails after 20 seconds.
wait_for() {
  local text=$1 shot
  for _ in $(seq 1 200); do
    shot=$(screen)
    if [[ "$shot" == *"$text"* ]]; then return 0; fi
    sleep 0.1
  done
  echo "timed out waiting for: $text"; screen; return 1
}

type_line() {
  tmux -S "$dir/sock" send-keys -t cbm -l -- "$1"
  tmux -S "$dir/sock" send-keys -t cbm Enter
}

run_at() {
  local width=$1
  rm -f "$dir/status"
  tmux -S "$dir/sock" -f /dev/null new-session -d -s cbm -x "$width" -y 25 \
    "$bin; echo \$? > $dir/status; sleep 600"
  tmux -S "$dir/sock" set -g status off >/dev/null
  local step prompt answer
  for step in "${steps[@]}"; do
    prompt=${step%%|*}; answer=${step#*|}
    wait_for "$prompt"
    if [ "$answer" = "0" ] && [[ "$prompt" == *"(0-1)"* ]]; then screen >"$dir/dialog.$width"; fi
    type_line "$answer"
  done
  wait_for "длп продолжения чтения таблицы нажать ENTER"
  screen >"$dir/results.$width"
  type_line ""
  wait_for "удельная трудоемкость ТЭ"
  screen >"$dir/labour.$width"
  type_line ""
  for _ in $(seq 1 100); do [ -s "$dir/status" ] && break; sleep 0.1; done
  tmux -S "$dir/sock" kill-server 2>/dev/null || true
  [ "$(cat "$dir/status" 2>/dev/null)" = "0" ] || { echo "exit status at $width columns: $(cat "$dir/status" 2>/dev/null)"; return 1; }
}

run_at 80
run_at 120

status=0
for page in dialog results labour; do
  if ! cmp -s "$dir/$page.80" "$dir/$page.120"; then
    echo "the $page screen differs between 80 and 120 columns:"
    diff "$dir/$page.80" "$dir/$page.120" || true
    status=1
  fi
done
# Every table row is one screen line: 80 characters, no blank line between rows.
if ! grep -q '^относит.периодичность контроля        ' "$dir/results.120"; then
  echo "the periodicity row does not start a line"; status=1
fi
rows=$(LC_ALL=C.UTF-8 grep -cE '^.{38}( [ 0-9-]{3}\.[0-9]{2}| [0-9]\.[0-9]{4}){6}$' "$dir/results.120" || true)
[ "$rows" -eq 11 ] || { echo "expected 11 value rows at the start of their lines, found $rows"; cat "$dir/results.120"; status=1; }
if [ "$status" -eq 0 ]; then echo "terminal: 1 passed, 0 failed"; else echo "terminal: 0 passed, 1 failed"; fi
exit "$status"
