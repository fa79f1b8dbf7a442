"""The gatherers against the numpy reference: every raw layout, the dispatcher and the gatherer
through a fake host mesh give the same array, bit for bit."""
import numpy as np
import pytest

from meshkit import GATHERER, LAYOUTS, HostRecord, fake_host_mesh, random_mesh, reference_of, same_bits

VERSION_OF = {"293": (2, 93, 0), "310": (3, 4, 1), "350": (3, 5, 0)}

# (seed, polygons, materials, UVs, largest polygon, materials without triangles)
MESHES = [
    pytest.param(1, 0, 0, True, 3, (), id="empty mesh"),
    pytest.param(2, 0, 3, True, 3, (0, 1, 2), id="no triangles, three materials"),
    pytest.param(3, 1, 1, True, 3, (), id="one triangle"),
    pytest.param(4, 40, 1, True, 3, (), id="triangles, one material"),
    pytest.param(5, 60, 5, True, 4, (1, 3), id="quads, empty materials"),
    pytest.param(6, 50, 3, False, 8, (), id="n-gons without UVs"),
    pytest.param(7, 300, 4, True, 6, (0,), id="mixed, first material empty"),
    pytest.param(8, 200, 6, True, 7, (5,), id="mixed, last material empty"),
]


@pytest.mark.parametrize("seed,polygons,materials,has_uv,max_sides,empty", MESHES)
def test_every_gatherer_matches_the_reference(zelk, monkeypatch, seed, polygons, materials, has_uv,
                                              max_sides, empty):
    mesh = random_mesh(seed, polygons, materials, has_uv, max_sides, empty)
    expected = reference_of(mesh)
    args = (mesh.material_indices, mesh.counts, mesh.split_normals)
    for layout in LAYOUTS:
        record = HostRecord(mesh, layout, seed=seed)
        raw = getattr(zelk, GATHERER[layout])(record.address, *args)
        assert same_bits(raw, expected), layout
        monkeypatch.setattr(zelk, "b3d_version", VERSION_OF[layout])
        assert same_bits(zelk.get_mesh_tri_data_multi_material(record.address, *args), expected), layout
    through_interface = zelk.get_mesh_tri_data_multi_material__360_to_current(
        fake_host_mesh(mesh), {"tot_tris": len(mesh.tris), "tot_materials": materials}, *args)
    assert same_bits(through_interface, expected)


def test_layout_of_a_small_mesh(zelk):
    """Three triangles, materials [1, 0, 1], counts [1, 2]: triangle 1 fills values 0-23 and
    block 1 holds triangles 0 and 2; positions and normals swap x and y, v becomes 1 - v."""
    mesh = random_mesh(11, 3, 2, max_sides=3)
    mesh.tri_polygon[:] = [0, 1, 2]
    mesh.polygon_material[:] = [1, 0, 1]
    c = mesh.tris[1][0]
    mesh.co[mesh.corner_vertex[c]] = (1, 2, 3)
    mesh.normals[c] = (1, 0, 0)
    mesh.uv[c] = (0.25, 0.75)
    record = HostRecord(mesh, "310")
    out = zelk.get_mesh_tri_data_multi_material__310_to_340(
        record.address, mesh.material_indices, np.array([1, 2], np.int32), mesh.split_normals)
    assert list(out[0:3]) == [2, 1, 3]
    assert list(out[9:12]) == [0, 1, 0]
    assert list(out[18:20]) == [0.25, 0.25]

    def corner_values(t):
        tri = mesh.tris[t]
        return (mesh.co[mesh.corner_vertex[tri]][:, [1, 0, 2]].ravel(),
                mesh.normals[tri][:, [1, 0, 2]].ravel(),
                np.stack([mesh.uv[tri, 0], np.float32(1) - mesh.uv[tri, 1]], -1).ravel())

    for t, (co, no, uv) in [(1, (0, 9, 18)), (0, (24, 42, 60)), (2, (33, 51, 66))]:
        pos, nrm, tex = corner_values(t)
        assert np.array_equal(out[co:co + 9], pos)
        assert np.array_equal(out[no:no + 9], nrm)
        assert np.array_equal(out[uv:uv + 6], tex)


def test_strided_arguments_read_like_contiguous_ones(zelk):
    mesh = random_mesh(12, 80, 3)
    record = HostRecord(mesh, "350")
    gather = zelk.get_mesh_tri_data_multi_material__350_to_current

    def strided(a):
        doubled = np.empty(2 * len(a), a.dtype)
        doubled[::2] = a
        doubled[1::2] = -7
        return doubled[::2]

    contiguous = gather(record.address, mesh.material_indices, mesh.counts, mesh.split_normals)
    views = gather(record.address, strided(mesh.material_indices), strided(mesh.counts), strided(mesh.split_normals))
    assert not strided(mesh.split_normals).flags.c_contiguous
    assert same_bits(views, contiguous)


