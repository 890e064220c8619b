"""Condition-based maintenance studies on the engine of cbmsim-batch."""

from os import PathLike
from typing import Any, Callable, Mapping, Optional, Tuple, Union

import pandas

__version__: str

#: A study: the path of a study file, its text (a str with a line break or
#: "="), or its entries by name.
Study = Union[str, PathLike[str], Mapping[str, Union[int, float, str]]]

class Result:
    """The result of run(): every periodicity point, with its 95% intervals
    and its comparison with the best point, as the command line writes it."""

    @property
    def seed(self) -> int:
        """The seed of the run (from the clock when run() was given none)."""
    @property
    def replications(self) -> int:
        """Replications per point, as run."""
    @property
    def interrupted(self) -> bool:
        """Whether the run stopped short of its count. A run stopped by
        Ctrl-C or by its progress callback raises instead, so a Result of
        run() is always whole (False)."""
    @property
    def best(self) -> dict[str, Optional[dict[str, Any]]]:
        """{"KTI1": ..., "TREL": ...}: the highest KTI1 and the lowest TREL
        (point, HT, value, lo, hi, grid_end), or over a second entry the
        best pair of the study (also the entry's value and value_end); None
        where no point has a figure."""
    @property
    def maybe_best(self) -> dict[str, Union[list[int], dict[float, list[int]]]]:
        """{"KTI1": [...], "TREL": [...]}: the points (from 1) that may be
        best; over a second entry, {value: [points]} for each."""
    def to_pandas(self) -> pandas.DataFrame:
        """The csv of `cbmsim-batch --format csv`: the same columns in the
        same order, NaN where the csv is empty."""
    def to_json(self) -> str:
        """The text of `cbmsim-batch --format json`."""
    def write_plot(self, path: Union[str, PathLike[str]]) -> None:
        """Writes the plot (.svg) as `cbmsim-batch --plot` does."""
    def write_report(self, path: Union[str, PathLike[str]]) -> None:
        """Writes the HTML report (.html) as `cbmsim-batch --report` does."""
    def write_xlsx(self, path: Union[str, PathLike[str]]) -> None:
        """Writes the workbook (.xlsx) as `cbmsim-batch --xlsx` does."""

def read_study(study: Study) -> dict[str, Union[int, float]]:
    """The entries of a study that it uses, by name, in the dialog's order
    (int for VV, MM, ZZZZ and UM, float for the others); MM may be left
    out. Raises ValueError with the study file's messages."""

def run(
    study: Study,
    *,
    seed: Optional[int] = None,
    replications: Optional[int] = None,
    points: Optional[int] = None,
    threads: Optional[int] = None,
    vary: Union[Tuple[str, float, float, int], str, None] = None,
    precision: Optional[float] = None,
    progress: Optional[Callable[[int, int], object]] = None,
) -> Result:
    """Runs a study as cbmsim-batch does with the same options. Raises
    ValueError for what the command line refuses, RuntimeError for a cycle
    without end, KeyboardInterrupt on Ctrl-C once the threads have
    stopped."""
