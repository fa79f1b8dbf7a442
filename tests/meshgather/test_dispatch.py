"""The dispatcher picks the raw layout from b3d_version, read anew at every call."""
import pytest

from meshkit import LAYOUTS, HostRecord, random_mesh, reference_of, same_bits


@pytest.fixture(scope="module")
def mesh():
    return random_mesh(31, 120, 3)


@pytest.fixture(scope="module")
def records(mesh):
    # Padding keeps reads at a wrong (larger) stride inside the buffers: they return wrong
    # values rather than touching memory that is not there.
    pad = 8 * max(len(mesh.co), len(mesh.corner_vertex)) + 64
    return {layout: HostRecord(mesh, layout, pad=pad, seed=5) for layout in LAYOUTS}


@pytest.mark.parametrize("version,layout", [
    ((3, 5, 0), "350"), ((3, 6, 1), "350"), ((3, 9, 0), "350"),
    ((3, 1, 0), "310"), ((3, 4, 1), "310"),
    ((3, 0, 1), "293"), ((2, 93, 0), "293"), ((2, 83, 5), "293"),
    ([3, 4], "310"),
])
def test_version_picks_the_layout(zelk, monkeypatch, mesh, records, version, layout):
    expected = reference_of(mesh)
    monkeypatch.setattr(zelk, "b3d_version", version)
    for candidate, record in records.items():
        out = zelk.get_mesh_tri_data_multi_material(record.address, mesh.material_indices, mesh.counts,
                                                    mesh.split_normals)
        assert same_bits(out, expected) == (candidate == layout), candidate


@pytest.mark.parametrize("version", [(4, 0, 0), (4, 2, 1), (1, 0, 0)])
def test_hosts_without_a_raw_layout_are_refused(zelk, monkeypatch, mesh, records, version):
    monkeypatch.setattr(zelk, "b3d_version", version)
    with pytest.raises(RuntimeError, match="__360_to_current"):
        zelk.get_mesh_tri_data_multi_material(records["293"].address, mesh.material_indices, mesh.counts,
                                              mesh.split_normals)


@pytest.mark.parametrize("version,error", [(None, TypeError), ((), IndexError), ((3,), IndexError)])
def test_version_that_cannot_be_read(zelk, monkeypatch, mesh, records, version, error):
    monkeypatch.setattr(zelk, "b3d_version", version)
    with pytest.raises(error):
        zelk.get_mesh_tri_data_multi_material(records["310"].address, mesh.material_indices, mesh.counts,
                                              mesh.split_normals)


def test_arrays_are_checked_before_the_version(zelk, monkeypatch, records):
    monkeypatch.setattr(zelk, "b3d_version", None)
    with pytest.raises(TypeError, match="material_indices"):
        zelk.get_mesh_tri_data_multi_material(records["310"].address, [0], None, None)
