"""Gathering a host mesh of about a million triangles into zelk's triangle array, inside the
real host: the raw-memory gatherer beside the numpy route a script would write (foreach_get of
positions, corners, triangles and UVs, then numpy indexing) and beside the gatherer through the
host's Python mesh interface. Normals and material indices are inputs of every route and are
fetched once, outside the timings. Each route allocates its result inside its timing, so both
pay the first touch of fresh memory; the two routes take turns, so that a busy machine weighs on
both alike, and each figure is the median of its rounds.

    blender -b --factory-startup -noaudio --python bench/zelk_gather_bench.py -- build/python_modules [quads per side]

With ZELK_BENCH_SMOKE=1 (as the test command runs it) the default is 30 quads per side, timed
once: the run only shows that the script still works.
"""
import os
import sys
import time

args = sys.argv[sys.argv.index("--") + 1:]
sys.path.insert(0, args[0])
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "meshgather", "host"))

import bpy  # noqa: E402
import numpy as np  # noqa: E402
import zelk  # noqa: E402

import hostkit  # noqa: E402
from meshkit import reference_tri_data, same_bits  # noqa: E402

SMOKE = os.environ.get("ZELK_BENCH_SMOKE", "0") not in ("", "0")
# 708^2 quads = 1.0 million triangles
QUADS_PER_SIDE = int(args[1]) if len(args) > 1 else 30 if SMOKE else 708
MATERIALS = 8
REPEATS = 1 if SMOKE else 7


def timed(work):
    start = time.perf_counter()
    result = work()
    return time.perf_counter() - start, result


def median(values):
    return sorted(values)[len(values) // 2]


def best_of(repeats, work):
    times = []
    for _ in range(repeats):
        seconds, result = timed(work)
        times.append(seconds)
    return min(times), result


def per_million(seconds, triangles):
    return seconds * 1e6 / triangles * 1e3  # ms per million triangles


def inputs(mesh):
    arrays = hostkit.host_arrays(mesh)
    counts = zelk.get_tri_count_per_material_index(arrays["material_indices"], MATERIALS)
    return arrays["material_indices"], counts, arrays["normals"].ravel()


def raw_route(mesh, indices, counts, normals):
    record = hostkit.host_record(mesh)
    return zelk.get_mesh_tri_data_multi_material(hostkit.address(record), indices, counts, normals)


def numpy_route(mesh, indices, normals):
    V, C, T = len(mesh.vertices), len(mesh.loops), len(mesh.loop_triangles)
    co = np.empty(3 * V, np.float32)
    mesh.vertices.foreach_get("co", co)
    corner_vertex = np.empty(C, np.int32)
    mesh.loops.foreach_get("vertex_index", corner_vertex)
    tris = np.empty(3 * T, np.int32)
    mesh.loop_triangles.foreach_get("loops", tris)
    uv = np.empty(2 * C, np.float32)
    mesh.uv_layers.active.data.foreach_get("uv", uv)
    return reference_tri_data(co.reshape(-1, 3), corner_vertex, tris.reshape(-1, 3), uv.reshape(-1, 2),
                              normals.reshape(-1, 3), indices, MATERIALS)


def first_touch(triangles):
    """A fresh result-sized array from numpy's allocator, written once: what each route pays
    for fresh memory."""
    data = np.empty(24 * triangles, np.float32)
    data.fill(0)
    return data


def measure(mesh):
    mesh.calc_loop_triangles()
    indices, counts, normals = inputs(mesh)
    # One untimed round each: the first use of fresh memory in a process costs extra in some
    # virtual machines, and it should weigh on neither route.
    raw_route(mesh, indices, counts, normals)
    numpy_route(mesh, indices, normals)
    raw_times, numpy_times = [], []
    for _ in range(REPEATS):
        seconds, raw = timed(lambda: raw_route(mesh, indices, counts, normals))
        raw_times.append(seconds)
        seconds, reference = timed(lambda: numpy_route(mesh, indices, normals))
        numpy_times.append(seconds)
        assert same_bits(raw, reference), "the routes disagree"
    return len(mesh.loop_triangles), median(raw_times), median(numpy_times)


def main():
    rng = np.random.default_rng(3)
    print(f"zelk gather bench: host {zelk.b3d_version}, {MATERIALS} materials, median of {REPEATS} rounds, "
          "milliseconds per million triangles")
    raw_per_million = {}
    for label, banded in (("materials in bands of rows", True), ("random material per quad", False)):
        mesh = hostkit.grid_mesh("bench", QUADS_PER_SIDE, rng, materials=MATERIALS, banded=banded)
        triangles, raw_time, numpy_time = measure(mesh)
        touch_time = median([timed(lambda: first_touch(triangles))[0] for _ in range(REPEATS)])
        raw_ms, numpy_ms = per_million(raw_time, triangles), per_million(numpy_time, triangles)
        touch_ms = per_million(touch_time, triangles)
        print(f"  {triangles} triangles, {label}:")
        print(f"    raw gatherer (get_mesh_tri_data_multi_material) {raw_ms:8.1f}")
        print(f"    numpy route (foreach_get + numpy indexing)      {numpy_ms:8.1f}   "
              f"ratio numpy / raw {numpy_ms / raw_ms:5.1f}x")
        print(f"    (both include a fresh result's first touch      {touch_ms:8.1f})")
        raw_per_million[banded] = raw_ms
        bpy.data.meshes.remove(mesh)

    # The interface gatherer makes several Python calls per value: time it on a smaller mesh.
    small = hostkit.grid_mesh("bench_small", max(1, QUADS_PER_SIDE // 10), rng, materials=MATERIALS, banded=True)
    small.calc_loop_triangles()
    indices, counts, normals = inputs(small)
    triangles = len(small.loop_triangles)
    interface_time, interface = best_of(1, lambda: zelk.get_mesh_tri_data_multi_material__360_to_current(
        small, {"tot_tris": triangles, "tot_materials": MATERIALS}, indices, counts, normals))
    assert same_bits(raw_route(small, indices, counts, normals), interface), "the gatherers disagree"
    interface_ms = per_million(interface_time, triangles)
    print(f"  {triangles} triangles in bands, interface gatherer (__360_to_current) {interface_ms:8.1f}   "
          f"ratio interface / raw (per million, bands) {interface_ms / raw_per_million[True]:5.0f}x")


main()
