"""Runs inside the real host (blender -b --factory-startup -noaudio --python-exit-code 1
--python this -- MODULE_DIR): builds meshes there, gathers them through zelk, and compares with
the host's own foreach_get data bit for bit. Any failed check ends the host with exit code 1."""
import os
import sys
import tempfile

sys.path.insert(0, sys.argv[sys.argv.index("--") + 1])
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import bpy  # noqa: E402
import numpy as np  # noqa: E402
import zelk  # noqa: E402

import hostkit  # noqa: E402
from meshkit import LAYOUTS, reference_tri_data, same_bits  # noqa: E402

# The raw layout the dispatcher picks for this host, and what it assumes of its memory.
major, minor = bpy.app.version[:2]
LAYOUT = "350" if (major, minor) >= (3, 5) else "310" if (major, minor) >= (3, 1) else "293"
VERTEX_STRIDE, UV_STRIDE = LAYOUTS[LAYOUT]


def check_mesh(label, mesh):
    arrays = hostkit.host_arrays(mesh)
    strides = hostkit.element_strides(mesh)
    expected_strides = dict(vertex=VERTEX_STRIDE, loop=8, polygon=12, loop_triangle=16,
                            uv=UV_STRIDE if mesh.uv_layers.active else None)
    assert strides == expected_strides, f"{label}: host element sizes {strides}, zelk reads {expected_strides}"

    record = hostkit.host_record(mesh)
    M = record.tot_materials
    indices = arrays["material_indices"]
    counts = zelk.get_tri_count_per_material_index(indices, M)
    expected = reference_tri_data(arrays["co"], arrays["corner_vertex"], arrays["tris"], arrays["uv"],
                                  arrays["normals"], indices, M)
    normals = arrays["normals"].ravel()
    raw = zelk.get_mesh_tri_data_multi_material(hostkit.address(record), indices, counts, normals)
    assert same_bits(raw, expected), f"{label}: raw gatherer differs from the host's foreach_get data"
    direct = getattr(zelk, f"get_mesh_tri_data_multi_material__{LAYOUT}_to_"
                     f"{ {'293': '300', '310': '340', '350': 'current'}[LAYOUT] }")
    assert same_bits(direct(hostkit.address(record), indices, counts, normals), expected), label
    through_interface = zelk.get_mesh_tri_data_multi_material__360_to_current(
        mesh, {"tot_tris": len(mesh.loop_triangles), "tot_materials": M}, indices, counts, normals)
    assert same_bits(through_interface, expected), f"{label}: interface gatherer differs"
    print(f"zelk host check: {label}: {len(mesh.loop_triangles)} triangles, {M} materials, "
          f"UVs {bool(mesh.uv_layers.active)}: raw and interface gatherers match foreach_get")


def material_slot_finding(mesh):
    """The polygon's legacy material field, which get_material_indices reads, against the host's
    live material indices: before and after a save (which writes the legacy field)."""
    mesh.use_fake_user = True  # a mesh nobody uses is not saved
    arrays = hostkit.host_arrays(mesh)
    before = zelk.get_material_indices(hostkit.address(hostkit.host_record(mesh)))
    with tempfile.TemporaryDirectory() as folder:
        bpy.ops.wm.save_as_mainfile(filepath=os.path.join(folder, "zelk_host_check.blend"), copy=True)
    mesh.calc_loop_triangles()
    after = zelk.get_material_indices(hostkit.address(hostkit.host_record(mesh)))
    live = arrays["material_indices"]
    assert np.array_equal(after, live), "after a save the polygon material field must hold the live indices"
    state = "matches" if np.array_equal(before, live) else "differs from"
    print(f"zelk host check: before a save get_material_indices {state} loop_triangles.foreach_get"
          "('material_index'); after a save it matches")


def main():
    assert zelk.b3d_version == bpy.app.version and zelk.bpy is bpy and zelk.np is np
    rng = np.random.default_rng(7)
    sides = [3, 4, 5, 6, 8, 4, 3, 7, 12, 4]
    check_mesh("tris, quads and n-gons", hostkit.polygon_mesh("mixed", sides, rng))
    check_mesh("no UVs", hostkit.polygon_mesh("plain", sides, rng, uv=False))
    check_mesh("one material", hostkit.polygon_mesh("single", sides, rng, materials=1))
    check_mesh("grid", hostkit.grid_mesh("grid", 40, rng))
    # Enough triangles for the raw gatherers to write many blocks.
    check_mesh("large grid", hostkit.grid_mesh("large", 200, rng))

    # An evaluated mesh: the modifier stack builds new host arrays.
    source = hostkit.polygon_mesh("source", sides, rng)
    obj = bpy.data.objects.new("source", source)
    bpy.context.scene.collection.objects.link(obj)
    obj.modifiers.new("subdivide", "SUBSURF").levels = 2
    evaluated = obj.evaluated_get(bpy.context.evaluated_depsgraph_get())
    check_mesh("evaluated with a modifier", evaluated.to_mesh())
    evaluated.to_mesh_clear()

    material_slot_finding(hostkit.polygon_mesh("slots", sides, rng))
    print("zelk host check passed")


main()
