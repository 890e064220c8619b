#!/usr/bin/python3
"""The plot, the report and the workbook of the fixtures, read back.

Run by files_test.sh, after it has written the fixtures' files and, when
Chromium is there, the DOM Chromium built from each report:
    files_test.py OUTPUT_DIR CHROMIUM
CHROMIUM is empty when there is none. The parsers share nothing with the
writers: the XML and HTML parsers of the standard library, openpyxl. The
values expected are typed here by hand from the fixtures
(batch/testing/output_fixtures.hpp); a check whose tool is missing is
skipped and named. Exits 1 when a check fails.
"""
import html.parser, json, math, os, re, shutil, subprocess, sys, zipfile
import xml.etree.ElementTree as ET

out, chromium = sys.argv[1], sys.argv[2]
failures = []
skipped = []

def check(condition, what):
    if not condition:
        failures.append(what)

SVG = "{http://www.w3.org/2000/svg}"

# ---- SVG -----------------------------------------------------------------

def svg_tree(name):
    return ET.parse(os.path.join(out, name + ".svg")).getroot()

def self_contained_svg(root, where):
    for e in root.iter():
        tag = e.tag.split("}")[-1]
        check(tag not in ("script", "foreignObject", "image", "use", "a"), f"{where}: element {tag}")
        for k, v in e.attrib.items():
            key = k.split("}")[-1]
            check(not key.startswith("on"), f"{where}: handler {k}")
            check(key != "href", f"{where}: reference {k}={v}")
            check("url(" not in v, f"{where}: url() in {k}")
    for e in root.iter(SVG + "style"):
        check("@import" not in (e.text or "") and "url(" not in (e.text or ""), f"{where}: style with a reference")

def by_class(root, cls):
    return [e for e in root.iter() if cls in e.get("class", "").split()]

def texts(e):
    return ["".join(t.itertext()) for t in e.iter(SVG + "text")]

def panel(root, name):
    found = [g for g in root.iter(SVG + "g") if g.get("id") == "panel-" + name]
    check(len(found) == 1, f"one panel {name}, found {len(found)}")
    return found[0] if found else ET.Element("g")

kPanels = ["KTI1", "TREL", "KTI", "GOT", "RE", "MA", "KO", "CIKL"]
kTitles = {
    "KTI1": "коэфф. тех.исп. с учетом контроля (KTI1)",
    "TREL": "удельная трудоемкость ТЭ,чел.час /Tcp (TREL)",
    "KTI": "коэффициент технического использования (KTI)",
    "GOT": "коэффициент готовности (GOT)",
    "RE": "вероятность непланового ТО (RE)",
    "MA": "вероятность планового ТО (MA)",
    "KO": "средн. количество проверок ТС за цикл (KO)",
    "CIKL": "относительная продолжительность цикла (CIKL)",
}

for name in ("plain", "vary", "dense", "edge"):
    root = svg_tree(name)
    check(root.tag == SVG + "svg", f"{name}.svg: root {root.tag}")
    self_contained_svg(root, name + ".svg")
    ids = [g.get("id")[6:] for g in root.iter(SVG + "g") if (g.get("id") or "").startswith("panel-")]
    check(ids == kPanels, f"{name}.svg: panels {ids}")
    for p in kPanels:
        g = panel(root, p)
        titles = [t for e in by_class(g, "panel-title") for t in texts(e)] if by_class(g, "panel-title") else \
                 ["".join(e.itertext()) for e in g.iter(SVG + "text") if e.get("class") == "panel-title"]
        check(titles == [kTitles[p]], f"{name}.svg {p}: title {titles}")
        check(any("".join(e.itertext()) == p for e in by_class(g, "axis-name")), f"{name}.svg {p}: axis name")
        check(len(by_class(g, "band")) >= 1, f"{name}.svg {p}: no band")

def best_label(root, p):
    return ["".join(e.itertext()) for e in by_class(panel(root, p), "best-label")]

def markers(root, p):
    return len(by_class(panel(root, p), "marker"))

