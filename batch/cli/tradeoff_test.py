#!/usr/bin/python3
"""The trade-off of KTI1 and TREL end to end, run by tradeoff_test.sh:
    tradeoff_test.py path/to/cbmsim-batch
Every figure expected is worked out by hand from studies without randomness
(NK 0, ZAW 0: every replication of a point takes the same path), or is a
fact that holds between two runs. Exits 1 when a check fails.
"""
import csv, html.parser, io, json, os, subprocess, sys, tempfile
import xml.etree.ElementTree as ET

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

# ---- --subject-to -----------------------------------------------------------

class Items(html.parser.HTMLParser):
    """The text of every <li> of a page, by its id."""
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.items, self.at = {}, None
    def handle_starttag(self, tag, attrs):
        if tag == "li":
            self.at = dict(attrs).get("id")
            self.items[self.at] = ""
    def handle_endtag(self, tag):
        if tag == "li":
            self.at = None
    def handle_data(self, data):
        if self.at is not None:
            self.items[self.at] += data

def report_items(path):
    parser = Items()
    with open(path, encoding="utf-8") as f:
        parser.feed(f.read())
    return parser.items

work = tempfile.mkdtemp()
# TREL 4.878049, 3.703704, 1.239669 without uncertainty: TREL <= 4 holds at
# points 2 and 3, and the highest KTI1 of them is point 2's (point 3 has none).
# KTI1 >= 0.92 holds at point 2 alone, may hold at point 3 (not estimated),
# and the lowest TREL among those where it holds is point 2's.
cases = [
    (["TREL<=4"], "KTI1", 2, [2, 3], [],
     ["при ограничении TREL<=4 (выполнено с уверенностью 95%): наибольший KTI1 = 0.9259 (95%: 0.9259 .. 0.9259) "
      "при периодичности 0.375 (точка 2 из 3)",
      "  ограничение выполнено (95%): периодичности 0.375 .. 0.500 (точки 2-3 из 3)",
      "  может быть выполнено: ни в одной точке"]),
    (["KTI1>=0.92"], "TREL", 2, [2], [3],
     ["при ограничении KTI1>=0.92 (выполнено с уверенностью 95%): наименьший TREL = 3.7 (95%: 3.7 .. 3.7) "
      "при периодичности 0.375 (точка 2 из 3)",
      "  ограничение выполнено (95%): периодичность 0.375 (точка 2 из 3)",
      "  может быть выполнено: периодичность 0.500 (точка 3 из 3)"]),
    (["TREL<=4", "HT>=0.4"], "KTI1", None, [3], [],
     ["при ограничениях TREL<=4, HT>=0.4 (выполнены с уверенностью 95%): наибольший KTI1: нет оценки",
      "  ограничения выполнены (95%): периодичность 0.500 (точка 3 из 3)",
      "  могут быть выполнены: ни в одной точке"]),
    (["TREL<=1"], "KTI1", None, [], [],
     ["при ограничении TREL<=1: ни в одной точке оно не выполнено с уверенностью 95%",
      "  может быть выполнено: ни в одной точке"]),
]
for constraints, criterion, best, feasible, maybe, expected in cases:
    given = [a for c in constraints for a in ("--subject-to", c)]
    report = os.path.join(work, "r.html")
    status, table, err = run(hand_args + given + ["--report", report, "-"], HAND)
    check(status == 0, f"{constraints}: status {status} {err}")
    tail = table.splitlines()[-len(expected):]
    check(tail == expected, f"{constraints}: table ends {tail}")
    status, out, err = run(hand_args + given + ["--format", "json", "-"], HAND)
    got = json.loads(out).get("constrained") if status == 0 else None
    check(got == {"constraints": constraints, "criterion": criterion, "best": best, "feasible": feasible,
                  "may_be_feasible": maybe}, f"{constraints}: json {got}")
    items = report_items(report)
    check(items.get("constrained", "").rstrip(".") == expected[0][0].upper() + expected[0][1:],
          f"{constraints}: report {items.get('constrained')!r}")
    check(("feasible" in items) == bool(feasible) and "may-be-feasible" in items, f"{constraints}: report items")
# The value after "=" reads as the next argument does.
joined = run(hand_args[:2] + ["--subject-to=TREL<=4", "--mean-life=8000", "--periodicities=0.5,0.25", "-"], HAND)
separate = run(hand_args[:2] + ["--subject-to", "TREL<=4", "--mean-life", "8000", "--periodicities", "0.5,0.25", "-"],
               HAND)
check(joined[0] == 0 and joined[1] == separate[1] and "(4000 ч)" in joined[1], "options with their values after =")
# Without the option there is no constrained study anywhere.
status, out, err = run(hand_args + ["--format", "json", "-"], HAND)
check("constrained" not in json.loads(out), "json without --subject-to: no constrained object")
plain_table = run(hand_args + ["-"], HAND)[1]
check("ограничени" not in plain_table and "компромиссные точки" in plain_table,
      "table without --subject-to: no constrained lines")

