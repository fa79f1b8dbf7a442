"""Calls that break a gatherer's preconditions are refused before host memory or the caller's
arrays are read out of bounds (the suite also runs under AddressSanitizer), and a failure is an
exception, never a partly filled array."""
import numpy as np
import pytest

from meshkit import GATHERER, LAYOUTS, HostRecord, fake_host_mesh, random_mesh

OUT_OF_BOUNDS = "Error: Index is out of bounds!"


def counts_shifted(mesh):
    """Same total, but one material too many and the next one too few."""
    counts = mesh.counts.copy()
    counts[0] += 1
    counts[1] -= 1
    return counts


# name -> (change to the call, expected error, text). The change takes the mesh and the
# keyword arguments and may edit the record.
VIOLATIONS = {
    "null record": (lambda m, r, a: a.update(mesh_ptr=0), ValueError, "null"),
    "material_indices short": (lambda m, r, a: a.update(material_indices=a["material_indices"][:-1]),
                               ValueError, "material_indices"),
    "material_indices None": (lambda m, r, a: a.update(material_indices=None), ValueError, "material_indices"),
    "counts short": (lambda m, r, a: a.update(tris_per_material=a["tris_per_material"][:-1]),
                     ValueError, "tris_per_material"),
    "counts None": (lambda m, r, a: a.update(tris_per_material=None), ValueError, "tris_per_material"),
    "counts shifted": (lambda m, r, a: a.update(tris_per_material=counts_shifted(m)), ValueError, "count"),
    "counts too high": (lambda m, r, a: a.update(tris_per_material=m.counts + 1), ValueError, "count"),
    "count negative": (lambda m, r, a: a.update(tris_per_material=m.counts * -1), ValueError, "count"),
    "counts of int32 extremes": (lambda m, r, a: a.update(
        tris_per_material=np.array([2**31 - 1, -(2**31), 0], np.int32)), ValueError, "count"),
    "normals short": (lambda m, r, a: a.update(split_normals=a["split_normals"][:-3]), IndexError, OUT_OF_BOUNDS),
    "normals empty": (lambda m, r, a: a.update(split_normals=np.zeros(0, np.float32)), IndexError, OUT_OF_BOUNDS),
    "normals None": (lambda m, r, a: a.update(split_normals=None), AttributeError, "reshape"),
    "normals not rows of three": (lambda m, r, a: a.update(split_normals=a["split_normals"][:-1]),
                                  ValueError, "reshape"),
    "negative tot_tris": (lambda m, r, a: setattr(r.record, "tot_tris", -1), ValueError, "negative"),
    "negative tot_materials": (lambda m, r, a: setattr(r.record, "tot_materials", -3), ValueError, "negative"),
    "tot_tris beyond material_indices": (lambda m, r, a: setattr(r.record, "tot_tris", len(m.tris) + 1),
                                         ValueError, "material_indices"),
    "tot_materials beyond counts": (lambda m, r, a: setattr(r.record, "tot_materials", 4),
                                    ValueError, "tris_per_material"),
    "null vertices": (lambda m, r, a: setattr(r.record, "vertices", 0), ValueError, "null"),
    "null loops": (lambda m, r, a: setattr(r.record, "loops", 0), ValueError, "null"),
    "null triangles": (lambda m, r, a: setattr(r.record, "loop_triangles", 0), ValueError, "null"),
    "null uv": (lambda m, r, a: setattr(r.record, "uv", 0), ValueError, "null"),
}


def the_mesh():
    # Three materials, the last one used; the highest corner index sits in the last triangle.
    mesh = random_mesh(51, 40, 3, max_sides=5, empty_materials=())
    return mesh


