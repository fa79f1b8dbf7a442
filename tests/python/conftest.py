"""Process-wide set-up of the Python tests and their fixtures.

The plug-in reads the renderer's block-name prefix once, from ZELK_IPC_PREFIX, so the prefix
is set here, before any test can reach the link: one prefix per test process keeps parallel
test runs (and the C++ tests' renderers) apart. Tests that need a private HOME, registry and
renderer of their own use `world`, which runs them in fresh interpreters.
"""
import os
import shutil
import tempfile

import pytest

from renderer_world import World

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


@pytest.fixture
def world(tmp_path, request):
    worlds = []

    def make(*renderer_args, wait_ms=None):
        w = World(tmp_path, renderer_args, wait_ms)
        worlds.append(w)
        return w

    yield make
    for w in worlds:
        w.close()


@pytest.fixture
def shared_folder():
    """A folder every user can enter (pytest's own are private to their owner)."""
    folder = tempfile.mkdtemp(prefix="zelk-in-place-")
    os.chmod(folder, 0o755)
    yield folder
    shutil.rmtree(folder)
