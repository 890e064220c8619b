#!/usr/bin/env python3
"""A study from Python: KTI1 against the periodicity, then AP varied.

    PYTHONPATH=build/default/python python3 examples/python_study.py [FIGURE.png]

(no PYTHONPATH once the module is installed). Prints the best periodicity
and the points that may be best, and the best AP and periodicity of the
second run; with matplotlib (Debian: python3-matplotlib) it also draws
KTI1 with its 95% band against the periodicity, one curve per AP, into
FIGURE.png (default kti1.png).
"""

import sys
from pathlib import Path

import cbmsim

STUDY = Path(__file__).resolve().parent / "variant1-normal.study"


def main(figure="kti1.png"):
    # One call: the study file, a seed (the same numbers as
    # `cbmsim-batch --seed 42 --replications 20000 --points 11 --format csv`).
    result = cbmsim.run(STUDY, seed=42, replications=20000, points=11)
    frame = result.to_pandas()
    best = result.best["KTI1"]
    print(f"seed {result.seed}, {result.replications} replications per point")
    print(f"highest KTI1 = {best['value']:.6f} (95%: {best['lo']:.6f} .. {best['hi']:.6f}) at HT = {best['HT']:g}")
    print("may be best (KTI1):", ", ".join(f"{frame['HT'][p - 1]:g}" for p in result.maybe_best["KTI1"]))

    # A second entry: the limit of the unsatisfactory state, AP = 0.6 .. 0.9.
    study = cbmsim.read_study(STUDY)
    varied = cbmsim.run(study, seed=42, replications=20000, points=11, vary=("AP", 0.6, 0.9, 4))
    table = varied.to_pandas()
    print(table.pivot(index="HT", columns="AP", values="KTI1").round(4).to_string())
    pair = varied.best["KTI1"]
    print(f"highest KTI1 of the study: {pair['value']:.6f} at AP = {pair['AP']:g}, HT = {pair['HT']:g}")

    try:
        import matplotlib

        matplotlib.use("Agg")  # a file, no window
        import matplotlib.pyplot as plt
    except ImportError:
        print("matplotlib is not installed (Debian: apt-get install python3-matplotlib): no figure drawn")
        return
    fig, (left, right) = plt.subplots(1, 2, figsize=(11, 4.5), sharey=True)
    left.plot(frame["HT"], frame["KTI1"], marker="o", label="KTI1")
    left.fill_between(frame["HT"], frame["KTI1_lo"], frame["KTI1_hi"], alpha=0.3, label="95% band")
    left.plot([best["HT"]], [best["value"]], marker="*", markersize=14, linestyle="", label="highest")
    left.set_title(f"AP = {study['AP']:g}")
    for AP, curve in table.groupby("AP"):
        line = right.plot(curve["HT"], curve["KTI1"], marker="o", label=f"AP = {AP:g}")[0]
        right.fill_between(curve["HT"], curve["KTI1_lo"], curve["KTI1_hi"], color=line.get_color(), alpha=0.2)
    right.set_title("AP varied")
    left.set_ylabel("KTI1")
    for ax in (left, right):
        ax.set_xlabel("relative periodicity of inspection HT")
        ax.legend()
    fig.tight_layout()
    fig.savefig(figure, dpi=120)
    print("figure:", figure)


if __name__ == "__main__":
    main(*sys.argv[1:2])
