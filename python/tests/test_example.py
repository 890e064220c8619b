"""examples/python_study.py runs, and draws its figure when it can."""

import importlib.util
import os
import subprocess
import sys

from commandline import EXAMPLES


def test_the_example_script_runs_and_draws_its_figure_or_says_why_not(tmp_path):
    figure = tmp_path / "kti1.png"
    done = subprocess.run(
        [sys.executable, str(EXAMPLES / "python_study.py"), str(figure)],
        capture_output=True,
        text=True,
        timeout=120,
        env={**os.environ, "MPLCONFIGDIR": str(tmp_path)},
    )
    assert done.returncode == 0, done.stderr
    assert "highest KTI1 of the study" in done.stdout
    if importlib.util.find_spec("matplotlib") is None:
        assert "matplotlib is not installed" in done.stdout
        assert not figure.exists()
    else:
        assert figure.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
