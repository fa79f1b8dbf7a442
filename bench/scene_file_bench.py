"""Host geometry in, scene file out, per million triangles.

1. BlenderAddNode as a host pays it: each call in a fresh session on a cold heap (one that holds
   no free memory, so the node's arrays arrive as fresh pages), the median of several calls with
   its minor page faults, beside one warm copy of the bytes the node keeps.
2. BlenderAddNode on a host mesh's arrays, beside what a script does without it: regroup the
   triangles per material with numpy, then MaxAddTriangles with Python lists per material.
   Both routes must produce the same scene file; the script checks that.
3. Writing that scene as a .zelkmesh file (ZelkSaveRawToFile), beside writing the same number
   of bytes with one write() into the same folder.

    /usr/bin/python3 bench/scene_file_bench.py build/python_modules [triangles] [folder]

With ZELK_BENCH_SMOKE=1 (as the test command runs it) the default is 10 000 triangles, timed
once: the run only shows that the script still works.
"""
import ctypes
import os
import resource
import shutil
import sys
import tempfile
import time

sys.path.insert(0, sys.argv[1] if len(sys.argv) > 1 else "build/python_modules")

import numpy as np  # noqa: E402
import zelkplugin as z  # noqa: E402

SMOKE = os.environ.get("ZELK_BENCH_SMOKE", "0") not in ("", "0")
TRIANGLES = int(sys.argv[2]) if len(sys.argv) > 2 else 10_000 if SMOKE else 1_000_000
FOLDER = sys.argv[3] if len(sys.argv) > 3 else None
MATERIALS = 8
REPEATS = 1 if SMOKE else 5
ROUNDS = 1 if SMOKE else 9
# What one node keeps per triangle: 9 positions, 9 normals and 6 uvs as float32, 3 int32 indices.
KEPT_PER_TRIANGLE = (9 + 9 + 6 + 3) * 4
IDENTITY = [1.0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]
NAMES = [f"mat{m}" for m in range(MATERIALS)]
SCALE = 0.01