# Per slice with a second entry: with TRREM 10 a restoration costs 11 per
# cycle at 0.5 (TREL 9.090909), which breaks TREL <= 4 there.
status, out, err = run(hand_args + ["--vary", "TRREM=0.5:10:2", "--subject-to", "TREL<=4", "--format", "json", "-"],
                       HAND)
slices = json.loads(out).get("slices", []) if status == 0 else []
check([s.get("constrained", {}).get("feasible") for s in slices] == [[2, 3], [2]]
      and [s["constrained"]["best"] for s in slices] == [2, 2], f"--vary: constrained per slice {slices and slices[0]}")

# A faulty constraint is one line naming what is wrong, and status 2; nothing is computed.
for given, message in (
        ("TREL<9", 'cbmsim-batch: --subject-to: "TREL<9" — ожидается ИМЯ<=V или ИМЯ>=V, ИМЯ — код показателя, '
                   'V — число (TREL<=9)'),
        ("TREL<=9,5", 'cbmsim-batch: --subject-to: "TREL<=9,5" — ожидается ИМЯ<=V или ИМЯ>=V, ИМЯ — код '
                      'показателя, V — число (TREL<=9)'),
        ("XYZ<=9", 'cbmsim-batch: --subject-to: "XYZ" — неизвестный показатель; допускаются KO, MA, RE, KTI1, HT, '
                   'TOT, TBE, TREL, CIKL, KTI, TBB, TRE, GOT, TRSUM, TRSKON, TRSTO, TRSREM')):
    status, out, err = run(hand_args + ["--subject-to", "TREL<=4", "--subject-to", given, "-"], HAND)
    check(status == 2 and out == "" and err.splitlines()[0] == message and err.splitlines()[1].startswith(
        "использование:"), f"--subject-to {given}: status {status}, {err!r}")

# ---- --mean-life -------------------------------------------------------------

# 8000 hours: the periodicities 0.25, 0.375, 0.5 are 2000, 3000 and 4000
# hours; at 0.25 the cycle runs 0.75 to its planned maintenance (6000 hours)
# and lasts 0.82 (6560 hours).
life = ["--mean-life", "8000"]
status, out, err = run(hand_args + life + ["--format", "csv", "-"], HAND)
rows = list(csv.DictReader(io.StringIO(out)))
check(status == 0 and list(rows[0])[:4] == ["point", "HT", "HT_hours", "KO"], f"csv: columns {rows and list(rows[0])[:4]}")
check([r.get("HT_hours") for r in rows] == ["2000", "3000", "4000"], f"csv: HT_hours {[r.get('HT_hours') for r in rows]}")
status, out, err = run(hand_args + ["--format", "csv", "-"], HAND)
check("HT_hours" not in out.splitlines()[0], "csv without --mean-life: no HT_hours")
status, out, err = run(hand_args + life + ["--format", "json", "-"], HAND)
document = json.loads(out)
check(document.get("mean_life_hours") == 8000 and [p.get("ht_hours") for p in document["points"]] == [2000, 3000, 4000],
      f"json: hours {document.get('mean_life_hours')} {[p.get('ht_hours') for p in document['points']]}")
check(list(document["points"][0])[:3] == ["point", "HT", "ht_hours"], "json: ht_hours after HT")
status, out, err = run(hand_args + ["--format", "json", "-"], HAND)
check("ht_hours" not in out and "mean_life_hours" not in out, "json without --mean-life: no hours")

status, table, err = run(hand_args + life + ["-"], HAND)
lines = table.splitlines()
for line in ("средний ресурс изделия 8000 ч",
             "точка 1 из 3: относит.периодичность контроля (HT) = 0.250 (2000 ч)",
             "периодичность контроля, ч                   2000.000      2000.000      2000.000",
             "средняя наработка до планового ТО, ч        6000.000      6000.000      6000.000",
             "средняя наработка до отказа, ч            нет оценки    нет оценки    нет оценки",
             "продолжительность цикла, ч                  6560.000      6560.000      6560.000",
             "наибольший KTI1 = 0.9259 (95%: 0.9259 .. 0.9259) при периодичности 0.375 (3000 ч; точка 2 из 3)",
             "при периодичности 0.375 (3000 ч; наибольший KTI1) TREL = 3.7, на 2.5 (95%: 2.5 .. 2.5) больше наименьшего"):
    check(line in lines, f"table with hours: no line {line!r}")
hours_rows = [l for l in lines if l.startswith(("периодичность контроля, ч", "средняя наработка до планового ТО, ч",
                                                 "средняя наработка до отказа, ч", "наработка от контроля до отказа, ч",
                                                 "продолжительность цикла, ч"))]
