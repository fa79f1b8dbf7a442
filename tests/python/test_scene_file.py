"""Geometry fed through the module, checked in the .zelkmesh files it writes."""
import numpy as np
import pytest

import zelkplugin as z
import zelkmesh

IDENTITY = [1.0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]
TRIANGLE = [1.0, 2, 3, 4, 5, 6, 7, 8, 9]
NORMALS = [0.0, 0, 1] * 3
UVS = [0.0, 0, 1, 0, 0, 1]
EMPTY_INFO = '{"dccPluginInfo":"","materialVersion":1,"textureFolder":"","triangleCount":0}'


def moved(x):
    return [1.0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, 0, 0, 1]


@pytest.fixture
def session():
    s = z.CreateSession()
    yield s
    z.DestroySession(s)


@pytest.fixture
def save(session, tmp_path):
    """Saves the session raw and returns the parsed scene."""
    def _save(name="scene.zelkmesh", s=None):
        path = tmp_path / name
        z.ZelkSaveRawToFile(s or session, str(path))
        return zelkmesh.read(path)
    return _save


def one_triangle_node(s, node="n", material="M", transform=IDENTITY, path=""):
    z.ZelkBeginNode(s, node, transform, path, True)
    z.MaxAddTriangle(s, material, TRIANGLE, NORMALS, UVS)
    z.ZelkEndNode(s)


def test_golden_sizes_of_an_empty_and_a_one_triangle_scene(session, save):
    empty = save("empty.zelkmesh")
    assert empty.size == 174
    assert empty.header == 11 and empty.info_text == EMPTY_INFO
    assert (empty.materials, empty.instances, empty.meshes) == ({}, [], {})

    z.AddMaterial(session, "M", "<m/>")
    one_triangle_node(session)
    scene = save("one.zelkmesh")
    assert scene.size == 410
    assert scene.info["triangleCount"] == 1
    assert scene.materials == {"M": "<m/>"}
    assert scene.instances == [zelkmesh.Instance("n_M", "M", tuple(IDENTITY))]
    mesh = scene.meshes["n_M"]
    assert mesh.positions.tolist() == TRIANGLE and mesh.normals.tolist() == NORMALS
    assert mesh.uvs.tolist() == UVS and mesh.indices.tolist() == [0, 1, 2] and mesh.extra == b""


def test_materials_fallback_names_and_xml_replacement(session, save):
    z.AddMaterial(session, "a/b", "<one/>")
    z.AddMaterial(session, "a/b", "<two/>")  # replaces the XML of a plain material
    one_triangle_node(session, "x", "a/b")
    one_triangle_node(session, "y", "")
    scene = save()
    assert list(scene.materials) == ["a@b", "No Material"]
    assert scene.materials["a@b"] == "<two/>"
    assert scene.materials["No Material"].startswith("<Material><Name>DEFAULT</Name>")
    assert [i.material for i in scene.instances] == ["a@b", "No Material"]
    assert [i.mesh for i in scene.instances] == ["x_a/b", "y_"]  # mesh names keep the raw name


@pytest.mark.parametrize("order,stored", [
    (z.XYZ, [1, 2, 3]), (z.XZY, [1, 3, 2]), (z.YXZ, [2, 1, 3]),
    (z.YZX, [2, 3, 1]), (z.ZXY, [3, 1, 2]), (z.ZYX, [3, 2, 1]),
])
def test_coordinate_orders_reorder_positions_and_normals_not_uvs(session, save, order, stored):
    z.MaxBeginNode(session, "n", IDENTITY, True)
    z.MaxAddTriangles(session, "m", 2, [1.0, 2, 3] * 6, [1.0, 2, 3] * 6, [1.0, 2] * 6, order)
    z.MaxEndNode(session)
    mesh = save().meshes["n_m"]
    assert mesh.positions.tolist() == stored * 6
    assert mesh.normals.tolist() == stored * 6
    assert mesh.uvs.tolist() == [1, 2] * 6


def test_single_triangle_is_never_reordered(session, save):
    z.MaxBeginNode(session, "n", IDENTITY, True)
    z.MaxAddTriangles(session, "m", 1, TRIANGLE, [], [], z.ZYX)
    z.MaxAddTriangle(session, "m", TRIANGLE, NORMALS, UVS)
    z.MaxEndNode(session)
    mesh = save().meshes["n_m"]
    assert mesh.positions.tolist() == [3, 2, 1, 6, 5, 4, 9, 8, 7] + TRIANGLE
    assert mesh.normals.size == 0  # the first call had none: they no longer match
    assert mesh.uvs.tolist() == [0] * 6 + UVS