def host_mesh(triangles, seed=7):
    """A grid of quads as a host's mesh interface lays it out: four corners per quad, two
    triangles per quad over consecutive corners, one random material per quad."""
    rng = np.random.default_rng(seed)
    side = int(np.sqrt(triangles / 2))
    quads = triangles // 2
    rows = np.arange(quads) // side
    cols = np.arange(quads) % side
    v0 = rows * (side + 1) + cols
    loops = np.stack([v0, v0 + 1, v0 + side + 2, v0 + side + 1], axis=1).reshape(-1)
    first = 4 * np.arange(quads)
    tris = np.stack([first, first + 1, first + 2, first, first + 2, first + 3], axis=1)
    vertices = (side + 1) * (quads // side + 2)
    materials = rng.integers(0, MATERIALS, quads, dtype=np.int32)
    return dict(
        tottrisize=tris.reshape(-1).astype(np.int32),
        loops=loops.astype(np.int32),
        vertex_indexes=rng.standard_normal(3 * vertices, dtype=np.float32),
        split_coords=rng.standard_normal(3 * loops.size, dtype=np.float32),
        split_normals=rng.random(2 * loops.size, dtype=np.float32),
        split_uvs=np.arange(2 * quads, dtype=np.int32),
        material_indices=np.repeat(materials, 2),
    )


def blender_route(session, mesh):
    z.BlenderAddNode(session, "bench", "/bench", IDENTITY, NAMES, mesh["tottrisize"], mesh["loops"],
                     mesh["vertex_indexes"], mesh["split_coords"], mesh["split_normals"],
                     mesh["split_uvs"], mesh["material_indices"], SCALE, True)


def list_route(session, mesh):
    """The same node without BlenderAddNode: numpy regrouping, then lists per material."""
    material = mesh["material_indices"][mesh["split_uvs"]]
    material = np.where((material < 0) | (material >= MATERIALS), 0, material)
    corners_of = mesh["tottrisize"].reshape(-1, 3)
    positions = mesh["vertex_indexes"].reshape(-1, 3)[:, [1, 0, 2]] * np.float32(SCALE)
    normals = mesh["split_coords"].reshape(-1, 3)[:, [1, 0, 2]]
    uvs = mesh["split_normals"].reshape(-1, 2).copy()
    uvs[:, 1] = np.float32(1) - uvs[:, 1]
    z.ZelkBeginNodeHint(session, "bench", IDENTITY, len(material), "/bench", True)
    for m, name in enumerate(NAMES):
        corners = corners_of[material == m].reshape(-1)
        if corners.size == 0:
            continue
        z.MaxAddTriangles(session, name, corners.size // 3,
                          positions[mesh["loops"][corners]].reshape(-1).tolist(),
                          normals[corners].reshape(-1).tolist(), uvs[corners].reshape(-1).tolist(),
                          z.XYZ)
    z.ZelkEndNode(session)


def best_of(work, prepare=lambda: None, finish=lambda result: None):
    best = float("inf")
    for _ in range(REPEATS):
        prepare()
        start = time.perf_counter()
        result = work()
        best = min(best, time.perf_counter() - start)
        finish(result)
    return best


def median(values):
    return sorted(values)[len(values) // 2]


def per_million(seconds):
    return seconds * 1e3 * 1e6 / TRIANGLES  # ms per million triangles


def time_route(route, mesh):
    def work():
        session = z.CreateSession()
        route(session, mesh)
        return session
    return best_of(work, finish=z.DestroySession)


def minor_faults():
    return resource.getrusage(resource.RUSAGE_SELF).ru_minflt


# glibc's malloc_trim hands every free page of the heap back to the system; elsewhere the heap
# is left as it is.
_trim = getattr(ctypes.CDLL(None), "malloc_trim", None)


def cold_heap():
    if _trim:
        _trim(0)


def cold_calls_beside_copy(mesh, kept):
    """BlenderAddNode per call, each call in a fresh session on a cold heap, and one copy of
    `kept` bytes between buffers already touched, taking turns so that a busy machine weighs on
    both alike: the median seconds of each and the median minor page faults of a call."""
    source = np.ones(kept, np.uint8)
    target = np.full(kept, 2, np.uint8)
    calls, faults, copies = [], [], []
    for _ in range(ROUNDS):
        session = z.CreateSession()
        cold_heap()
        faults_before = minor_faults()
        start = time.perf_counter()
        blender_route(session, mesh)
        calls.append(time.perf_counter() - start)
        faults.append(minor_faults() - faults_before)
        z.DestroySession(session)
        start = time.perf_counter()
        np.copyto(target, source)
        copies.append(time.perf_counter() - start)
    return median(calls), median(faults), median(copies)


def main():
    folder = FOLDER or tempfile.mkdtemp(prefix="zelk_scene_bench_")
    try:
        mesh = host_mesh(TRIANGLES)
        kept = KEPT_PER_TRIANGLE * TRIANGLES
        cold, faults, copy = cold_calls_beside_copy(mesh, kept)
        print(f"{TRIANGLES} triangles, {MATERIALS} materials, median of {ROUNDS}")
        print(f"BlenderAddNode, fresh session, cold heap {cold * 1e3:9.1f} ms per call, "
              f"{faults} minor page faults")
        print(f"one warm copy of the {kept / 1e6:.0f} MB it keeps {copy * 1e3:9.1f} ms")
        print(f"ratio cold call / warm copy = {cold / copy:.1f} (goal <= 4)")

        # Same work: both routes must write the same bytes.
        files = []
        for route in (blender_route, list_route):
            session = z.CreateSession()
            route(session, mesh)
            path = os.path.join(folder, route.__name__ + ".zelkmesh")
            z.ZelkSaveRawToFile(session, path)
            z.DestroySession(session)
            with open(path, "rb") as f:
                files.append(f.read())
        assert files[0] == files[1], "the two routes wrote different scenes"
        size = len(files[0])
        del files

        blender = time_route(blender_route, mesh)
        lists = time_route(list_route, mesh)
        print(f"{TRIANGLES} triangles, {MATERIALS} materials, best of {REPEATS}")
        print(f"BlenderAddNode, warm heap   {per_million(blender):9.1f} ms per million triangles")
        print(f"numpy + MaxAddTriangles     {per_million(lists):9.1f} ms per million triangles")
        print(f"ratio list route / BlenderAddNode = {lists / blender:.1f} (goal >= 20)")

        session = z.CreateSession()
        blender_route(session, mesh)
        target = os.path.join(folder, "scene.zelkmesh")
        payload = np.full(size, 0x5A, np.uint8).tobytes()

        def remove():
            if os.path.exists(target):
                os.remove(target)

        def write_raw():
            with open(target, "wb") as f:
                f.write(payload)

        save = best_of(lambda: z.ZelkSaveRawToFile(session, target), prepare=remove)
        raw = best_of(write_raw, prepare=remove)
        z.DestroySession(session)
        print(f"ZelkSaveRawToFile           {per_million(save):9.1f} ms per million triangles "
              f"({size / save / 1e9:.2f} GB/s, {size} bytes)")
        print(f"one write() of as many bytes {per_million(raw):8.1f} ms ({size / raw / 1e9:.2f} GB/s)")
        print(f"ratio save / raw write = {save / raw:.2f} (goal <= 1.20)")
    finally:
        if not FOLDER:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
