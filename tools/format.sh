#!/usr/bin/env bash
# The layout of every tracked .cpp and .hpp file against .clang-format.
#
#   tools/format.sh --check    lists the files whose layout differs; exit 1 if any
#   tools/format.sh --report   the same list, for information only; exit 0
#   tools/format.sh            rewrites every file in place
#
# CLANG_FORMAT names the program (default clang-format). Versions lay code out
# slightly differently: rewrite with the version CI checks with, Debian's.
set -euo pipefail
cd "$(dirname "$0")/.."

mode="${1:-}"
case "$mode" in
  "" | --check | --report) ;;
  *) echo "usage: tools/format.sh [--check | --report]" >&2; exit 2 ;;
esac

tool="${CLANG_FORMAT:-clang-format}"
if ! command -v "$tool" >/dev/null; then
  echo "format: $tool not found (Debian: apt-get install clang-format)" >&2
  exit 2
fi

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.cpp' '*.hpp')
else
  mapfile -t files < <(find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.hpp' \) -print | sed 's|^\./||' | sort)
fi

if [ -z "$mode" ]; then
  "$tool" -i --style=file "${files[@]}"
  exit 0
fi

differ=()
for f in "${files[@]}"; do
  "$tool" --style=file --dry-run --Werror "$f" >/dev/null 2>&1 || differ+=("$f")
done
if [ ${#differ[@]} -eq 0 ]; then
  echo "format: all ${#files[@]} files match .clang-format"
  exit 0
fi
echo "format: ${#differ[@]} of ${#files[@]} files differ from .clang-format ($("$tool" --version)):" >&2
printf '  %s\n' "${differ[@]}" >&2
echo "format: 'make format' (tools/format.sh) rewrites them" >&2
[ "$mode" = --report ] && echo "format: report only, not a failure" >&2 && exit 0
exit 1
