#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset: clang, AddressSanitizer and
# UBSan) and runs each of them for a while.
#
#   fuzz/run.sh [SECONDS [TARGET...]]    defaults: 30 seconds each, every target
#
# An input may take at most 2 seconds: a slower one is a failure, as are a
# crash, a leak and a broken promise. The script exits non-zero at the first
# failing target and leaves the input that did it in build/fuzz/work/TARGET/ as
# crash-*, leak-*, timeout-* or oom-*. The corpora grow in
# build/fuzz/work/TARGET/corpus and seed the next run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(dialog_fuzz studyfile_fuzz)

command -v clang++ >/dev/null || { echo "fuzz: clang++ not found (Debian: apt-get install clang libclang-rt-dev)" >&2; exit 2; }
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

for target in "${targets[@]}"; do
  out="build/fuzz/work/$target"
  mkdir -p "$out/corpus" "$out/seeds"
  extra=()
  case "$target" in
    # The example answer files walk the whole dialog.
    dialog_fuzz) cp examples/*.txt "$out/seeds/" ;;
    # The example study files, and the words of a study file.
    studyfile_fuzz) cp examples/*.study "$out/seeds/"; extra=(-dict=fuzz/study.dict) ;;
  esac
  echo "== $target: $seconds s"
  "build/fuzz/$target" -max_len=4096 -max_total_time="$seconds" -timeout=2 \
    -artifact_prefix="$out/" -print_final_stats=1 ${extra[@]+"${extra[@]}"} \
    "$out/corpus" "$out/seeds"
done