def test_indexed_triangles_with_offsets(session, save):
    z.MaxBeginNodeHint(session, "q", IDENTITY, 4, True)
    for _ in range(2):
        z.MaxAddIndexTriangles(session, "m", 4, [0.0] * 12, [], [], 6, [0, 1, 2, 2, 3, 0], z.XYZ)
    z.MaxEndNode(session)
    scene = save()
    assert scene.meshes["q_m"].indices.tolist() == [0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4]
    assert scene.info["triangleCount"] == 4


def test_duplicates_and_deletions(session, save):
    z.AddMaterial(session, "M", "<m/>")
    one_triangle_node(session, "a", transform=moved(1))
    z.MaxDuplicateNode(session, "a", "b", moved(2), True)
    z.ZelkDuplicateNode(session, "b", "c", moved(3), "/c", True)
    scene = save("dup.zelkmesh")
    assert [(i.mesh, i.transform[12]) for i in scene.instances] == [
        ("a_M", 1), ("a_M", 2), ("a_M", 3)]
    assert list(scene.meshes) == ["a_M"]
    assert scene.info["triangleCount"] == 3

    z.MaxDeleteNode(session, "b")
    z.ZelkDeleteNode(session, "unknown")
    assert z.ZelkInstanceCount(session) == 3  # removed from the model by the next live send
    scene = save("deleted.zelkmesh")
    assert [i.transform[12] for i in scene.instances] == [1, 3]
    assert scene.info["triangleCount"] == 2
    z.MaxDuplicateNode(session, "b", "d", moved(4), True)  # a deleted node has nothing to copy
    assert z.ZelkInstanceCount(session) == 3


def test_raw_and_processed_files(session, tmp_path):
    z.AddMaterial(session, "M", "<m/>")
    one_triangle_node(session, "a", transform=moved(1))
    one_triangle_node(session, "b", transform=moved(2))
    one_triangle_node(session, "c", material="Other")
    z.MaxDuplicateNode(session, "c", "d", moved(5), True)  # a shared mesh is never merged
    z.MaxDeleteNode(session, "x")
    raw, processed = tmp_path / "raw.zelkmesh", tmp_path / "processed.zelkmesh"
    z.ZelkSaveRawToFile(session, str(raw))
    z.ZelkSaveProcessedToFile(session, str(processed))
    raw, processed = zelkmesh.read(raw), zelkmesh.read(processed)
    assert [i.mesh for i in raw.instances] == ["a_M", "b_M", "c_Other", "c_Other"]
    merged = [i for i in processed.instances if i.material == "M"]
    assert len(merged) == 1 and merged[0].transform == tuple(IDENTITY)
    assert [i.mesh for i in processed.instances if i.material == "Other"] == ["c_Other"] * 2
    mesh = processed.meshes[merged[0].mesh]
    # world space: the two triangles moved by 1 and 2 along x, indices shifted
    xs = mesh.positions.reshape(-1, 3)[:, 0].tolist()
    assert xs == [v + 1 for v in TRIANGLE[0::3]] + [v + 2 for v in TRIANGLE[0::3]]
    assert mesh.indices.tolist() == [0, 1, 2, 3, 4, 5]
    assert set(raw.meshes) < set(processed.meshes)  # the source meshes stay in the file
    assert processed.info["triangleCount"] == raw.info["triangleCount"] == 4
    assert z.ZelkInstanceCount(session) == 4  # the session's model is not merged


def test_sessions_are_independent(save):
    first, second = z.CreateSession(), z.CreateSession()
    try:
        z.AddMaterial(first, "only-first", "<m/>")
        one_triangle_node(first)
        assert z.ZelkInstanceCount(first) == 1 and z.ZelkInstanceCount(second) == 0
        assert save("second.zelkmesh", second).size == 174
    finally:
        z.DestroySession(first)
        z.DestroySession(second)


# ---- BlenderAddNode ----

