"""Material indices read from the record, and triangle counts per material index."""
import numpy as np
import pytest

from meshkit import HostRecord, random_mesh


@pytest.mark.parametrize("indices,count,expected", [
    ([0, 2, 2, 5, -1], 3, [1, 0, 2]),
    ([0, 2, 2, 5, -1], 0, []),
    (None, 0, []),
    ([], 2, [0, 0]),
    ([7, 7, 7], 8, [0] * 7 + [3]),
    ([-(2**31), 2**31 - 1, 0], 1, [1]),
])
def test_counts_per_material(zelk, indices, count, expected):
    array = None if indices is None else np.array(indices, np.int32)
    out = zelk.get_tri_count_per_material_index(array, count)
    assert out.dtype == np.int32 and out.tolist() == expected


def test_counts_of_a_strided_array(zelk):
    indices = np.array([1, 9, 1, 9, 0, 9], np.int32)[::2]
    assert zelk.get_tri_count_per_material_index(indices, 2).tolist() == [1, 2]


@pytest.mark.parametrize("indices,count,error", [(None, 1, TypeError), (np.zeros(2, np.int32), -1, ValueError)])
def test_counts_refused(zelk, indices, count, error):
    with pytest.raises(error):
        zelk.get_tri_count_per_material_index(indices, count)


def test_material_indices_come_from_each_triangles_polygon(zelk):
    """Every triangle of a polygon (quads and n-gons give several) gets that polygon's slot,
    sign-extended: a slot of -1 stays -1."""
    mesh = random_mesh(41, 50, 4, max_sides=7)
    mesh.polygon_material[::5] = -1
    mesh.polygon_material[1] = -32768
    record = HostRecord(mesh, "350")
    out = zelk.get_material_indices(record.address)
    assert out.dtype == np.int32
    assert np.array_equal(out, mesh.polygon_material[mesh.tri_polygon].astype(np.int32))
    assert -1 in out and -32768 in out


def test_material_indices_of_an_empty_mesh(zelk):
    record = HostRecord(random_mesh(42, 0, 2), "310")
    out = zelk.get_material_indices(record.address)
    assert out.dtype == np.int32 and out.shape == (0,)
