#!/usr/bin/python3
"""The trade-off of KTI1 and TREL end to end, run by tradeoff_test.sh:
    tradeoff_test.py path/to/cbmsim-batch
Every figure expected is worked out by hand from studies without randomness
(NK 0, ZAW 0: every replication of a point takes the same path), or is a
fact that holds between two runs. Exits 1 when a check fails.
"""
import csv, io, json, os, subprocess, sys, tempfile

binary = sys.argv[1]
failures = []

def check(condition, what):
    if not condition:
        failures.append(what)

def run(args, stdin=""):
    done = subprocess.run([binary, "--quiet"] + args, input=stdin.encode(), capture_output=True)
    return done.returncode, done.stdout.decode(), done.stderr.decode()

# The hand study of cli_test.cpp with the labour of a restoration 0.5: rates
# exactly 1, so at HT 0.25 and 0.375 every cycle ends in planned maintenance
# at 0.75 (KO 2 and 1), at 0.5 every cycle fails at 1 (KO 1).
#   HT 0.25:  KTI1 = 0.75 / (0.02 + 0.75 + 0.05) = 0.914634, TREL = (2 + 2) / 0.82 = 4.878049
#   HT 0.375: KTI1 = 0.75 / (0.01 + 0.75 + 0.05) = 0.925926, TREL = (1 + 2) / 0.81 = 3.703704
#   HT 0.5:   KTI1 not estimated,                          TREL = (1 + 0.5) / 1.21 = 1.239669
# The highest KTI1 is at 0.375, the lowest TREL at 0.5; no interval has any
# width. At 0.375 TREL is 3.703704 - 1.239669 = 2.464035 above the lowest.
HAND = ("VV = 1\nMM = 3\nNN = 0.25\nDS = 0.5\nNK = 0\nZZZZ = 1\nAP = 0.75\nTKON = 0.01\nTMN = 0.05\n"
        "TVOS = 0.2\nTRKON = 1\nTRTO = 2\nTRREM = 0.5\nZAW = 0\n")
hand_args = ["--seed", "7", "--points", "3"]

# ---- the trade-off ---------------------------------------------------------

status, table, err = run(hand_args + ["-"], HAND)
check(status == 0, f"hand table: status {status} {err}")
lines = table.splitlines()
check("при периодичности 0.375 (наибольший KTI1) TREL = 3.7, на 2.5 (95%: 2.5 .. 2.5) больше наименьшего" in lines,
      "hand table: trade-off at the best KTI1")
check("при периодичности 0.500 (наименьший TREL) KTI1 = нет оценки" in lines, "hand table: trade-off at the best TREL")

status, out, err = run(hand_args + ["--format", "json", "-"], HAND)
check(status == 0, f"hand json: status {status} {err}")
document = json.loads(out)
tradeoff = document.get("tradeoff", {})
at_KTI1 = tradeoff.get("KTI1") or {}
check(at_KTI1.get("point") == 2 and at_KTI1.get("HT") == 0.375 and at_KTI1.get("other") == "TREL",
      f"hand json: trade-off at the best KTI1 {at_KTI1}")
check(abs(at_KTI1.get("value", 0) - 3 / 0.81) < 1e-12 and abs(at_KTI1.get("diff", 0) - (3 / 0.81 - 1.5 / 1.21)) < 1e-12
      and at_KTI1.get("diff_lo") == at_KTI1.get("diff") == at_KTI1.get("diff_hi"), f"hand json: TREL there {at_KTI1}")
at_TREL = tradeoff.get("TREL") or {}
check(at_TREL.get("point") == 3 and at_TREL.get("other") == "KTI1" and at_TREL.get("value", 0) is None
      and at_TREL.get("diff", 0) is None, f"hand json: KTI1 at the best TREL {at_TREL}")

# ---- the points that no other beats clearly on both --------------------------

# Point 2 beats point 1 on both with no uncertainty at all; point 3, without
# a KTI1, has no place among them.
check("компромиссные точки (никакая другая не лучше явно и по KTI1, и по TREL; 95%): периодичность 0.375 "
      "(точка 2 из 3)" in lines, "hand table: the trade-off set")
check(document.get("pareto") == [2], f"hand json: pareto {document.get('pareto')}")

for f in failures:
    print("FAIL:", f)
if failures:
    sys.exit(1)
print("batch_tradeoff: all checks passed")