def test_results_are_new_contiguous_arrays(zelk):
    mesh = random_mesh(13, 10, 2)
    record = HostRecord(mesh, "310")
    args = (record.address, mesh.material_indices, mesh.counts, mesh.split_normals)
    first = zelk.get_mesh_tri_data_multi_material__310_to_340(*args)
    second = zelk.get_mesh_tri_data_multi_material__310_to_340(*args)
    assert first.dtype == np.float32 and first.ndim == 1 and first.flags.c_contiguous and first.flags.owndata
    assert not np.shares_memory(first, second)
    assert len(first) == 24 * len(mesh.tris)


@pytest.mark.parametrize("layout", LAYOUTS)
@pytest.mark.parametrize("bad", [-1, "M", -(2**31)], ids=["-1", "M", "int32 min"])
def test_material_index_outside_the_materials_gives_none(zelk, monkeypatch, layout, bad):
    mesh = random_mesh(14, 20, 3)
    record = HostRecord(mesh, layout)
    materials = mesh.material_indices
    materials[-1] = mesh.tot_materials if bad == "M" else bad
    args = (record.address, materials, mesh.counts, mesh.split_normals)
    assert getattr(zelk, GATHERER[layout])(*args) is None
    monkeypatch.setattr(zelk, "b3d_version", VERSION_OF[layout])
    assert zelk.get_mesh_tri_data_multi_material(*args) is None


def test_triangles_without_materials_give_none(zelk):
    mesh = random_mesh(15, 5, 0)
    record = HostRecord(mesh, "293")
    assert zelk.get_mesh_tri_data_multi_material__293_to_300(
        record.address, mesh.material_indices, None, mesh.split_normals) is None


@pytest.mark.parametrize("uv_layer", ["none", "empty"])
def test_interface_gatherer_without_uvs_writes_zero_uvs(zelk, uv_layer):
    mesh = random_mesh(16, 30, 2)
    out = zelk.get_mesh_tri_data_multi_material__360_to_current(
        fake_host_mesh(mesh, uv_layer), {"tot_tris": len(mesh.tris), "tot_materials": 2},
        mesh.material_indices, mesh.counts, mesh.split_normals)
    mesh.uv = None
    assert same_bits(out, reference_of(mesh))


def test_interface_gatherer_takes_sequences(zelk):
    """Only the dict is type-checked: plain lists serve as indices and counts."""
    mesh = random_mesh(17, 25, 3)
    out = zelk.get_mesh_tri_data_multi_material__360_to_current(
        fake_host_mesh(mesh), {"tot_tris": len(mesh.tris), "tot_materials": 3},
        mesh.material_indices.tolist(), mesh.counts.tolist(), mesh.split_normals)
    assert same_bits(out, reference_of(mesh))


@pytest.fixture(scope="module")
def large():
    """Enough triangles for the raw gatherers to check and write them in many blocks."""
    return random_mesh(18, 40_000, 6, max_sides=5, empty_materials=(2,))


@pytest.mark.parametrize("layout", LAYOUTS)
def test_large_mesh_matches_the_reference(zelk, large, layout):
    record = HostRecord(large, layout, seed=18)
    out = getattr(zelk, GATHERER[layout])(record.address, large.material_indices, large.counts, large.split_normals)
    assert same_bits(out, reference_of(large))


# name -> (change to (material indices, counts, normals), expected: None or (error, text)). The
# failures lie in different blocks; with several, the first in this order is reported: an index
# out of range, wrong counts, a missing normal row.
LARGE_FAILURES = {
    "material M in the last triangle": (lambda i, c, n: i.__setitem__(-1, 6), None),
    "material -1 in the first triangle": (lambda i, c, n: i.__setitem__(0, -1), None),
    "counts shifted": (lambda i, c, n: c.__setitem__(slice(None), shift_counts_of(c)), (ValueError, "count")),
    "last triangle of another material": (lambda i, c, n: i.__setitem__(-1, (i[-1] + 1) % 6),
                                          (ValueError, "count")),
    "normals short": (lambda i, c, n: n.resize(len(n) - 3, refcheck=False), (IndexError, "out of bounds")),
    "counts shifted and material M": (
        lambda i, c, n: (c.__setitem__(slice(None), shift_counts_of(c)), i.__setitem__(-1, 6)), None),
    "normals short and counts shifted": (
        lambda i, c, n: (n.resize(len(n) - 3, refcheck=False), c.__setitem__(slice(None), shift_counts_of(c))),
        (ValueError, "count")),
}


def shift_counts_of(counts):
    shifted = counts.copy()
    shifted[0] += 1
    shifted[1] -= 1
    return shifted


@pytest.mark.parametrize("failure", LARGE_FAILURES)
def test_large_mesh_failures(zelk, large, failure):
    change, expected = LARGE_FAILURES[failure]
    record = HostRecord(large, "350")
    indices, counts, normals = large.material_indices, large.counts, large.split_normals.copy()
    change(indices, counts, normals)
    gather = zelk.get_mesh_tri_data_multi_material__350_to_current
    if expected is None:
        assert gather(record.address, indices, counts, normals) is None
    else:
        with pytest.raises(expected[0], match=expected[1]):
            gather(record.address, indices, counts, normals)