plain = svg_tree("plain")
check(best_label(plain, "KTI1") == ["0.8123 ± 0.0100 при 0.300"], f"plain KTI1 best {best_label(plain, 'KTI1')}")
check(best_label(plain, "TREL") == ["19.8 ± 0.6 при 0.400"], f"plain TREL best {best_label(plain, 'TREL')}")
check(len(by_class(panel(plain, "KTI1"), "maybe-best")) == 1, "plain KTI1: one shaded span")
check(len(by_class(panel(plain, "TREL"), "maybe-best")) == 1, "plain TREL: one shaded span")
check(len(by_class(panel(plain, "KTI"), "maybe-best")) == 0, "plain KTI: no shaded span")
check(markers(plain, "KTI1") == 6, f"plain KTI1 markers {markers(plain, 'KTI1')}")
check(markers(plain, "MA") == 5, f"plain MA markers {markers(plain, 'MA')} (point 2 not estimated)")
check(len(by_class(plain, "heatmap")) == 0, "plain: no heatmap")
dense = svg_tree("dense")
check(markers(dense, "KTI1") == 0, "dense: markers past 60 points")
check(best_label(dense, "KTI1") == ["0.8000 ± 0.0060 при 0.400"], f"dense KTI1 best {best_label(dense, 'KTI1')}")
edge = svg_tree("edge")
check(markers(edge, "KTI1") == 3, f"edge KTI1 markers {markers(edge, 'KTI1')}")
check(best_label(edge, "KTI1") == ["0.7900 ± 0.0200 при 0.500"], f"edge KTI1 best {best_label(edge, 'KTI1')}")
vary = svg_tree("vary")
maps = [g.get("id") for g in by_class(vary, "heatmap")]
check(maps == ["heatmap-KTI1", "heatmap-TREL"], f"vary heatmaps {maps}")
for g in by_class(vary, "heatmap"):
    check(len(by_class(g, "cell")) == 15, f"vary {g.get('id')}: cells {len(by_class(g, 'cell'))}")
    check(len(by_class(g, "best")) == 1, f"vary {g.get('id')}: one best pair")
    check(len(by_class(g, "best-of-value")) == 3, f"vary {g.get('id')}: best of each value")
    check(len(by_class(g, "best-path")) >= 1, f"vary {g.get('id')}: path")
    check(len(by_class(g, "scale")) == 1, f"vary {g.get('id')}: colour scale")
for name, root in (("plain", plain), ("vary", vary), ("dense", dense), ("edge", edge)):
    # The picture takes the width it is given.
    check(root.get("viewBox") and root.get("width") is None and root.get("height") is None,
          f"{name}.svg: viewBox {root.get('viewBox')}, width {root.get('width')}")
    # Every panel shows how much its height spans, and that covers its ticks.
    for p in kPanels:
        g = panel(root, p)
        spans = [t for e in by_class(g, "span") for t in texts(e)] or ["".join(e.itertext()) for e in by_class(g, "span")]
        check(len(spans) == 1 and spans[0].startswith("размах "), f"{name}.svg {p}: span {spans}")
        ticks = [float("".join(e.itertext())) for e in by_class(g, "tick") if e.get("text-anchor") == "end"]
        if spans and ticks:
            check(float(spans[0].split()[1]) >= (max(ticks) - min(ticks)) * 0.95, f"{name}.svg {p}: span {spans} ticks {ticks}")
# The grid's end where the best point is there: edge's KTI1 and TREL at point 4 of 4; plain's nowhere.
check(len(by_class(panel(edge, "KTI1"), "grid-end")) == 1, "edge KTI1: grid end")
check(len(by_class(panel(edge, "TREL"), "grid-end")) == 1, "edge TREL: grid end")
check(len(by_class(plain, "grid-end")) == 0, "plain: no grid end")
for g in by_class(vary, "heatmap"):
    # The best of each value is the one point that may be best there: an outline a row.
    check(len(by_class(g, "maybe-best")) == 3, f"vary {g.get('id')}: outlines {len(by_class(g, 'maybe-best'))}")
    legend = ["".join(e.itertext()) for l in by_class(g, "legend") for e in l.iter(SVG + "text")]
    check(legend == ["наилучшая при каждом AP", "могут быть наилучшими"], f"vary {g.get('id')}: legend {legend}")
captions = [t for g in by_class(vary, "caption") for t in ["".join(g.itertext())]]
check("наибольший KTI1 = 0.8002 при периодичности 0.200, AP = 0.85 (кольцо)" in captions, f"vary captions {captions}")
check("наименьший TREL = 20.9 при периодичности 0.400, AP = 0.90 (кольцо)" in captions, f"vary captions {captions}")
check(best_label(vary, "KTI1") == ["0.8002 ± 0.0080 при 0.200"], f"vary slice KTI1 best {best_label(vary, 'KTI1')}")

# The KTI1-TREL panel: every point placed, the trade-off set marked, joined
# and labelled with its periodicity, the two best points ringed.
for name in ("plain", "vary", "dense", "edge", "tradeoff"):
    check(len([g for g in svg_tree(name).iter(SVG + "g") if g.get("id") == "tradeoff"]) == 1,
          f"{name}.svg: one trade-off panel")
def tradeoff_panel(root):
    found = [g for g in root.iter(SVG + "g") if g.get("id") == "tradeoff"]
    return found[0] if found else ET.Element("g")
