#!/bin/sh
# The module's tests: pytest PYTHON TESTS_DIR [pytest options]. Skipped
# (status 77) when that Python lacks pytest or pandas.
python=$1
shift
if ! "$python" -c 'import pytest, pandas' 2>/dev/null; then
  echo "skipped: $python has no pytest or no pandas (Debian: apt-get install python3-pytest python3-pandas)"
  exit 77
fi
exec "$python" -m pytest -q -p no:cacheprovider "$@"
