"""The run on its threads: Ctrl-C, progress, the GIL, Python threads."""

import _thread
import threading
import time
from concurrent.futures import ThreadPoolExecutor

import pandas
import pytest

import cbmsim
from commandline import command_csv, example

HEAVY = example("heavy")


def test_ctrl_c_stops_a_long_run_and_raises_once_its_threads_have_stopped(no_thread_left):
    timer = threading.Timer(0.3, _thread.interrupt_main)
    started = time.monotonic()
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            cbmsim.run(HEAVY, seed=1, replications=10**9, threads=3)
    finally:
        timer.cancel()
        timer.join()
    # 10**9 replications take hours; stopped at the next block, it is back
    # within a few seconds on a loaded machine.
    assert time.monotonic() - started < 10


class Enough(Exception):
    pass


def test_progress_is_called_on_the_calling_thread_at_most_ten_times_a_second(no_thread_left):
    calls = []

    def progress(done, total):
        calls.append((time.monotonic(), threading.get_ident(), done, total))
        if len(calls) == 6:
            raise Enough  # stops the run, and is raised

    started = time.monotonic()
    with pytest.raises(Enough):
        cbmsim.run(HEAVY, seed=1, replications=10**9, threads=2, progress=progress)
    assert time.monotonic() - started < 10
    times, threads, done, total = zip(*calls)
    assert set(threads) == {threading.get_ident()}
    assert min(b - a for a, b in zip(times, times[1:])) >= 0.099
    assert list(done) == sorted(done) and all(0 < d < t for d, t in zip(done, total))


def test_the_last_progress_call_has_the_final_counts():
    calls = []
    result = cbmsim.run(example("variant1-normal"), seed=1, progress=lambda done, total: calls.append((done, total)))
    done, total = calls[-1]
    # Every cycle of the 6 points, at least once.
    assert done == total >= 6 * result.replications


def test_the_gil_is_released_while_the_engine_runs():
    ticks = 0
    running = True

    def count():
        nonlocal ticks
        while running:
            ticks += 1
            time.sleep(0.001)

    def progress(done, total):
        if time.monotonic() - started > 0.5:
            raise Enough

    counter = threading.Thread(target=count)
    started = time.monotonic()
    counter.start()
    try:
        with pytest.raises(Enough):
            cbmsim.run(HEAVY, seed=1, replications=10**9, threads=1, progress=progress)
    finally:
        running = False
        counter.join()
    # A thread that sleeps a millisecond a turn makes hundreds of turns in
    # half a second when it can take the GIL; none while a run holds it.
    assert ticks > 100


def test_runs_in_a_pool_of_python_threads_give_the_command_lines_numbers(no_thread_left):
    jobs = [(name, seed) for name in ("variant1-normal", "variant3-weibull", "variant4-lognormal") for seed in (1, 2)]
    with ThreadPoolExecutor(4) as pool:
        frames = list(pool.map(lambda job: cbmsim.run(example(job[0]), seed=job[1], threads=2).to_pandas(), jobs))
    for (name, seed), frame in zip(jobs, frames):
        pandas.testing.assert_frame_equal(frame, command_csv("--seed", str(seed), example(name)), check_exact=True)
