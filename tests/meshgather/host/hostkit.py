"""Meshes built in the real host, their arrays as the host's own foreach_get gives them, and the
record the raw gatherers read. Runs inside the host's Python only (imports bpy)."""
import ctypes
import os
import sys

import bpy
import numpy as np

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from meshkit import HostMeshView  # noqa: E402


def polygon_mesh(name, sides, rng, materials=3, uv=True):
    """One polygon per entry of `sides` (a ring of that many vertices), plus a 6 x 6 grid of
    quads sharing vertices; materials assigned at run time, UVs random when `uv`."""
    verts, faces = [], []
    for p, n in enumerate(sides):
        angle = np.linspace(0, 2 * np.pi, n, endpoint=False)
        ring = np.stack([np.cos(angle) + 3 * p, np.sin(angle), rng.uniform(-0.1, 0.1, n)], -1)
        faces.append(list(range(len(verts), len(verts) + n)))
        verts.extend(ring.tolist())
    first = len(verts)
    for y in range(7):
        for x in range(7):
            verts.append((x * 0.5, y * 0.5 - 10.0, float(rng.uniform(-1, 1))))
    for y in range(6):
        for x in range(6):
            a = first + y * 7 + x
            faces.append([a, a + 1, a + 8, a + 7])
    return finish_mesh(bpy.data.meshes.new(name), verts, faces, rng, materials, uv)


def grid_mesh(name, quads_per_side, rng, materials=8, uv=True, banded=False):
    """A grid of quads_per_side^2 quads (2 triangles each), built with numpy. Materials are
    random per quad, or in `banded` runs of rows as modelled meshes tend to have them."""
    n = quads_per_side + 1
    x, y = np.meshgrid(np.arange(n, dtype=np.float32), np.arange(n, dtype=np.float32))
    verts = np.stack([x.ravel(), y.ravel(), rng.uniform(-0.2, 0.2, n * n).astype(np.float32)], -1)
    a = (np.arange(quads_per_side)[None, :] + n * np.arange(quads_per_side)[:, None]).ravel()
    quads = np.stack([a, a + 1, a + n + 1, a + n], -1)
    mesh = bpy.data.meshes.new(name)
    mesh.vertices.add(len(verts))
    mesh.vertices.foreach_set("co", verts.ravel())
    mesh.loops.add(quads.size)
    mesh.loops.foreach_set("vertex_index", quads.ravel().astype(np.int32))
    mesh.polygons.add(len(quads))
    mesh.polygons.foreach_set("loop_start", (4 * np.arange(len(quads))).astype(np.int32))
    mesh.polygons.foreach_set("loop_total", np.full(len(quads), 4, np.int32))
    mesh.update(calc_edges=True)
    mesh = finish_mesh(mesh, None, None, rng, materials, uv)
    if banded and materials:
        bands = (np.arange(len(quads)) * materials // len(quads)).astype(np.int32)
        mesh.polygons.foreach_set("material_index", bands)
        mesh.update()
    return mesh


def finish_mesh(mesh, verts, faces, rng, materials, uv):
    if verts is not None:
        mesh.from_pydata(verts, [], faces)
    for m in range(materials):
        mesh.materials.append(bpy.data.materials.get(f"zelk{m}") or bpy.data.materials.new(f"zelk{m}"))
    if materials:
        # The middle material stays empty.
        used = [m for m in range(materials) if m != materials // 2] or [0]
        mesh.polygons.foreach_set("material_index", rng.choice(used, len(mesh.polygons)).astype(np.int32))
    if uv:
        layer = mesh.uv_layers.new(name="UVMap")
        layer.data.foreach_set("uv", rng.uniform(-1, 2, 2 * len(mesh.loops)).astype(np.float32))
    mesh.update()
    return mesh


def host_arrays(mesh):
    """The mesh's arrays as the host gives them through foreach_get."""
    mesh.calc_loop_triangles()
    mesh.calc_normals_split()
    V, C, T = len(mesh.vertices), len(mesh.loops), len(mesh.loop_triangles)

    def get(collection, attribute, count, dtype):
        out = np.empty(count, dtype)
        collection.foreach_get(attribute, out)
        return out

    uv = mesh.uv_layers.active
    return dict(
        co=get(mesh.vertices, "co", 3 * V, np.float32).reshape(-1, 3),
        corner_vertex=get(mesh.loops, "vertex_index", C, np.int32),
        tris=get(mesh.loop_triangles, "loops", 3 * T, np.int32).reshape(-1, 3),
        uv=get(uv.data, "uv", 2 * C, np.float32).reshape(-1, 2) if uv else None,
        normals=get(mesh.loops, "normal", 3 * C, np.float32).reshape(-1, 3),
        material_indices=get(mesh.loop_triangles, "material_index", T, np.int32),
    )


def element_strides(mesh):
    """Distances between the first two elements of each host array, in bytes."""
    def stride(collection):
        return collection[1].as_pointer() - collection[0].as_pointer() if len(collection) > 1 else None

    uv = mesh.uv_layers.active
    return dict(vertex=stride(mesh.vertices), loop=stride(mesh.loops), polygon=stride(mesh.polygons),
                uv=stride(uv.data) if uv else None, loop_triangle=stride(mesh.loop_triangles))


def host_record(mesh):
    """The record for the mesh's current arrays. Take it after calc_loop_triangles and rebuild it
    after anything that may reallocate the host's arrays."""
    uv = mesh.uv_layers.active

    def first(collection):
        return collection[0].as_pointer() if len(collection) else 0

    return HostMeshView(
        vertices=first(mesh.vertices), edges=first(mesh.edges), polygons=first(mesh.polygons),
        loops=first(mesh.loops), uv=first(uv.data) if uv else 0, loop_triangles=first(mesh.loop_triangles),
        has_uv=int(bool(uv)), tot_tris=len(mesh.loop_triangles), tot_materials=max(1, len(mesh.materials)))


def address(record):
    return ctypes.addressof(record)
