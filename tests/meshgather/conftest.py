import sys
import types

import pytest

# zelk imports the host's module at import time; outside the host a stand-in gives it one.
bpy_stub = types.ModuleType("bpy")
bpy_stub.app = types.SimpleNamespace(version=(3, 4, 1))
sys.modules.setdefault("bpy", bpy_stub)


@pytest.fixture(scope="session")
def zelk():
    import zelk as module
    return module