@pytest.mark.parametrize("gatherer", [*LAYOUTS, "dispatch"])
@pytest.mark.parametrize("violation", VIOLATIONS)
def test_violation_is_refused(zelk, monkeypatch, gatherer, violation):
    change, error, text = VIOLATIONS[violation]
    mesh = the_mesh()
    layout = "310" if gatherer == "dispatch" else gatherer
    record = HostRecord(mesh, layout)
    kwargs = dict(mesh_ptr=record.address, material_indices=mesh.material_indices,
                  tris_per_material=mesh.counts, split_normals=mesh.split_normals)
    change(mesh, record, kwargs)
    monkeypatch.setattr(zelk, "b3d_version", (3, 4, 1))
    function = zelk.get_mesh_tri_data_multi_material if gatherer == "dispatch" else getattr(zelk, GATHERER[gatherer])
    with pytest.raises(error, match=text):
        function(**kwargs)


def test_a_short_normals_array_prints_nothing(zelk, capsys):
    mesh = the_mesh()
    record = HostRecord(mesh, "293")
    with pytest.raises(IndexError):
        zelk.get_mesh_tri_data_multi_material__293_to_300(record.address, mesh.material_indices, mesh.counts,
                                                          mesh.split_normals[:3])
    assert capsys.readouterr().out == ""


@pytest.mark.parametrize("field", ["polygons", "loop_triangles"])
def test_material_indices_refuse_a_null_array(zelk, field):
    record = HostRecord(the_mesh(), "310")
    setattr(record.record, field, 0)
    with pytest.raises(ValueError, match="null"):
        zelk.get_material_indices(record.address)


@pytest.mark.parametrize("mesh_ptr,error", [(0, ValueError), (None, TypeError)])
def test_material_indices_refuse_a_missing_record(zelk, mesh_ptr, error):
    with pytest.raises(error):
        zelk.get_material_indices(mesh_ptr)


def test_material_indices_refuse_a_negative_count(zelk):
    record = HostRecord(the_mesh(), "310")
    record.record.tot_tris = -2
    with pytest.raises(ValueError, match="negative"):
        zelk.get_material_indices(record.address)


def test_empty_arrays_need_no_host_arrays(zelk):
    record = HostRecord(random_mesh(52, 0, 2), "350")
    for field in ("vertices", "loops", "uv", "loop_triangles", "polygons"):
        setattr(record.record, field, 0)
    out = zelk.get_mesh_tri_data_multi_material__350_to_current(record.address, None, np.zeros(2, np.int32),
                                                                 np.zeros(0, np.float32))
    assert out.dtype == np.float32 and out.shape == (0,)
    assert zelk.get_material_indices(record.address).shape == (0,)


