"""Synthetic host meshes for the zelk tests and benchmark: random polygon meshes, their records
in host memory at every host layout, a fake host mesh object, and the numpy reference of the
triangle data. Imports neither zelk nor bpy."""
import ctypes
from dataclasses import dataclass
from types import SimpleNamespace

import numpy as np

# Vertex and corner-UV element sizes of each raw gatherer's host versions.
LAYOUTS = {
    "293": (20, 12),
    "310": (16, 12),
    "350": (12, 8),
}
GATHERER = {name: f"get_mesh_tri_data_multi_material__{name}_to_{end}"
            for name, end in (("293", "300"), ("310", "340"), ("350", "current"))}


class HostMeshView(ctypes.Structure):
    _fields_ = [
        ("vertices", ctypes.c_uint64),
        ("edges", ctypes.c_uint64),
        ("polygons", ctypes.c_uint64),
        ("loops", ctypes.c_uint64),
        ("uv", ctypes.c_uint64),
        ("loop_triangles", ctypes.c_uint64),
        ("unused", ctypes.c_char * 12),
        ("has_uv", ctypes.c_int32),
        ("tot_tris", ctypes.c_int32),
        ("tot_materials", ctypes.c_int32),
    ]


assert ctypes.sizeof(HostMeshView) == 72


@dataclass
class Mesh:
    co: np.ndarray             # (V, 3) float32
    corner_vertex: np.ndarray  # (C,) uint32
    tris: np.ndarray           # (T, 3) uint32 corner indices
    tri_polygon: np.ndarray    # (T,) uint32
    polygon_material: np.ndarray  # (P,) int16
    uv: np.ndarray | None      # (C, 2) float32, or None for a mesh without UVs
    normals: np.ndarray        # (C, 3) float32
    tot_materials: int

    @property
    def material_indices(self):
        return self.polygon_material[self.tri_polygon].astype(np.int32)

    @property
    def counts(self):
        return np.bincount(self.material_indices, minlength=self.tot_materials).astype(np.int32)[:self.tot_materials]

    @property
    def split_normals(self):
        return self.normals.reshape(-1)


def random_mesh(seed, polygons, tot_materials, has_uv=True, max_sides=6, empty_materials=()):
    """Polygons of 3..max_sides corners over shared vertices, fanned into triangles the way a
    host triangulates them; materials drawn from those not listed as empty."""
    rng = np.random.default_rng(seed)
    sides = rng.integers(3, max_sides + 1, size=polygons)
    vertices = max(3, 2 * polygons)
    corners = int(sides.sum())
    corner_vertex = rng.integers(0, vertices, size=corners).astype(np.uint32)
    tris, tri_polygon, first = [], [], 0
    for p, n in enumerate(sides):
        rot = int(rng.integers(0, n))
        ring = [first + (rot + i) % n for i in range(n)]
        for i in range(1, n - 1):
            tris.append((ring[0], ring[i], ring[i + 1]))
            tri_polygon.append(p)
        first += n
    used = [m for m in range(tot_materials) if m not in empty_materials]
    polygon_material = (rng.choice(used, size=polygons) if used and polygons else
                        np.zeros(polygons, np.int64)).astype(np.int16)
    return Mesh(
        co=rng.uniform(-10, 10, size=(vertices, 3)).astype(np.float32),
        corner_vertex=corner_vertex,
        tris=np.array(tris, np.uint32).reshape(-1, 3),
        tri_polygon=np.array(tri_polygon, np.uint32),
        polygon_material=polygon_material,
        uv=rng.uniform(-1, 2, size=(corners, 2)).astype(np.float32) if has_uv else None,
        normals=rng.uniform(-1, 1, size=(corners, 3)).astype(np.float32),
        tot_materials=tot_materials,
    )


def _elements(count, stride, rng, pad):
    """A byte buffer of `count` elements of `stride` bytes, junk in every byte not written."""
    return rng.integers(0, 256, size=count * stride + pad, dtype=np.uint8)


def _field(buffer, count, stride, offset, dtype, width):
    if count == 0:
        return np.zeros((0, width), dtype)
    return np.ndarray((count, width), dtype=dtype, buffer=buffer, offset=offset,
                      strides=(stride, np.dtype(dtype).itemsize))