for name, kept, others, labels, rings in (
        # tradeoff_fixture: points 1 and 2 are beaten by point 3 on both.
        # Its mean life is 8000 hours.
        ("tradeoff", ["3", "4", "5"], ["1", "2"],
         ["0.100 (800 ч)", "0.200 (1600 ч)", "0.300 (2400 ч)", "0.400 (3200 ч)", "0.500 (4000 ч)"], 2),
        # plain_fixture: differences of ± 0.5 tell no point from another.
        ("plain", ["1", "2", "3", "4", "5", "6"], [], ["0.100", "0.200", "0.300", "0.400", "0.500", "0.600"], 2),
        # edge_fixture: point 1 has neither figure; one point is best for both.
        ("edge", ["2", "3", "4"], [], ["0.300", "0.400", "0.500"], 1),
        # dense_fixture: a hundred points, the set alone labelled.
        ("dense", None, None, None, 2)):
    g = tradeoff_panel(svg_tree(name))
    marked = [e.get("data-point") for e in by_class(g, "tradeoff-point")]
    plain_points = [e.get("data-point") for e in by_class(g, "point")]
    shown = ["".join(e.itertext()) for e in by_class(g, "point-label")]
    if kept is not None:
        check(marked == kept and plain_points == others, f"{name}.svg trade-off: marked {marked}, others {plain_points}")
        check(shown == labels, f"{name}.svg trade-off: labels {shown}")
    else:
        # Differences of ± 0.5 tell none of the hundred from another: all are
        # marked, every fifth of them in order of KTI1 and the last labelled.
        check(len(marked) == 100 and not plain_points and len(shown) == 21,
              f"{name}.svg trade-off: {len(marked)} marked, {len(plain_points)} others, {len(shown)} labels")
    check(len(by_class(g, "best")) == rings, f"{name}.svg trade-off: {len(by_class(g, 'best'))} rings")
    check(len(by_class(g, "front")) == (1 if kept is None or len(kept) > 1 else 0), f"{name}.svg trade-off: the line")

# The periodicity in hours, on a second axis below the bottom row of panels,
# only with the item's mean life (tradeoff_fixture: 8000 hours).
for name, axes in (("tradeoff", 2), ("plain", 0), ("vary", 0)):
    found = by_class(svg_tree(name), "hours-axis")
    check(len(found) == axes, f"{name}.svg: {len(found)} axes in hours")
    if found:
        # Its periodicities from 0.088 to 0.512 (3% beyond the grid) are 704 to 4096 hours.
        ticks = ["".join(e.itertext()) for e in by_class(found[0], "hours-tick")]
        check(ticks == ["1000", "1500", "2000", "2500", "3000", "3500", "4000"], f"{name}.svg: hours ticks {ticks}")
        parents = [g.get("id") for g in svg_tree(name).iter(SVG + "g") if any(
            "hours-axis" in c.get("class", "") for c in g)]
        check(parents == ["panel-KO", "panel-CIKL"], f"{name}.svg: hours axes under {parents}")

# ---- HTML ----------------------------------------------------------------

VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"}

class Node:
    def __init__(self, tag, attrs, parent):
        self.tag, self.attrs, self.parent, self.children = tag, dict(attrs), parent, []
    def text(self):
        return "".join(c if isinstance(c, str) else c.text() for c in self.children)
    def iter(self):
        yield self
        for c in self.children:
            if isinstance(c, Node):
                yield from c.iter()
    def find(self, tag=None, **attrs):
        return [n for n in self.iter() if (tag is None or n.tag == tag) and
                all(n.attrs.get(k.rstrip("_")) == v for k, v in attrs.items())]
    def classes(self):
        return (self.attrs.get("class") or "").split()

class Tree(html.parser.HTMLParser):
    """A strict tree: every element closed in order (void elements aside)."""
    def __init__(self, where):
        super().__init__(convert_charrefs=True)
        self.where = where
        self.root = Node("#root", {}, None)
        self.at = self.root
        self.decl = None
    def handle_decl(self, decl):
        self.decl = decl
    def handle_starttag(self, tag, attrs):
        node = Node(tag, attrs, self.at)
        self.at.children.append(node)
        if tag not in VOID:
            self.at = node
    def handle_startendtag(self, tag, attrs):
        self.at.children.append(Node(tag, attrs, self.at))
    def handle_endtag(self, tag):
        if tag in VOID:
            return
        check(self.at.tag == tag, f"{self.where}: </{tag}> closes <{self.at.tag}>")
        if self.at.parent is not None:
            self.at = self.at.parent
    def handle_data(self, data):
        self.at.children.append(data)

def parse_html(path, where):
    tree = Tree(where)
    with open(path, encoding="utf-8") as f:
        tree.feed(f.read())
    tree.close()
    return tree

