"""Running out of memory inside any function of the module raises MemoryError; it never ends
the host. Each call runs in a child process whose address space may grow by only 1.5 GiB past
what the child holds before the call."""
import os
import subprocess
import sys
import textwrap

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))

# Run in the child before the limit is set: `call` is what must fail for want of memory.
SETUP = """
import sys, types
sys.modules["bpy"] = types.SimpleNamespace(app=types.SimpleNamespace(version=(3, 4, 1)))
import numpy as np
import zelk
from meshkit import GATHERER, HostRecord, random_mesh

def record(tot_tris, tot_materials):
    kept = HostRecord(random_mesh(61, 4, 2), "310")
    kept.record.tot_tris, kept.record.tot_materials = tot_tris, tot_materials
    return kept

def gather(name, kept, materials, counts):
    function = getattr(zelk, GATHERER.get(name, name))
    return lambda: function(kept.address, materials, counts, np.zeros(0, np.float32))
"""

# name -> lines that bind `call`; each needs well over 1.5 GiB, in working arrays of one entry
# per material or in the result.
CALLS = {
    "counts of 2^28 materials": "call = lambda: zelk.get_tri_count_per_material_index(np.zeros(3, np.int32), 2**28)",
    "counts of 2^30 materials": "call = lambda: zelk.get_tri_count_per_material_index(np.zeros(3, np.int32), 2**30)",
    "material indices of 2^30 triangles":
        "kept = record(2**30, 1)\ncall = lambda: zelk.get_material_indices(kept.address)",
    **{f"gatherer {name}, 2^27 materials":
       f"kept = record(0, 2**27)\ncall = gather('{name}', kept, None, np.zeros(2**27, np.int32))"
       for name in ("293", "310", "350", "get_mesh_tri_data_multi_material")},
    "gatherer 310, triangle data of 2^26 triangles":
        "kept = record(2**26, 1)\n"
        "call = gather('310', kept, np.zeros(2**26, np.int32), np.array([2**26], np.int32))",
    "interface gatherer, 2^28 materials":
        "mesh = types.SimpleNamespace(uv_layers=types.SimpleNamespace(active=None))\n"
        "call = lambda: zelk.get_mesh_tri_data_multi_material__360_to_current(\n"
        "    mesh, {'tot_tris': 0, 'tot_materials': 2**28}, [], range(2**28), np.zeros(0, np.float32))",
}

LIMITED_CALL = """
import resource
with open("/proc/self/status") as status:
    held = next(int(line.split()[1]) * 1024 for line in status if line.startswith("VmSize:"))
resource.setrlimit(resource.RLIMIT_AS, (held + 3 * 2**29, resource.getrlimit(resource.RLIMIT_AS)[1]))
try:
    call()
    print("returned")
except MemoryError:
    print("MemoryError")
"""


@pytest.mark.parametrize("name", CALLS)
def test_out_of_memory_raises_memory_error(name):
    env = os.environ.copy()
    env["PYTHONPATH"] = os.pathsep.join(filter(None, [HERE, env.get("PYTHONPATH")]))
    # A sanitizer build reports a failed allocation and ends the process unless told to
    # return null, as the plain allocator does.
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "allocator_may_return_null=1"]))
    script = SETUP + textwrap.dedent(CALLS[name]) + LIMITED_CALL
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, env=env, timeout=120)
    assert result.returncode == 0, f"child ended with {result.returncode}: {result.stderr[-2000:]}"
    assert result.stdout.split() == ["MemoryError"], result.stdout + result.stderr[-2000:]