def host_mesh(material_numbers, positions=None, corner_uvs=None, corner_normals=None):
    """One triangle per entry of material_numbers, each with its own three corners and vertices."""
    t = len(material_numbers)
    positions = np.arange(9 * t, dtype=np.float32) if positions is None else positions
    return dict(
        tottrisize=np.arange(3 * t, dtype=np.int32),
        loops=np.arange(3 * t, dtype=np.int32),
        vertex_indexes=np.asarray(positions, dtype=np.float32),
        split_coords=(np.arange(9 * t, dtype=np.float32) + 100
                      if corner_normals is None else np.asarray(corner_normals, np.float32)),
        split_normals=(np.linspace(0, 1, 6 * t, dtype=np.float32)
                       if corner_uvs is None else np.asarray(corner_uvs, np.float32)),
        split_uvs=np.arange(t, dtype=np.int32),
        material_indices=np.asarray(material_numbers, dtype=np.int32),
    )


def blender_add(s, names, arrays, node="b", path="/b", scale=1.0, transform=IDENTITY):
    z.BlenderAddNode(s, node, path, transform, names, arrays["tottrisize"], arrays["loops"],
                     arrays["vertex_indexes"], arrays["split_coords"], arrays["split_normals"],
                     arrays["split_uvs"], arrays["material_indices"], scale, True)


def test_blender_node_swaps_axes_scales_and_flips_v(session, save):
    arrays = host_mesh([0], positions=[1, 2, 3, 4, 5, 6, 7, 8, 9],
                       corner_uvs=[0.25, 0.75, 0, 0, 1, 1],
                       corner_normals=[1, 2, 3, 4, 5, 6, 7, 8, 9])
    blender_add(session, ["Mat"], arrays, scale=2.0)
    scene = save()
    mesh = scene.meshes["b_Mat"]
    assert mesh.positions.tolist() == [4, 2, 6, 10, 8, 12, 16, 14, 18]
    assert mesh.normals.tolist() == [2, 1, 3, 5, 4, 6, 8, 7, 9]
    assert mesh.uvs.tolist() == [0.25, 0.25, 0, 1, 1, 0]
    assert mesh.indices.tolist() == [0, 1, 2]
    assert [i.material for i in scene.instances] == ["Mat"]


def test_blender_node_groups_triangles_per_material_in_corner_order(session, save):
    numbers = [1, 0, 1, -1, 2, 1]  # -1 and 2 (= M) go to material 0
    arrays = host_mesh(numbers)
    blender_add(session, ["A", "B"], arrays)
    scene = save()
    assert list(scene.meshes) == ["b_A", "b_B"]
    positions = arrays["vertex_indexes"].reshape(-1, 3)[:, [1, 0, 2]].reshape(-1, 9)
    expect = {"A": [1, 3, 4], "B": [0, 2, 5]}
    for name, triangles in expect.items():
        mesh = scene.meshes["b_" + name]
        assert mesh.positions.tolist() == positions[triangles].reshape(-1).tolist()
        assert mesh.indices.tolist() == list(range(9))
    assert scene.info["triangleCount"] == 6


def test_blender_node_reads_materials_through_the_slot_array(session, save):
    arrays = host_mesh([0, 1])
    arrays["split_uvs"] = np.array([1, 1], np.int32)  # both triangles read material_indices[1]
    blender_add(session, ["A", "B"], arrays)
    scene = save()
    assert list(scene.meshes) == ["b_B"]
    assert z.ZelkInstanceCount(session) == 1


@pytest.mark.parametrize("change", [
    dict(names=[]),
    dict(vertex_indexes=np.zeros(2, np.float32)),
    dict(split_coords=np.zeros(0, np.float32)),
    dict(split_normals=np.zeros(1, np.float32)),
], ids=["no-names", "no-vertex", "no-normal", "no-uv"])
def test_blender_node_without_names_or_data_adds_nothing(session, change):
    arrays = host_mesh([0])
    names = change.pop("names", ["A"])
    arrays.update(change)
    blender_add(session, names, arrays)
    assert z.ZelkInstanceCount(session) == 0