def self_contained_html(root, where):
    for n in root.iter():
        check(n.tag not in ("script", "iframe", "object", "embed", "link", "img", "base", "foreignobject"),
              f"{where}: element {n.tag}")
        for k, v in n.attrs.items():
            check(not k.startswith("on"), f"{where}: handler {k}")
            check(k not in ("src", "href", "xlink:href", "srcset", "action"), f"{where}: reference {k}={v}")
            check("url(" not in (v or ""), f"{where}: url() in {k}")
    for n in root.find("style"):
        check("@import" not in n.text() and "url(" not in n.text(), f"{where}: style with a reference")

def cell_texts(row):
    return [c.text().strip() for c in row.children if isinstance(c, Node) and c.tag in ("td", "th")]

def study_rows(root):
    tables = [t for t in root.find("table") if "study" in t.classes()]
    check(len(tables) == 1, "one study table")
    return [cell_texts(r) for r in tables[0].find("tr")][1:] if tables else []

def points_table(root, id_):
    found = root.find("table", id=id_)
    check(len(found) == 1, f"table {id_}")
    return found[0] if found else Node("table", {}, None)

def column(table, name):
    heads = [c for c in table.find("th") if c.attrs.get("data-name") == name]
    check(len(heads) == 1, f"column {name}")
    row = heads[0].parent
    return [c for c in row.children if isinstance(c, Node)].index(heads[0]) if heads else 0

def body_rows(table):
    return [[c for c in r.children if isinstance(c, Node)] for t in table.find("tbody") for r in t.find("tr")]

kPlainEntries = ["VV", "MM", "NN", "DS", "NK", "ZZZZ", "AP", "TKON", "TMN", "TVOS", "TRKON", "TRTO", "TRREM", "ZAW"]

