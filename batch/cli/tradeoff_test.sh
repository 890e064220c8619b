#!/bin/sh
# The trade-off of KTI1 and TREL, the constraints, the hours and the lists of
# periodicities, end to end: the real executable's table, csv and json, its
# plot and report read back by python3's own parsers (tradeoff_test.py
# beside this script holds the checks and the values expected, worked out
# by hand). Without python3 the test reports a skip (77).
#   tradeoff_test.sh path/to/cbmsim-batch
set -eu
bin=${1:?usage: tradeoff_test.sh path/to/cbmsim-batch}
python=/usr/bin/python3
[ -x "$python" ] || { echo "skipped: no $python"; exit 77; }
exec "$python" "$(dirname "$0")/tradeoff_test.py" "$bin"
