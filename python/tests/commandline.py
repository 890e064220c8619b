"""What the tests of the module compare against: the command line itself.

CBMSIM_BATCH names the cbmsim-batch of the same build and CBMSIM_EXAMPLES
the examples/ folder (ctest sets both); the expected values are always its
own output, read back by pandas, never the module's.
"""

import io
import os
import subprocess
from pathlib import Path

import pandas

BATCH = os.environ.get("CBMSIM_BATCH", "cbmsim-batch")
EXAMPLES = Path(os.environ.get("CBMSIM_EXAMPLES", Path(__file__).resolve().parents[2] / "examples"))
PROGRAM_PREFIX = "cbmsim-batch: "


def example(name):
    """The path of examples/NAME.study, as a str."""
    return str(EXAMPLES / f"{name}.study")


def command(*args, study_text=None):
    """cbmsim-batch with these arguments (the study text on standard input)."""
    return subprocess.run(
        [BATCH, "--quiet", *args],
        input=None if study_text is None else study_text.encode(),
        capture_output=True,
        timeout=120,
    )


def command_csv(*args, study_text=None):
    """The command line's csv, read as the contract says."""
    done = command("--format", "csv", *args, study_text=study_text)
    assert done.returncode == 0, done.stderr.decode()
    return pandas.read_csv(io.BytesIO(done.stdout), float_precision="round_trip")


def command_faults(*args, study_text=None):
    """The command line's messages for a run it refuses: its lines on
    standard error without the program's name and the usage line."""
    done = command(*args, study_text=study_text)
    assert done.returncode != 0, "the command line accepted it"
    lines = done.stderr.decode().splitlines()
    lines = [line for line in lines if not line.startswith("использование: ")]
    return "\n".join(line[len(PROGRAM_PREFIX):] if line.startswith(PROGRAM_PREFIX) else line for line in lines)


def os_threads():
    """The threads of this process, as the kernel counts them."""
    return len(os.listdir("/proc/self/task"))