def check_report(root, name):
    if name == "plain":
        rows = study_rows(root)
        check([r[0] for r in rows] == kPlainEntries, f"{name}: entries {[r[0] for r in rows]}")
        by = {r[0]: r for r in rows}
        check(by.get("NN", [""] * 3)[1:] == ["минимальная относительная периодичность контроля ТС,tкон/tср", "0.1"],
              f"{name}: NN row {by.get('NN')}")
        check(by.get("VV", [""] * 3)[1:] == ["выберите вариант реализации метода ТО и Р по состоянию",
                                             "1-без изменения периодичности контроля ТС"], f"{name}: VV row {by.get('VV')}")
        check(by.get("ZZZZ", [""] * 3)[2] == "1-нормальный", f"{name}: ZZZZ row {by.get('ZZZZ')}")
        check(by.get("MM", [""] * 3)[2] == "1000", f"{name}: MM row")
        seed = root.find("tr", id="seed")
        check(seed and cell_texts(seed[0]) == ["зерно", "42"], f"{name}: seed")
        reps = root.find("tr", id="replications")
        check(reps and cell_texts(reps[0]) == ["повторений в точке", "1000"], f"{name}: replications")
        results = points_table(root, "results-1")
        rows = body_rows(results)
        check(len(rows) == 6, f"{name}: {len(rows)} rows")
        k = column(results, "KTI1")
        best = [i for i, r in enumerate(rows) if "best" in r[k].classes()]
        maybe = [i for i, r in enumerate(rows) if "maybe" in r[k].classes()]
        check(best == [2] and maybe == [3], f"{name}: KTI1 best {best} maybe {maybe}")
        check(rows[2][k].text() == "0.81230.8023…0.8223", f"{name}: KTI1 cell {rows[2][k].text()!r}")
        m = column(results, "MA")
        check(rows[1][m].text() == "нет оценки" and rows[0][m].text() == "0.95000.9300…0.9700",
              f"{name}: MA cells {rows[0][m].text()!r} {rows[1][m].text()!r}")
        labour = points_table(root, "labour-1")
        t = column(labour, "TREL")
        rows = body_rows(labour)
        best = [i for i, r in enumerate(rows) if "best" in r[t].classes()]
        check(best == [3] and rows[3][t].text().startswith("19.8"), f"{name}: TREL best {best}")
        li = root.find("li", id="best-KTI1")
        check(li and li[0].text() == "Наибольший KTI1 = 0.8123 (95%: 0.8023 … 0.8223) при периодичности 0.300 "
              "(точка 3 из 6).", f"{name}: best KTI1 {li and li[0].text()!r}")
        check(root.find("li", id="maybe-KTI1") and "точки 3–4 (0.300 … 0.400)" in root.find("li", id="maybe-KTI1")[0].text(),
              f"{name}: maybe KTI1")
        check(not root.find("li", id="grid-end-KTI1"), f"{name}: no grid end")
        # The trade-off: TREL 20.1 at the best KTI1 point, 0.26 ± 0.5 above
        # the lowest (19.84); KTI1 0.8051 at the best TREL point, 0.0072 ± 0.5
        # below the highest (0.8123).
        li = root.find("li", id="tradeoff-KTI1")
        check(li and li[0].text() == "При периодичности 0.300 (наибольший KTI1) TREL = 20.1, на 0.3 (95%: -0.2 .. 0.8) "
              "больше наименьшего.", f"{name}: trade-off at the best KTI1 {li and li[0].text()!r}")
        li = root.find("li", id="tradeoff-TREL")
        check(li and li[0].text() == "При периодичности 0.400 (наименьший TREL) KTI1 = 0.8051, на 0.0072 "
              "(95%: -0.4928 .. 0.5072) меньше наибольшего.", f"{name}: trade-off at the best TREL {li and li[0].text()!r}")
        li = root.find("li", id="pareto")
        check(li and li[0].text() == "Компромиссные точки (никакая другая не лучше явно и по KTI1, и по TREL; 95%): "
              "периодичности 0.100 .. 0.600 (точки 1-6 из 6).", f"{name}: trade-off set {li and li[0].text()!r}")
        check(root.find("li", id="missing") and "точка 2 (периодичность 0.200): MA" in root.find("li", id="missing")[0].text(),
              f"{name}: missing")
        plots = root.find("section", id="plots")
        check(plots and len([n for n in plots[0].iter() if n.tag == "svg"]) == 1, f"{name}: one inline svg")
        svg_panels = [n.attrs.get("id") for n in root.iter() if (n.attrs.get("id") or "").startswith("panel-")]
        check(svg_panels == ["panel-" + p for p in kPanels], f"{name}: inline panels {svg_panels}")
        made = root.find("p", id="made")
        check(made and "1 мая 2024" in made[0].text() and "версия" in made[0].text(), f"{name}: date and version")
        check(root.find("pre")[0].text() == "cbmsim-batch --seed 42 --report r.html plain.study", f"{name}: command")
    if name == "vary":
        # The heatmaps and the panels, a figure each, in that order.
        plots = root.find("section", id="plots")
        figures = [n.attrs.get("id") for n in plots[0].iter() if n.tag == "figure"] if plots else []
        check(figures == ["heatmaps", "panels"], f"{name}: figures {figures}")
        check(plots and len([n for n in plots[0].iter() if n.tag == "svg"]) == 2, f"{name}: two inline svg")
        rows = study_rows(root)
        by = {r[0]: r for r in rows}
        check(by.get("AP", [""] * 3)[2] == "от 0.8 до 0.9, значений: 3", f"{name}: AP row {by.get('AP')}")
        check("MM" not in by, f"{name}: MM not given")
        for s in (1, 2, 3):
            check(len(body_rows(points_table(root, f"results-{s}"))) == 5, f"{name}: slice {s}")
        li = root.find("li", id="best-TREL")
        check(li and li[0].text().endswith("(точка 4 из 5), AP = 0.9."), f"{name}: best TREL {li and li[0].text()!r}")
        rows = [cell_texts(r) for t in root.find("table", id="by-value") for b in t.find("tbody") for r in b.find("tr")]
        check([r[0] for r in rows] == ["0.8", "0.85", "0.9"] and rows[1][1] == "0.200", f"{name}: by value {rows}")
        # The trade-off of each value of AP: at AP = 0.85 both best points are point 2 (0.200) and point 3 (0.300).
        items = [n.attrs.get("id") for n in root.find("li") if "tradeoff" in n.classes()]
        check(items == [f"tradeoff-{c}-{s}" for s in (1, 2, 3) for c in ("KTI1", "TREL")], f"{name}: trade-off {items}")
        li = root.find("li", id="tradeoff-KTI1-2")
        check(li and li[0].text().startswith("AP = 0.85: при периодичности 0.200 (наибольший KTI1) TREL = 23.0, на 1.3 "),
              f"{name}: trade-off at AP = 0.85 {li and li[0].text()!r}")
    if name == "tradeoff":
        li = root.find("li", id="pareto")
        check(li and li[0].text() == "Компромиссные точки (никакая другая не лучше явно и по KTI1, и по TREL; 95%): "
              "периодичности 0.300 .. 0.500 (2400 .. 4000 ч; точки 3-5 из 5).",
              f"{name}: trade-off set {li and li[0].text()!r}")
        # TREL 23.0 at the best KTI1 point, 1.0 ± 0.196 above the lowest (22.0).
        li = root.find("li", id="tradeoff-KTI1")
        check(li and li[0].text() == "При периодичности 0.300 (2400 ч; наибольший KTI1) TREL = 23.0, на 1.0 (95%: "
              "0.8 .. 1.2) больше наименьшего.", f"{name}: trade-off {li and li[0].text()!r}")
        li = root.find("li", id="best-KTI1")
        check(li and li[0].text() == "Наибольший KTI1 = 0.8300 (95%: 0.8200 … 0.8400) при периодичности 0.300 (2400 ч; "
              "точка 3 из 5).", f"{name}: best KTI1 {li and li[0].text()!r}")
        mean_life = root.find("tr", id="mean-life")
        check(mean_life and cell_texts(mean_life[0]) == ["средний ресурс изделия", "8000 ч"], f"{name}: mean life")
        # The times in hours: TBB 0.5 + 0.01 k, TOT 0.9 + 0.01 k, TRE 0.05 k, CIKL 1 + 0.02 k of 8000 hours,
        # each value then its interval; the pages' four decimals of a mean life are one of 8000 hours.
        hours = points_table(root, "hours-1")
        rows = [[c.text() for c in r] for r in body_rows(hours)]
        check(rows[0] == ["1", "0.100", "800", "4080.04000.0…4160.0", "7280.07120.0…7440.0", "400.0320.0…480.0",
                          "8160.08080.0…8240.0"]
              if rows else False, f"{name}: hours of point 1 {rows[:1]}")
        check(len(rows) == 5 and rows[4][2] == "4000", f"{name}: hours of point 5")
        svgs = [n for n in root.iter() if n.tag == "svg"]
        check(len(svgs) == 1 and any(n.attrs.get("id") == "tradeoff" for n in svgs[0].iter()),
              f"{name}: the trade-off panel in the report")
    if name == "edge":
        # Interrupted: the command that gives these figures is the plain run of the 300 done.
        check(root.find("pre")[0].text() == "cbmsim-batch --replications 300 '<script>alert(1)</script> & \"x\".study'",
              f"{name}: command {root.find('pre')[0].text()!r}")
        rows = study_rows(root)
        by = {r[0]: r for r in rows}
        check([r[0] for r in rows] == ["VV", "NN", "DS", "NK", "ZZZZ", "LOMA", "AP", "TKON", "TMN", "TVOS", "TRKON",
                                       "TRTO", "TRREM", "AP1", "UM", "ZAW"], f"{name}: entries {[r[0] for r in rows]}")
        check(by.get("VV", [""] * 3)[2] == "3- с введением дополнительной категории ТС с целью последующего изменения "
              "периодичности контроля ТС", f"{name}: VV {by.get('VV')}")
        check(by.get("ZZZZ", [""] * 3)[2] == "3-Вейбулла", f"{name}: ZZZZ")
        check(by.get("UM", [""] * 3)[1] == "кратность уменьшения периодичности контроля при уд.состоянии", f"{name}: UM")
        check(cell_texts(root.find("tr", id="seed")[0])[1] == "18446744073709551615", f"{name}: seed")
        check(root.find("li", id="interrupted") and root.find("li", id="precision-result"), f"{name}: interrupt, precision")
        check(root.find("li", id="grid-end-KTI1"), f"{name}: grid end warning")
        check(root.find("tr", id="precision"), f"{name}: precision target")

