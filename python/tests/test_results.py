"""The module's results are the command line's, bit for bit."""

import json
import re
from pathlib import Path

import pandas
import pytest

import cbmsim
from commandline import command, command_csv, example

EXAMPLE_STUDIES = ["variant1-normal", "variant3-weibull", "variant4-lognormal"]


def assert_same_frame(frame, expected):
    pandas.testing.assert_frame_equal(frame, expected, check_exact=True)


@pytest.mark.parametrize("threads", [1, 3])
@pytest.mark.parametrize("name", EXAMPLE_STUDIES)
def test_an_example_study_gives_the_command_lines_csv(name, threads):
    result = cbmsim.run(example(name), seed=42, threads=threads)
    assert_same_frame(result.to_pandas(), command_csv("--seed", "42", example(name)))


@pytest.mark.parametrize(
    "options, args",
    [
        (
            dict(seed=7, replications=3000, vary=("AP", 0.6, 0.9, 4)),
            ["--seed", "7", "--replications", "3000", "--vary", "AP=0.6:0.9:4"],
        ),
        (
            dict(seed=9, points=11, vary="NK=0.1:0.4:3", threads=2),
            ["--seed", "9", "--points", "11", "--vary", "NK=0.1:0.4:3"],
        ),
        (dict(seed=5, precision=0.004, threads=4), ["--seed", "5", "--precision", "0.004"]),
        (
            dict(seed=2**64 - 1, replications=5000, points=3),
            ["--seed", str(2**64 - 1), "--replications", "5000", "--points", "3"],
        ),
    ],
    ids=["vary", "vary-text", "precision", "largest-seed"],
)
def test_options_give_the_command_lines_csv(options, args):
    result = cbmsim.run(example("variant1-normal"), **options)
    expected = command_csv(*args, example("variant1-normal"))
    assert_same_frame(result.to_pandas(), expected)
    assert (result.seed, result.replications, result.interrupted) == (
        int(expected["seed"][0]),
        int(expected["replications"][0]),
        False,
    )


def test_the_frame_has_the_csvs_columns_and_nan_where_it_is_empty():
    frame = cbmsim.run(example("variant1-normal"), seed=3, vary=("AP", 0.6, 0.9, 4)).to_pandas()
    done = command("--format", "csv", "--seed", "3", "--vary", "AP=0.6:0.9:4", example("variant1-normal"))
    rows = [line.split(",") for line in done.stdout.decode().splitlines()]
    assert list(frame.columns) == rows[0]
    empty = [[field == "" for field in row] for row in rows[1:]]
    assert frame.isna().values.tolist() == empty
    assert any(map(any, empty)), "no figure is left empty: the case is not tested"


def study_forms():
    path = example("variant3-weibull")
    text = Path(path).read_text()
    return {
        "path": path,
        "pathlib": Path(path),
        "text": text,
        "dict": cbmsim.read_study(path),
        "dict-of-text": {"VV": "3", **{k: v for k, v in cbmsim.read_study(text).items() if k != "VV"}},
    }


@pytest.mark.parametrize("form", list(study_forms()))
def test_a_study_reads_the_same_as_a_path_text_or_dict(form):
    result = cbmsim.run(study_forms()[form], seed=11, replications=2000)
    expected = command_csv("--seed", "11", "--replications", "2000", example("variant3-weibull"))
    assert_same_frame(result.to_pandas(), expected)


def test_read_study_gives_the_files_entries_that_the_study_uses():
    # The file's own lines, read here without the module: NAME = value.
    lines = Path(example("variant3-weibull")).read_text().splitlines()
    entries = [line.split("#")[0].split("=") for line in lines if "=" in line.split("#")[0]]
    typed = {name.strip(): float(value) for name, value in entries}
    study = cbmsim.read_study(example("variant3-weibull"))
    assert list(study) == list(typed)
    assert study == typed
    assert [type(study[name]) for name in ("VV", "MM", "ZZZZ", "UM", "AP")] == [int, int, int, int, float]
    # LOMA under another law is checked and left out; MM may be left out.
    normal = dict(study, ZZZZ=1)
    del normal["MM"]
    assert "LOMA" not in cbmsim.read_study(normal) and "MM" not in cbmsim.read_study(normal)


