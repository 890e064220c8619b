"""Fixtures shared by the module's tests."""

import time

import pytest

from commandline import os_threads


@pytest.fixture
def no_thread_left():
    """Fails a test that leaves a thread behind in this process. A thread
    just joined may still be listed for a moment while the kernel reaps it:
    the count is given a second to come down."""
    before = os_threads()
    yield
    deadline = time.monotonic() + 1
    while os_threads() > before and time.monotonic() < deadline:
        time.sleep(0.01)
    assert os_threads() <= before