for name in ("plain", "vary", "dense", "edge", "tradeoff"):
    path = os.path.join(out, name + ".html")
    tree = parse_html(path, name + ".html")
    root = tree.root
    check(tree.decl and tree.decl.lower() == "doctype html", f"{name}.html: doctype {tree.decl}")
    htmls = root.find("html")
    check(htmls and htmls[0].attrs.get("lang") == "ru", f"{name}.html: lang")
    check(any(m.attrs.get("charset", "").lower() == "utf-8" for m in root.find("meta")), f"{name}.html: charset")
    check(root.find("style") and "@media print" in root.find("style")[0].text(), f"{name}.html: print style")
    # What was found first, then the pictures, then what it was found from and every figure.
    sections = [n.attrs.get("id") for n in root.find("section")]
    # The times in hours come after the points, where the run gave the item's mean life.
    expected_sections = ["conclusions", "plots", "study", "points"] + (["hours"] if "hours" in sections else []) + ["method"]
    check(sections == expected_sections, f"{name}.html: sections {sections}")
    self_contained_html(root, name + ".html")
    check_report(root, name)

# What Chromium built from the page: the study and the tables are in its DOM.
if chromium:
    for name in ("plain", "vary", "edge"):
        dom = parse_html(os.path.join(out, name + ".dom.html"), name + ".dom.html").root
        check(not any(n.tag == "script" for n in dom.iter()), f"{name}: chromium DOM has a script")
        file_rows = study_rows(parse_html(os.path.join(out, name + ".html"), name + ".html").root)
        check(len(file_rows) >= 13 and study_rows(dom) == file_rows, f"{name}: chromium DOM shows the study")
        check_report(dom, name)
else:
    skipped.append("chromium")

# ---- the report printed -------------------------------------------------

