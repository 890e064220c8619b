"""What the module refuses, it refuses as the command line does."""

from pathlib import Path

import pytest

import cbmsim
from commandline import command_faults, example, os_threads

VARIANT1 = example("variant1-normal")
VARIANT3 = example("variant3-weibull")


def variant1_with(**entries):
    """Variant 1 as a dict of entries, with these changed."""
    return {**cbmsim.read_study(VARIANT1), **entries}


def text_of(entries):
    """A dict of entries as the study file the module reads it as."""
    return "".join(f"{name} = {value}\n" for name, value in entries.items())


# (the run's arguments, the same run on the command line, the study's text on standard input)
OPTION_FAULTS = [
    (dict(study=VARIANT1, seed=-1), ["--seed", "-1", VARIANT1], None),
    (dict(study=VARIANT1, seed=2**64), ["--seed", str(2**64), VARIANT1], None),
    (dict(study=VARIANT1, replications=0), ["--replications", "0", VARIANT1], None),
    (dict(study=VARIANT1, points=1), ["--points", "1", VARIANT1], None),
    (dict(study=VARIANT1, threads=0), ["--threads", "0", VARIANT1], None),
    (dict(study=VARIANT1, precision=1.5), ["--precision", "1.5", VARIANT1], None),
    (dict(study=VARIANT1, precision=float("nan")), ["--precision", "nan", VARIANT1], None),
    (dict(study=VARIANT1, vary=("XX", 0, 1, 3)), ["--vary", "XX=0:1:3", VARIANT1], None),
    (dict(study=VARIANT1, vary=("AP1", 0.6, 0.9, 4)), ["--vary", "AP1=0.6:0.9:4", VARIANT1], None),
    (dict(study=VARIANT3, vary=("UM", 1.5, 3, 4)), ["--vary", "UM=1.5:3:4", VARIANT3], None),
    (dict(study=VARIANT1, vary="AP=0.6:0.9"), ["--vary", "AP=0.6:0.9", VARIANT1], None),
    (dict(study="/nonexistent/v.study"), ["/nonexistent/v.study"], None),
    (dict(study=Path(VARIANT1).parent), [str(Path(VARIANT1).parent)], None),
    (dict(study=variant1_with(MM=1.5)), ["-"], text_of(variant1_with(MM=1.5))),
    (dict(study=variant1_with(ZAW=1)), ["-"], text_of(variant1_with(ZAW=1))),
    (dict(study={"VV": 1, "XX": 2}), ["-"], "VV = 1\nXX = 2\n"),
    (dict(study="VV = 3\nAP1 = 0.95\n"), ["-"], "VV = 3\nAP1 = 0.95\n"),
    # The second entry missing from the study: its value is judged as the option's.
    (dict(study={k: v for k, v in variant1_with().items() if k != "ZAW"}, vary=("ZAW", 0.5, 1, 3)),
     ["--vary", "ZAW=0.5:1:3", "-"], text_of({k: v for k, v in variant1_with().items() if k != "ZAW"})),
]


@pytest.mark.parametrize("arguments, args, study_text", OPTION_FAULTS)
def test_a_fault_raises_value_error_with_the_command_lines_message(arguments, args, study_text):
    with pytest.raises(ValueError) as raised:
        cbmsim.run(**arguments)
    assert str(raised.value) == command_faults(*args, study_text=study_text)


def test_read_study_says_what_the_study_file_says():
    text = "VV = 5\nMM = 1000\nAP = x\n"
    with pytest.raises(ValueError) as raised:
        cbmsim.read_study(text)
    # MM may be left out of read_study, as with --replications.
    assert str(raised.value) == command_faults("--replications", "10", "-", study_text=text)


@pytest.mark.parametrize(
    "arguments",
    [
        dict(study=42),
        dict(study=VARIANT1, seed="1"),
        dict(study=VARIANT1, seed=True),
        dict(study=VARIANT1, replications=1000.0),
        dict(study=VARIANT1, precision="0.01"),
        dict(study=VARIANT1, vary=("AP", 0.6, 0.9)),
        dict(study=VARIANT1, vary=("AP", 0.6, 0.9, 4.5)),
        dict(study=VARIANT1, progress=5),
        dict(study={1: 2}),
        dict(study={"AP": [0.9]}),
    ],
    ids=repr,
)
def test_an_argument_of_the_wrong_type_raises_type_error(arguments):
    with pytest.raises(TypeError):
        cbmsim.run(**arguments)


@pytest.mark.parametrize("entries", [{"AP\nVV": 1}, {"AP = 0.9 #": 1}, {"AP": "0.9\nVV = 2"}], ids=repr)
def test_an_entry_that_would_read_as_other_lines_is_refused(entries):
    with pytest.raises(ValueError):
        cbmsim.read_study(entries)


def test_a_cycle_without_end_raises_runtime_error_and_leaves_no_thread(no_thread_left):
    with pytest.raises(RuntimeError) as raised:
        cbmsim._run_meeting_endless_cycle(2, VARIANT1, 100000)
    assert str(raised.value) == (
        "расчёт прерван: при периодичности 0.05 цикл не закончился за 10000000 интервалов; "
        "измените NN, DS, NK, ZAW или LOMA, чтобы цикл заканчивался"
    )


@pytest.mark.parametrize(
    "writer, option, path, error",
    [
        ("write_plot", "--plot", "p.png", ValueError),
        ("write_report", "--report", "r.svg", ValueError),
        ("write_plot", "--plot", "/nonexistent/p.svg", OSError),
        ("write_report", "--report", "/nonexistent/r.html", OSError),
        ("write_report", "--report", VARIANT1.replace(".study", ".html/r.html"), OSError),
    ],
)
def test_an_output_is_refused_as_the_command_line_refuses_it(writer, option, path, error):
    result = cbmsim.run(VARIANT1, seed=1, replications=100)
    with pytest.raises(error) as raised:
        getattr(result, writer)(path)
    assert str(raised.value) == command_faults("--seed", "1", "--replications", "100", option, path, VARIANT1)
