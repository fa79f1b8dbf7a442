"""The `world` fixture: a private HOME, registry and renderer stand-ins per test."""
import pytest

from renderer_world import World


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