kCodes = ["HT", "KO", "MA", "RE", "TBB", "TBE", "TOT", "TRE", "GOT", "KTI", "KTI1", "CIKL",
          "TRSKON", "TRSTO", "TRSREM", "TRSUM", "TREL"]
# Each point's KTI1 as the report writes it (four decimals: every interval here
# is within the fourth), from the fixtures' definitions.
kKTI1 = {
    "plain": ["0.7012", "0.7805", "0.8123", "0.8051", "0.7644", "0.7011"],
    "vary": ["0.7401", "0.7702", "0.7653", "0.7404", "0.7105", "0.7611", "0.8002", "0.7954", "0.7703", "0.7302",
             "0.7522", "0.7811", "0.7905", "0.7756", "0.7457"],
    "dense": [f"{0.8 - 0.4 * (0.05 + 0.01 * i - 0.4) ** 2:.4f}" for i in range(100)],
    "edge": ["0.7100", "0.7500", "0.7900"],
}
kTables = {"plain": 1, "vary": 3, "dense": 1, "edge": 1}  # tables of each kind

def pdf_pages(path):
    """The pages of a PDF as pdftotext lays them out: (width, height, words), each word (text, x0, y0, x1, y1)."""
    text = subprocess.run(["pdftotext", "-bbox", path, "-"], capture_output=True, text=True, check=True).stdout
    pages = []
    for m in re.finditer(r'<page width="([\d.]+)" height="([\d.]+)">(.*?)</page>', text, re.S):
        words = [(html.unescape(w[4]), float(w[0]), float(w[1]), float(w[2]), float(w[3])) for w in
                 re.findall(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(.*?)</word>',
                            m.group(3))]
        pages.append((float(m.group(1)), float(m.group(2)), words))
    return pages

if chromium and shutil.which("pdftotext"):
    for name in ("plain", "vary", "dense", "edge"):
        pages = pdf_pages(os.path.join(out, name + ".pdf"))
        check(len(pages) >= 1, f"{name}.pdf: pages")
        words = [w[0] for p in pages for w in p[2]]
        # Every column of both tables of points reaches the paper, and every point's KTI1.
        for code in kCodes:
            check(words.count(code) >= kTables[name], f"{name}.pdf: column {code} {words.count(code)} times")
        for value in kKTI1[name]:
            check(value in words, f"{name}.pdf: KTI1 {value} not printed")
        for n, (width, height, page) in enumerate(pages, 1):
            # Nothing beyond the paper's edges.
            outside = [w for w in page if w[1] < 0 or w[3] > width + 0.5]
            check(not outside, f"{name}.pdf page {n}: beyond the edge {outside[:3]}")
            # No page but the last is left nearly empty: its text reaches down at least half of it.
            lowest = max((w[4] for w in page), default=0)
            check(n == len(pages) or lowest >= 0.5 * height,
                  f"{name}.pdf page {n} of {len(pages)}: filled to {lowest / height:.0%}")
else:
    skipped.append("printed report (chromium or pdftotext)")

# ---- workbook ------------------------------------------------------------

try:
    import openpyxl
except ImportError:
    openpyxl = None
if openpyxl is None:
    skipped.append("openpyxl")
elif not os.path.exists(os.path.join(out, "plain.xlsx")):
    skipped.append("workbook (built without libxlsxwriter)")
