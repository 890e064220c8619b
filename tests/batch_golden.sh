#!/usr/bin/env bash
# The bytes of cbmsim-batch pinned down: every run listed in
# tests/golden/batch/cases must write exactly its .expected file to standard
# output and end with status 0, with one thread and with three (the output
# does not depend on the thread count).
#
#   tests/batch_golden.sh path/to/cbmsim-batch            compare
#   tests/batch_golden.sh path/to/cbmsim-batch --write    rewrite the expected files
#
# Rewrite only for a change that alters the output on purpose, and say so in
# its commit.
set -u
bin=${1:?usage: batch_golden.sh path/to/cbmsim-batch [--write]}
mode=${2:-compare}
here=$(cd "$(dirname "$0")" && pwd)
dir=$here/golden/batch
failed=0 passed=0
actual=$(mktemp)
trap 'rm -f "$actual"' EXIT

while read -r name args; do
  case "$name" in '' | '#'*) continue ;; esac
  expected=$dir/$name.expected
  if [ "$mode" = --write ]; then
    # shellcheck disable=SC2086  # the arguments are split at blanks on purpose
    "$bin" --quiet --threads 1 $args >"$expected" || { echo "FAIL $name: exit status $?"; failed=$((failed + 1)); }
    continue
  fi
  for threads in 1 3; do
    # shellcheck disable=SC2086
    "$bin" --quiet --threads "$threads" $args >"$actual"
    status=$?
    if [ "$status" -ne 0 ]; then
      echo "FAIL $name (threads $threads): exit status $status"; failed=$((failed + 1))
    elif ! cmp -s "$expected" "$actual"; then
      echo "FAIL $name (threads $threads): output differs from $expected"
      diff "$expected" "$actual" | head -10
      failed=$((failed + 1))
    else
      passed=$((passed + 1))
    fi
  done
done <"$dir/cases"
echo "batch golden: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && { [ "$mode" = --write ] || [ "$passed" -gt 0 ]; }