@pytest.mark.parametrize("vary", [None, ("AP", 0.8, 0.9, 3)], ids=["grid", "vary"])
def test_json_best_and_maybe_best_are_the_command_lines(vary):
    options = dict(seed=4, replications=4000)
    args = ["--seed", "4", "--replications", "4000"]
    if vary:
        options["vary"] = vary
        args += ["--vary", "AP=0.8:0.9:3"]
    result = cbmsim.run(example("variant4-lognormal"), **options)
    text = command("--format", "json", *args, example("variant4-lognormal")).stdout.decode()
    assert result.to_json() == text
    document = json.loads(text)
    if vary:
        assert result.best == document["overall"]
        for name in ("KTI1", "TREL"):
            assert result.maybe_best[name] == {s["AP"]: s["best"][name]["maybe_best"] for s in document["slices"]}
    else:
        for name in ("KTI1", "TREL"):
            best = dict(document["best"][name])
            assert result.maybe_best[name] == best.pop("maybe_best")
            assert result.best[name] == best


def without_date_and_command(text):
    """The report without what differs between any two runs: the date and
    the command line that reproduces the run (the module's has no output
    options in it)."""
    text = re.sub(r"\d{4}-\d\d-\d\d \d\d:\d\d", "DATE", text)
    return re.sub(r'<pre class="command"[^>]*>.*?</pre>', "COMMAND", text, flags=re.S)


def test_the_plot_and_the_report_are_the_command_lines_files(tmp_path):
    result = cbmsim.run(example("variant3-weibull"), seed=8, replications=3000, vary=("AP", 0.8, 0.9, 3))
    result.write_plot(tmp_path / "module.svg")
    result.write_report(str(tmp_path / "module.html"))
    args = ["--seed", "8", "--replications", "3000", "--vary", "AP=0.8:0.9:3"]
    outputs = ["--plot", str(tmp_path / "p.svg"), "--report", str(tmp_path / "r.html")]
    done = command(*args, *outputs, example("variant3-weibull"))
    assert done.returncode == 0, done.stderr.decode()
    assert (tmp_path / "module.svg").read_bytes() == (tmp_path / "p.svg").read_bytes()
    module, expected = (without_date_and_command((tmp_path / name).read_text()) for name in ("module.html", "r.html"))
    assert module == expected
    assert sorted(p.name for p in tmp_path.iterdir()) == ["module.html", "module.svg", "p.svg", "r.html"]


def test_the_workbook_is_the_command_lines_or_refused_as_it_is(tmp_path):
    result = cbmsim.run(example("variant1-normal"), seed=8, replications=3000)
    args = ["--seed", "8", "--replications", "3000", "--xlsx", str(tmp_path / "r.xlsx")]
    done = command(*args, example("variant1-normal"))
    if done.returncode != 0:
        # A build without libxlsxwriter: the same refusal, and no file.
        with pytest.raises(OSError) as refused:
            result.write_xlsx(tmp_path / "module.xlsx")
        message = done.stderr.decode().strip().removeprefix("cbmsim-batch: ")
        assert str(refused.value) == message.replace(str(tmp_path / "r.xlsx"), str(tmp_path / "module.xlsx"))
        assert not (tmp_path / "module.xlsx").exists()
        return
    result.write_xlsx(tmp_path / "module.xlsx")
    openpyxl = pytest.importorskip("openpyxl")

    def cells(path):
        book = openpyxl.load_workbook(path)
        rows = {sheet.title: [list(row) for row in sheet.iter_rows(values_only=True)] for sheet in book}
        for table in rows.values():
            for row in table:
                if row and row[0] == "командная строка":
                    row[1:] = ["COMMAND"] * (len(row) - 1)
        return rows

    assert cells(tmp_path / "module.xlsx") == cells(tmp_path / "r.xlsx")
