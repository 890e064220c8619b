#!/bin/sh
# cmake --install with --prefix puts the module and its stub under the
# prefix, in the folder CMake chose (CBMSIM_PYTHON_INSTALL_DIR), and the
# Python it was built for imports it from there. Skipped (77) when that
# folder is absolute, since the test would then install into it.
#   install_test.sh PYTHON BUILD_DIR INSTALL_DIR
set -eu
python=$1 build=$2 dir=$3
case "$dir" in
  /*) echo "skipped: the module is installed to $dir whatever the prefix"; exit 77 ;;
esac
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --component python --prefix "$prefix" >/dev/null
dir="$prefix/$dir"
ls "$dir"/cbmsim.*.so "$dir"/cbmsim.pyi >/dev/null
found=$(cd / && PYTHONPATH="$dir" "$python" -c 'import cbmsim; print(cbmsim.__file__)')
case "$found" in
  "$dir"/cbmsim.*.so) echo "python_install: passed ($found)" ;;
  *) echo "FAIL: imported $found, not the one installed in $dir"; exit 1 ;;
esac
