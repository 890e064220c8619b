#!/usr/bin/env bash
# Builds the fuzz target of the answer reader and the dialog with clang's
# libFuzzer and runs it for a while.
#
#   fuzz/run.sh [BUILD_DIR [SECONDS]]     defaults: build/fuzz 30
#
# Exits non-zero when the target crashes, leaks, hangs or breaks a promise;
# the input that did it is left in BUILD_DIR as crash-*, leak-* or timeout-*.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-build/fuzz}"
seconds="${2:-30}"
cxx="${CXX_FUZZ:-clang++}"

mkdir -p "$out/corpus"
out="$(cd "$out" && pwd)"

# Only the console and the dialog (with the law set-up its checks use) are
# exercised; nothing else need link.
"$cxx" -std=c++20 -O1 -g -fno-omit-frame-pointer -ffp-contract=off \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I"$here" \
  "$here/fuzz/dialog_fuzz.cpp" "$here/console/console.cpp" "$here/console/number_text.cpp" \
  "$here/console/shown_text.cpp" "$here/study/study.cpp" "$here/model/model.cpp" \
  -o "$out/dialog_fuzz"

# The example answer files make good seeds: they walk the whole dialog.
seeds=()
if compgen -G "$here/examples/*.txt" >/dev/null; then
  mkdir -p "$out/seeds"
  cp "$here"/examples/*.txt "$out/seeds/"
  seeds=("$out/seeds")
fi

"$out/dialog_fuzz" -max_len=4096 -max_total_time="$seconds" -timeout=10 \
  -artifact_prefix="$out/" -print_final_stats=1 \
  "$out/corpus" ${seeds[@]+"${seeds[@]}"}