check(len(hours_rows) == 15 and all(len(l) == 80 for l in hours_rows), "table with hours: five rows of 80 columns a point")

plot, report = os.path.join(work, "h.svg"), os.path.join(work, "h.html")
status, out, err = run(hand_args + life + ["--plot", plot, "--report", report, "-"], HAND)
check(status == 0, f"plot and report with hours: status {status}")
SVG = "{http://www.w3.org/2000/svg}"
root = ET.parse(plot).getroot()
axes = [g for g in root.iter(SVG + "g") if "hours-axis" in g.get("class", "")]
ticks = [["".join(t.itertext()) for t in g.iter(SVG + "text") if "hours-tick" in t.get("class", "")] for g in axes]
# The axis shows 0.2425 .. 0.5075 (3% beyond 0.25 .. 0.5): 1940 to 4060 hours.
check(len(axes) == 2 and ticks[0] == ["2000", "2500", "3000", "3500", "4000"], f"plot: hours axes {ticks}")
labels = ["".join(t.itertext()) for t in root.iter(SVG + "text") if t.get("class") == "point-label"]
check(labels == ["0.250 (2000 ч)", "0.375 (3000 ч)"], f"plot: trade-off labels {labels}")
items = report_items(report)
check(items.get("tradeoff-KTI1", "").startswith("При периодичности 0.375 (3000 ч; наибольший KTI1)"),
      f"report: trade-off with hours {items.get('tradeoff-KTI1')!r}")
with open(report, encoding="utf-8") as f:
    page = f.read()
check('<section id="hours">' in page and "<td>2000</td>" in page and "6000.0" in page, "report: the hours section")
status, out, err = run(hand_args + ["--plot", plot, "--report", report, "-"], HAND)
with open(plot, encoding="utf-8") as f:
    check("hours-axis" not in f.read(), "plot without --mean-life: no axis in hours")
with open(report, encoding="utf-8") as f:
    check('id="hours"' not in f.read(), "report without --mean-life: no hours")

for given in ("0", "-5", "1e7", "8000h", "8,5"):
    status, out, err = run(hand_args + ["--mean-life", given, "-"], HAND)
    check(status == 2 and err.splitlines()[0] == f'cbmsim-batch: --mean-life: "{given}" — ожидается число больше 0 и '
          'меньше 10000000', f"--mean-life {given}: {status} {err!r}")

# ---- --periodicities and --periodicities-hours ------------------------------

root_dir = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
variant1 = os.path.join(root_dir, "examples", "variant1-normal.study")

def csv_rows(args):
    status, out, err = run(args + ["--format", "csv", variant1])
    check(status == 0, f"{args}: status {status} {err}")
    return list(csv.DictReader(io.StringIO(out)))

def figures(row):
    """A row's indicator columns as written: the figures and their bounds,
    not the point's number nor its comparison with the best point of its
    own grid (which depends on the other points)."""
    return {k: v for k, v in row.items() if k != "point" and not k.endswith(("_diff", "_diff_lo", "_diff_hi",
                                                                             "_maybe_best"))}

# A listed point is, byte for byte, the same periodicity's point of a grid
# with the same seed and replications: NN 0.05 to DS 0.3 in six points has
# 0.05, 0.1, 0.2, 0.25 exactly.
grid = {r["HT"]: r for r in csv_rows(["--seed", "42"])}
listed = csv_rows(["--seed", "42", "--periodicities", "0.25,0.05,0.1"])
check([r["HT"] for r in listed] == ["0.25", "0.05", "0.1"] and [r["point"] for r in listed] == ["1", "2", "3"],
      f"list: the points in the order given {[(r['point'], r['HT']) for r in listed]}")
for r in listed:
    check(figures(r) == figures(grid[r["HT"]]), f"list: point at {r['HT']} differs from the grid's")
# In hours, with the mean life: 2000 and 800 of 8000 hours are 0.25 and 0.1.
hourly = csv_rows(["--seed", "42", "--mean-life", "8000", "--periodicities-hours", "2000,800"])
check([r["HT"] for r in hourly] == ["0.25", "0.1"] and [r["HT_hours"] for r in hourly] == ["2000", "800"],
      f"hours list: {[(r['HT'], r['HT_hours']) for r in hourly]}")
for r in hourly:
    row = dict(r)
    del row["HT_hours"]
    check(figures(row) == figures(grid[r["HT"]]), f"hours list: point at {r['HT']} differs from the grid's")
# With a second entry, slice by slice; and a list of one periodicity.
vary = ["--seed", "3", "--replications", "2000", "--vary", "AP=0.7:0.9:2"]
grid = {(r["AP"], r["HT"]): r for r in csv_rows(vary)}
listed = csv_rows(vary + ["--periodicities", "0.2,0.1"])
check(len(listed) == 4 and all(figures(r) == figures(grid[(r["AP"], r["HT"])]) for r in listed),
      "list with --vary: a slice's point differs from the grid's")