class HostRecord:
    """A mesh written into host-like memory at one layout, and the record pointing at it.
    `pad` adds readable junk after each array (for reads at a wrong stride)."""

    def __init__(self, mesh, layout, pad=0, seed=0):
        vertex_stride, uv_stride = LAYOUTS[layout]
        rng = np.random.default_rng(seed)
        V, C, T, P = len(mesh.co), len(mesh.corner_vertex), len(mesh.tris), len(mesh.polygon_material)
        self.vertices = _elements(V, vertex_stride, rng, pad)
        _field(self.vertices, V, vertex_stride, 0, np.float32, 3)[:] = mesh.co
        self.loops = _elements(C, 8, rng, pad)
        _field(self.loops, C, 8, 0, np.uint32, 1)[:, 0] = mesh.corner_vertex
        self.uv = _elements(C, uv_stride, rng, pad)
        if mesh.uv is not None:
            _field(self.uv, C, uv_stride, 0, np.float32, 2)[:] = mesh.uv
        self.loop_triangles = _elements(T, 16, rng, pad)
        _field(self.loop_triangles, T, 16, 0, np.uint32, 3)[:] = mesh.tris
        _field(self.loop_triangles, T, 16, 12, np.uint32, 1)[:, 0] = mesh.tri_polygon
        self.polygons = _elements(P, 12, rng, pad)
        _field(self.polygons, P, 12, 8, np.int16, 1)[:, 0] = mesh.polygon_material
        self.record = HostMeshView(
            vertices=self.vertices.ctypes.data, edges=0xDEADBEEF, polygons=self.polygons.ctypes.data,
            loops=self.loops.ctypes.data, uv=self.uv.ctypes.data,
            loop_triangles=self.loop_triangles.ctypes.data, unused=b"\xff" * 12,
            has_uv=int(mesh.uv is not None), tot_tris=T, tot_materials=mesh.tot_materials)

    @property
    def address(self):
        return ctypes.addressof(self.record)


def fake_host_mesh(mesh, uv_layer="active"):
    """The mesh as the host's Python mesh object shows it. uv_layer: "active", "none" (no active
    layer) or "empty" (an active layer without data)."""
    ns = SimpleNamespace
    if uv_layer == "none" or (uv_layer == "active" and mesh.uv is None):
        active = None
    elif uv_layer == "empty":
        active = ns(data=[])
    else:
        active = ns(data=[ns(uv=tuple(float(x) for x in uv)) for uv in mesh.uv])
    return ns(
        loop_triangles=[ns(loops=tuple(int(c) for c in tri)) for tri in mesh.tris],
        loops=[ns(vertex_index=int(v)) for v in mesh.corner_vertex],
        vertices=[ns(co=tuple(float(x) for x in co)) for co in mesh.co],
        uv_layers=ns(active=active),
    )


def reference_tri_data(co, corner_vertex, tris, uv, normals, material_indices, tot_materials):
    """The triangle data written with numpy: per material, positions, normals and UVs of its
    triangles in ascending order, x and y swapped, v flipped to 1 - v in float32."""
    material_indices = np.asarray(material_indices)[:len(tris)]
    blocks = []
    for m in range(tot_materials):
        sel = tris[material_indices == m]
        blocks.append(co[corner_vertex[sel]][..., [1, 0, 2]].ravel())
        blocks.append(normals[sel][..., [1, 0, 2]].ravel())
        if uv is None:
            blocks.append(np.zeros(6 * len(sel), np.float32))
        else:
            corner_uv = uv[sel]
            blocks.append(np.stack([corner_uv[..., 0], np.float32(1) - corner_uv[..., 1]], axis=-1).ravel())
    return np.concatenate(blocks).astype(np.float32) if blocks else np.zeros(0, np.float32)


def reference_of(mesh):
    return reference_tri_data(mesh.co, mesh.corner_vertex, mesh.tris, mesh.uv, mesh.normals,
                              mesh.material_indices, mesh.tot_materials)


def same_bits(a, b):
    """Arrays equal bit for bit (so -0.0 differs from 0.0 and NaNs compare)."""
    return (a is not None and b is not None and a.dtype == b.dtype and a.shape == b.shape
            and np.array_equal(a.view(np.uint32), b.view(np.uint32)))
