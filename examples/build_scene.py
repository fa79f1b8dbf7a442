"""Example host script: builds a small scene through zelkplugin and writes it as .zelkmesh files
and as a project package.

Usage: build_scene.py OUTPUT_FOLDER

Writes OUTPUT_FOLDER/example.zelkmesh (the scene as built),
OUTPUT_FOLDER/example_processed.zelkmesh (single-use meshes merged per material) and
OUTPUT_FOLDER/example.zip (the project package the renderer imports: the scene file, the
material collection and the package info).

No renderer is needed. The scene has a floor and a step (indexed triangles, one material), a
pyramid (corner triples in the host's Z-up order), a two-material cube fed from host-mesh
arrays, and a duplicate of the pyramid.
"""
import os
import sys
import zipfile

import numpy as np

import zelkplugin as z


def translation(x, y, z_):
    return [1.0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z_, 1]


def add_slab(session, node, path, size, height, offset):
    z.ZelkBeginNode(session, node, translation(*offset), path, True)
    positions = [-size, height, -size, size, height, -size, size, height, size, -size, height, size]
    normals = [0.0, 1, 0] * 4
    uvs = [0.0, 0, 1, 0, 1, 1, 0, 1]
    indices = [0, 2, 1, 0, 3, 2]
    z.MaxAddIndexTriangles(session, "Concrete", 4, positions, normals, uvs, len(indices), indices,
                           z.XYZ)
    z.ZelkEndNode(session)


def add_pyramid(session):
    # The host gives (x, y, z) with z up; the renderer wants y up: XZY swaps the last two.
    apex, base = (0.0, 0.0, 2.0), [(-1.0, -1.0, 0.0), (1.0, -1.0, 0.0), (1.0, 1.0, 0.0), (-1.0, 1.0, 0.0)]
    positions = []
    for i in range(4):
        positions += [*base[i], *base[(i + 1) % 4], *apex]
    z.MaxBeginNodeHint(session, "pyramid", translation(3, 0, 0), 4, True)
    z.MaxAddTriangles(session, "Gold", 4, positions, [], [], z.XZY)
    z.MaxEndNode(session)


def add_cube(session):
    # Host-mesh arrays as a host's Python mesh interface hands them out.
    corners = np.array([[x, y, zz] for x in (0, 1) for y in (0, 1) for zz in (0, 1)], np.float32)
    quads = [(0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)]
    loops, tris, normals, uvs = [], [], [], []
    for quad in quads:
        start = len(loops)
        loops += quad
        tris += [start, start + 1, start + 2, start, start + 2, start + 3]
        a, b, c = corners[quad[0]], corners[quad[1]], corners[quad[2]]
        normal = np.cross(b - a, c - a)
        normals += [*normal] * 4
        uvs += [0, 0, 1, 0, 1, 1, 0, 1]
    triangles = len(tris) // 3
    # Two of the six faces (triangles 4 to 7) use the second material.
    slot_of_triangle = np.arange(triangles, dtype=np.int32)
    material_of_slot = np.array([0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0], np.int32)
    z.BlenderAddNode(session, "cube", "/scene/cube", translation(-3, 0, 0), ["Paint", "Rubber"],
                     np.array(tris, np.int32), np.array(loops, np.int32), corners.reshape(-1),
                     np.array(normals, np.float32), np.array(uvs, np.float32), slot_of_triangle,
                     material_of_slot, 1.0, True)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    session = z.CreateSession()
    try:
        z.AddMaterial(session, "Concrete", "<Material><Name>Concrete</Name></Material>")
        z.AddMaterial(session, "Gold", "<Material><Name>Gold</Name><Metallic>1</Metallic></Material>")
        add_slab(session, "floor", "/scene/floor", 5.0, 0.0, (0, 0, 0))
        add_slab(session, "step", "/scene/step", 1.0, 0.5, (0, 0, 7))
        add_pyramid(session)
        add_cube(session)  # its materials get the default material XML
        z.ZelkDuplicateNode(session, "pyramid", "pyramid copy", translation(6, 0, 0),
                            "/scene/pyramid copy", True)
        raw = os.path.join(folder, "example.zelkmesh")
        z.ZelkSaveRawToFile(session, raw)
        print(f"wrote {raw}: {os.path.getsize(raw)} bytes, "
              f"{z.ZelkInstanceCount(session)} instances "
              "(floor, step, pyramid, cube in two materials, pyramid copy)")
        # The same scene with the single-use meshes of each material merged into one.
        processed = os.path.join(folder, "example_processed.zelkmesh")
        z.ZelkSaveProcessedToFile(session, processed)
        print(f"wrote {processed}: {os.path.getsize(processed)} bytes, "
              "floor and step merged into one Concrete mesh")
        package = os.path.join(folder, "example.zip")
        if not z.ZelkSaveRawToZelka(session, package):
            sys.exit(f"could not write {package}")
        with zipfile.ZipFile(package) as archive:
            entries = ", ".join(f"{i.filename} ({i.file_size} bytes)" for i in archive.infolist())
        print(f"wrote {package}: {os.path.getsize(package)} bytes, holding {entries}")
    finally:
        z.DestroySession(session)


if __name__ == "__main__":
    main()
