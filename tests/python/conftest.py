"""Process-wide set-up of the Python tests.

The plug-in reads the renderer's block-name prefix once, from ZELK_IPC_PREFIX, so the prefix
is set here, before any test can reach the link: one prefix per test process keeps parallel
test runs (and the C++ tests' renderers) apart.
"""
import os

import pytest

os.environ.setdefault("ZELK_IPC_PREFIX", "zelkpy%d_" % os.getpid())


@pytest.fixture
def link():
    """A live session and the process's renderer stand-in, reset to an open project that
    answers 0 to everything (see renderer_standin.Link)."""
    import zelkplugin
    from renderer_standin import Link, shared_standin

    session = zelkplugin.CreateSession()
    link = Link(zelkplugin, shared_standin(), session)
    link.reset()
    yield link
    zelkplugin.DestroySession(session)