def test_blender_large_node_matches_a_reference_gather(session, save):
    # Enough triangles for the gather to run in many blocks on the workers, with material
    # numbers outside the names (read as 0), shared corners and shared vertices.
    rng = np.random.default_rng(3)
    t, c, v, names, scale = 150_000, 200_000, 60_000, ["A", "B", "C", "D", "E"], 0.5
    arrays = dict(
        tottrisize=rng.integers(0, c, 3 * t, dtype=np.int32),
        loops=rng.integers(0, v, c, dtype=np.int32),
        vertex_indexes=rng.standard_normal(3 * v, dtype=np.float32),
        split_coords=rng.standard_normal(3 * c, dtype=np.float32),
        split_normals=rng.random(2 * c, dtype=np.float32),
        split_uvs=rng.permutation(t).astype(np.int32),
        material_indices=rng.integers(-2, len(names) + 2, t, dtype=np.int32),
    )
    blender_add(session, names, arrays, scale=scale)
    scene = save()

    material = arrays["material_indices"][arrays["split_uvs"]]
    material[(material < 0) | (material >= len(names))] = 0
    corners = arrays["tottrisize"].reshape(-1, 3)
    positions = arrays["vertex_indexes"].reshape(-1, 3)[:, [1, 0, 2]] * np.float32(scale)
    normals = arrays["split_coords"].reshape(-1, 3)[:, [1, 0, 2]]
    uvs = arrays["split_normals"].reshape(-1, 2).copy()
    uvs[:, 1] = np.float32(1) - uvs[:, 1]
    assert list(scene.meshes) == ["b_" + name for name in names]
    for m, name in enumerate(names):
        mine = corners[material == m].reshape(-1)
        mesh = scene.meshes["b_" + name]
        assert np.array_equal(mesh.positions, positions[arrays["loops"][mine]].reshape(-1))
        assert np.array_equal(mesh.normals, normals[mine].reshape(-1))
        assert np.array_equal(mesh.uvs, uvs[mine].reshape(-1))
        assert np.array_equal(mesh.indices, np.arange(mine.size))
    assert scene.info["triangleCount"] == t


def test_blender_strided_views_give_the_same_file(session, save, tmp_path):
    arrays = host_mesh([0, 1, 0, 1])
    blender_add(session, ["A", "B"], arrays)
    assert save("c.zelkmesh").info["triangleCount"] == 4
    other = z.CreateSession()
    try:
        strided = {}
        for key, value in arrays.items():
            wide = np.zeros((value.size, 3), value.dtype)
            wide[:, 1] = value
            strided[key] = wide[:, 1]
            assert not strided[key].flags.c_contiguous
        blender_add(other, ["A", "B"], strided)
        save("s.zelkmesh", other)
        assert (tmp_path / "s.zelkmesh").read_bytes() == (tmp_path / "c.zelkmesh").read_bytes()
    finally:
        z.DestroySession(other)


def test_blender_dimension_errors(session):
    arrays = host_mesh([0])
    arrays["loops"] = arrays["loops"].reshape(1, 3)
    with pytest.raises(ValueError, match="array has incorrect number of dimensions: 2; expected 1"):
        blender_add(session, ["A"], arrays)
    arrays = host_mesh([0])
    arrays["material_indices"] = np.array(0, np.int32)
    with pytest.raises(IndexError, match=r"invalid axis: 0 \(ndim = 0\)"):
        blender_add(session, [], arrays)
    assert z.ZelkInstanceCount(session) == 0


def test_example_host_script_writes_readable_scenes(tmp_path):
    import pathlib
    import subprocess
    import sys
    script = pathlib.Path(__file__).resolve().parents[2] / "examples" / "build_scene.py"
    result = subprocess.run([sys.executable, str(script), str(tmp_path)], capture_output=True,
                            text=True, timeout=120)
    assert result.returncode == 0, result.stderr
    raw = zelkmesh.read(tmp_path / "example.zelkmesh")
    processed = zelkmesh.read(tmp_path / "example_processed.zelkmesh")
    assert str(tmp_path / "example.zelkmesh") in result.stdout
    assert list(raw.materials) == ["Concrete", "Gold", "Paint", "Rubber"]
    assert [i.mesh for i in raw.instances] == [
        "floor_Concrete", "step_Concrete", "pyramid_Gold", "cube_Paint", "cube_Rubber", "pyramid_Gold"]
    # The two single-use Concrete meshes become one in world space; the rest stay as they are.
    assert sorted(i.mesh for i in processed.instances) == sorted(
        ["Concrete_zelk_merged", "pyramid_Gold", "cube_Paint", "cube_Rubber", "pyramid_Gold"])
    assert raw.info["triangleCount"] == processed.info["triangleCount"] == 24
    # pyramid: Z-up corners stored Y-up
    assert raw.meshes["pyramid_Gold"].positions.reshape(-1, 3)[2].tolist() == [0, 2, 0]
    import zipfile
    with zipfile.ZipFile(tmp_path / "example.zip") as package:
        assert package.namelist() == ["1.zelkmesh", "info.json", "textures/", "zelkmaterial.xml"]
        assert package.read("1.zelkmesh") == (tmp_path / "example.zelkmesh").read_bytes()
    assert str(tmp_path / "example.zip") in result.stdout