one = csv_rows(["--seed", "42", "--periodicities", "0.1"])
check(len(one) == 1 and figures(one[0]) == figures({r["HT"]: r for r in csv_rows(["--seed", "42"])}["0.1"]),
      "a list of one periodicity")

status, table, err = run(["--seed", "42", "--periodicities", "0.25,0.05,0.1", variant1])
check("периодичности списком, вместо NN..DS: 0.25, 0.05, 0.1" in table.splitlines()
      and "зерно 42, повторений в точке 1000, точек 3, доверительные интервалы 95%" in table.splitlines(),
      "table: the list")
status, out, err = run(["--seed", "42", "--periodicities", "0.25,0.05,0.1", "--format", "json", variant1])
document = json.loads(out)
check(document.get("periodicities") == [0.25, 0.05, 0.1] and [p["HT"] for p in document["points"]] == [0.25, 0.05, 0.1],
      f"json: the list {document.get('periodicities')}")
# The best KTI1 point (0.1) is not an end of the list's range, though the last point.
check(document["best"]["KTI1"]["point"] == 3 and document["best"]["KTI1"]["grid_end"] is False
      and document["best"]["TREL"]["grid_end"] is True, f"json: ends of the list {document['best']}")
status, out, err = run(["--seed", "42", "--format", "json", variant1])
check("periodicities" not in json.loads(out), "json without a list: no periodicities")

# The plot draws the points in order of periodicity whatever the list's order.
status, out, err = run(["--seed", "42", "--periodicities", "0.25,0.05,0.1", "--plot", plot, variant1])
root = ET.parse(plot).getroot()
panel = [g for g in root.iter(SVG + "g") if g.get("id") == "panel-KTI1"][0]
xs = [float(pt.split(",")[0]) for pt in [e for e in panel.iter(SVG + "polyline") if e.get("class") == "line"][0]
      .get("points").split()]
check(len(xs) == 3 and xs == sorted(xs), f"plot: the line in order of periodicity {xs}")

study3 = os.path.join(root_dir, "examples", "variant3-weibull.study")
for args, study, message in (
        (["--periodicities", "0.00005"], variant1,
         "cbmsim-batch: --periodicities: 5e-05 — вне допустимого диапазона: допускается число от 0.0001 до 1000"),
        (["--periodicities", "0.1,2000"], variant1,
         "cbmsim-batch: --periodicities: 2000 — вне допустимого диапазона: допускается число от 0.0001 до 1000"),
        (["--mean-life", "8000", "--periodicities-hours", "0.4"], variant1,
         "cbmsim-batch: --periodicities-hours: 0.4 ч (5e-05 среднего ресурса) — вне допустимого диапазона: "
         "допускается число от 0.0001 до 1000"),
        # Variant 3 divides the periodicity by UM = 2: 0.00015 is 0.000075 reduced.
        (["--periodicities", "0.1,0.00015"], study3,
         "cbmsim-batch: --periodicities: 0.00015 — с UM = 2 уменьшенная периодичность меньше 0.0001"),
        (["--periodicities", "0.1,,0.2"], variant1,
         'cbmsim-batch: --periodicities: "0.1,,0.2" — ожидается список от 1 до 1000 чисел через запятую без '
         'пробелов (0.05,0.1,0.2)'),
        (["--periodicities", "0.1, 0.2"], variant1,
         'cbmsim-batch: --periodicities: "0.1, 0.2" — ожидается список от 1 до 1000 чисел через запятую без '
         'пробелов (0.05,0.1,0.2)'),
        (["--periodicities", ",".join(["0.1"] * 1001)], variant1, None),
        (["--points", "5", "--periodicities", "0.1"], variant1,
         "cbmsim-batch: --periodicities: вместе с --points не допускается: точки — значения списка"),
        (["--periodicities-hours", "800", "--mean-life", "8000", "--points", "5"], variant1,
         "cbmsim-batch: --periodicities-hours: вместе с --points не допускается: точки — значения списка"),
        (["--periodicities-hours", "800"], variant1,
         "cbmsim-batch: --periodicities-hours: нужен --mean-life, средний ресурс изделия в часах"),
        (["--periodicities", "0.1", "--periodicities-hours", "800", "--mean-life", "8000"], variant1,
         "cbmsim-batch: --periodicities-hours: вместе с --periodicities не допускается: список задается один раз")):
    status, out, err = run(["--seed", "1"] + args + [study])
    first = err.splitlines()[0] if err else ""
    check(status == 2 and out == "" and (message is None or first == message),
          f"{args[:4]}: status {status}, {first!r}")

for f in failures:
    print("FAIL:", f)
if failures:
    sys.exit(1)
print("batch_tradeoff: all checks passed")