else:
    csv_names = ["KO", "MA", "RE", "KTI1", "TOT", "TBE", "TREL", "CIKL", "KTI", "TBB", "TRE", "GOT", "TRSUM",
                 "TRSKON", "TRSTO", "TRSREM"]
    decimals = {"KO": 2, "MA": 4, "RE": 4, "KTI1": 4, "TOT": 4, "TBE": 4, "TREL": 1, "CIKL": 4, "KTI": 4, "TBB": 4,
                "TRE": 4, "GOT": 4, "TRSUM": 1, "TRSKON": 1, "TRSTO": 1, "TRSREM": 1, "HT": 3}
    for name in ("plain", "vary", "edge"):
        path = os.path.join(out, name + ".xlsx")
        with open(os.path.join(out, name + ".values.json"), encoding="utf-8") as f:
            values = json.load(f)
        book = openpyxl.load_workbook(path)
        check(book.sheetnames == ["Исследование", "Показатели", "График"], f"{name}.xlsx: sheets {book.sheetnames}")
        sheet = book["Показатели"]
        header = [c.value for c in sheet[1]]
        lead = ["AP"] if values["vary"] else []
        expected = lead + ["point", "HT"] + csv_names + [n + s for n in csv_names for s in ("_lo", "_hi")] + \
            ["seed", "replications"]
        check(header[:len(expected)] == expected, f"{name}.xlsx: header {header}")
        check(sheet.freeze_panes == ("D2" if values["vary"] else "C2"), f"{name}.xlsx: frozen {sheet.freeze_panes}")
        col = {h: i for i, h in enumerate(header)}
        row = 2
        for s, sl in enumerate(values["slices"]):
            for p in sl["points"]:
                cells = [c for c in sheet[row]]
                def same(h, v):
                    c = cells[col[h]]
                    if v is None:
                        check(c.value is None, f"{name}.xlsx row {row} {h}: {c.value!r} where not estimated")
                    else:
                        # The library writes 16 significant digits, where the csv writes
                        # the shortest text that reads back to the same double (up to 17).
                        check(isinstance(c.value, (int, float)) and not isinstance(c.value, bool) and
                              math.isclose(c.value, v, rel_tol=1e-15, abs_tol=1e-300),
                              f"{name}.xlsx row {row} {h}: {c.value!r} != {v!r}")
                same("point", p["point"])
                same("HT", p["value"]["HT"])
                if values["vary"]:
                    same("AP", sl["value"])
                for n in csv_names:
                    same(n, p["value"][n])
                    same(n + "_lo", p["lo"][n])
                    same(n + "_hi", p["hi"][n])
                    if p["value"][n] is not None:
                        # The decimals of the other outputs: at least the pages', enough
                        # for the two bounds to differ where they differ, at most nine.
                        fmt = cells[col[n]].number_format
                        shown = len(fmt) - 2 if fmt.startswith("0.") else 0
                        check(fmt == "0" * (shown == 0) + ("0." + "0" * shown if shown else ""),
                              f"{name}.xlsx {n}: format {fmt}")
                        check(decimals[n] <= shown <= 9, f"{name}.xlsx {n}: format {fmt}")
                        lo, hi = p["lo"][n], p["hi"][n]
                        if lo is not None and hi is not None and lo < hi:
                            check(f"{lo:.{shown}f}" != f"{hi:.{shown}f}", f"{name}.xlsx {n}: {fmt} for {lo} .. {hi}")
                same("replications", values["replications"])
                if int(values["seed"]) < 2 ** 53:
                    same("seed", int(values["seed"]))
                else:
                    check(cells[col["seed"]].value == values["seed"], f"{name}.xlsx: seed as digits")
                row += 1
        check(sheet.max_row == row - 1, f"{name}.xlsx: {sheet.max_row} rows")
        study = book["Исследование"]
        facts = {r[0].value: r for r in study.iter_rows() if r[0].value}
        check("зерно" in facts and "версия программы" in facts and "командная строка" in facts,
              f"{name}.xlsx: study facts {list(facts)}")
        check("NN" in facts and facts["NN"][1].value == "минимальная относительная периодичность контроля ТС,tкон/tср",
              f"{name}.xlsx: NN question")
        # The chart: a native chart on the chart sheet, drawing KTI1 and TREL from the points sheet.
        with zipfile.ZipFile(path) as z:
            charts = sorted(n for n in z.namelist() if n.startswith("xl/charts/chart"))
            xml = "".join(z.read(n).decode("utf-8") for n in charts)
        check(len(charts) == 2, f"{name}.xlsx: charts {charts}")
        check("Показатели" in xml and "KTI1" in xml and "TREL" in xml and "scatterChart" in xml, f"{name}.xlsx: chart data")
        check(len(book["График"]._charts) == 2, f"{name}.xlsx: charts on the chart sheet")
    # With the item's mean life (tradeoff_fixture: 8000 hours) the periodicity in hours follows HT.
    book = openpyxl.load_workbook(os.path.join(out, "tradeoff.xlsx"))
    sheet = book["Показатели"]
    header = [c.value for c in sheet[1]]
    check(header[:4] == ["point", "HT", "HT_hours", "KO"], f"tradeoff.xlsx: header {header[:4]}")
    hours = [sheet.cell(row=r, column=3).value for r in range(2, 7)]
    check(hours == [800, 1600, 2400, 3200, 4000], f"tradeoff.xlsx: hours {hours}")
    check(sheet.cell(row=2, column=3).number_format == "0", f"tradeoff.xlsx: hours format")
    facts = {r[0].value: r for r in book["Исследование"].iter_rows() if r[0].value}
    check("средний ресурс изделия, ч" in facts and facts["средний ресурс изделия, ч"][2].value == 8000,
          "tradeoff.xlsx: mean life")
    plain = openpyxl.load_workbook(os.path.join(out, "plain.xlsx"))["Показатели"]
    check(plain["F4"].value == 0.8123 and plain["I5"].value == 19.84, f"plain.xlsx: KTI1, TREL {plain['F4'].value} {plain['I5'].value}")

for f in failures:
    print("FAIL:", f)
if skipped:
    print("skipped:", ", ".join(skipped))
if failures:
    sys.exit(1)
print("plot, report and workbook: all checks passed")