# Interface gatherer: name -> (change to (fake mesh, tottrisize, keyword arguments), error, text).
INTERFACE_VIOLATIONS = {
    "two counts for three materials": (lambda f, s, a: a.update(tris_per_material=a["tris_per_material"][:2]),
                                       IndexError, OUT_OF_BOUNDS),
    "one count for three materials": (lambda f, s, a: a.update(tris_per_material=a["tris_per_material"][:1]),
                                      IndexError, OUT_OF_BOUNDS),
    "material -1": (lambda f, s, a: a["material_indices"].__setitem__(0, -1), IndexError, OUT_OF_BOUNDS),
    "material M": (lambda f, s, a: a["material_indices"].__setitem__(5, 3), IndexError, OUT_OF_BOUNDS),
    "counts shifted": (lambda f, s, a: a.update(tris_per_material=counts_shifted_list(a)), IndexError,
                       OUT_OF_BOUNDS),
    "counts too high": (lambda f, s, a: a.update(tris_per_material=[n + 1 for n in a["tris_per_material"]]),
                        IndexError, OUT_OF_BOUNDS),
    "count negative": (lambda f, s, a: a.update(tris_per_material=[-n for n in a["tris_per_material"]]),
                       IndexError, OUT_OF_BOUNDS),
    "counts of floats": (lambda f, s, a: a.update(tris_per_material=[n + 0.5 for n in a["tris_per_material"]]),
                         IndexError, OUT_OF_BOUNDS),
    "normals short": (lambda f, s, a: a.update(split_normals=a["split_normals"][:-3]), IndexError, OUT_OF_BOUNDS),
    "corner beyond the corners": (lambda f, s, a: setattr(f.loop_triangles[3], "loops", (0, 1, 10**6)),
                                  IndexError, OUT_OF_BOUNDS),
    "host lookup fails": (lambda f, s, a: setattr(f.vertices[f.loops[0].vertex_index], "co", None), IndexError,
                          OUT_OF_BOUNDS),
    "host lookup out of memory": (lambda f, s, a: f.vertices.__setitem__(f.loops[0].vertex_index, OutOfMemory()),
                                  MemoryError, "host"),
    "tot_tris beyond the triangles": (lambda f, s, a: s.update(tot_tris=s["tot_tris"] + 1), IndexError,
                                      OUT_OF_BOUNDS),
    "tottrisize None": (lambda f, s, a: a.update(tottrisize=None), TypeError, "not subscriptable"),
    "tot_materials missing": (lambda f, s, a: s.pop("tot_materials"), KeyError, "tot_materials"),
    "negative tot_tris": (lambda f, s, a: s.update(tot_tris=-1), ValueError, "negative"),
    "no uv_layers": (lambda f, s, a: delattr(f, "uv_layers"), AttributeError, "uv_layers"),
    "counts without a length": (lambda f, s, a: a.update(tris_per_material=iter(a["tris_per_material"])),
                                TypeError, "len"),
    "normals None": (lambda f, s, a: a.update(split_normals=None), AttributeError, "reshape"),
    "normals of float64": (lambda f, s, a: a.update(split_normals=a["split_normals"].astype(np.float64)),
                           ValueError, "float32"),
}


class OutOfMemory:
    """A host vertex whose position cannot be fetched for want of memory."""

    @property
    def co(self):
        raise MemoryError("host")


def counts_shifted_list(kwargs):
    counts = list(kwargs["tris_per_material"])
    counts[0] += 1
    counts[1] -= 1
    return counts


@pytest.mark.parametrize("violation", INTERFACE_VIOLATIONS)
def test_interface_violation_is_refused(zelk, capsys, violation):
    change, error, text = INTERFACE_VIOLATIONS[violation]
    mesh = the_mesh()
    fake = fake_host_mesh(mesh)
    sizes = {"tot_tris": len(mesh.tris), "tot_materials": 3}
    kwargs = dict(mesh=fake, tottrisize=sizes, material_indices=mesh.material_indices.tolist(),
                  tris_per_material=mesh.counts.tolist(), split_normals=mesh.split_normals)
    change(fake, sizes, kwargs)
    with pytest.raises(error, match=text):
        zelk.get_mesh_tri_data_multi_material__360_to_current(**kwargs)
    assert capsys.readouterr().out == ""


def test_interface_failure_keeps_its_cause(zelk):
    mesh = the_mesh()
    fake = fake_host_mesh(mesh)
    fake.loops = fake.loops[:1]
    with pytest.raises(IndexError, match=OUT_OF_BOUNDS) as caught:
        zelk.get_mesh_tri_data_multi_material__360_to_current(
            fake, {"tot_tris": len(mesh.tris), "tot_materials": 3}, mesh.material_indices, mesh.counts,
            mesh.split_normals)
    assert isinstance(caught.value.__cause__, IndexError)
    assert str(caught.value.__cause__) == "list index out of range"


def test_interface_gatherer_of_nothing(zelk):
    fake = fake_host_mesh(random_mesh(53, 0, 0))
    out = zelk.get_mesh_tri_data_multi_material__360_to_current(fake, {"tot_tris": 0, "tot_materials": 0}, [], [],
                                                                np.zeros(0, np.float32))
    assert out.dtype == np.float32 and out.shape == (0,)
