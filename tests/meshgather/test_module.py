"""The module as Python sees it: initialisation, attributes, argument conversion and errors."""
import ctypes
import decimal
import os
import subprocess
import sys

import numpy as np
import pytest

from meshkit import GATHERER, HostRecord, fake_host_mesh, random_mesh

FUNCTIONS = {"get_material_indices", "get_tri_count_per_material_index", "get_mesh_tri_data_multi_material",
             "get_mesh_tri_data_multi_material__360_to_current", *GATHERER.values()}


def test_import_fails_outside_the_host():
    result = subprocess.run([sys.executable, "-c", "import zelk"], capture_output=True, text=True,
                            env=os.environ.copy())
    assert result.returncode != 0
    assert "No module named 'bpy'" in result.stderr


def test_attributes(zelk):
    assert zelk.np is np
    assert zelk.bpy is sys.modules["bpy"]
    assert zelk.b3d_version == (3, 4, 1)
    assert FUNCTIONS <= set(dir(zelk))
    assert all(callable(getattr(zelk, name)) for name in FUNCTIONS)


def test_second_initialisation_is_refused(zelk):
    init = ctypes.PyDLL(zelk.__file__).PyInit_zelk
    init.restype = ctypes.py_object
    with pytest.raises(ImportError, match="once per process"):
        init()


@pytest.fixture(scope="module")
def small():
    mesh = random_mesh(21, 6, 2)
    return mesh, HostRecord(mesh, "310")


class Address(int):
    pass


def test_integers_of_other_types_are_taken(zelk, small):
    """numpy's integer scalars and int subclasses are integers: taken as addresses and counts."""
    mesh, record = small
    gather = zelk.get_mesh_tri_data_multi_material__310_to_340
    expected = gather(record.address, mesh.material_indices, mesh.counts, mesh.split_normals)
    for address in (np.int64(record.address), np.uint64(record.address), Address(record.address)):
        assert np.array_equal(gather(address, mesh.material_indices, mesh.counts, mesh.split_normals), expected)
    for count in (np.int32(2), np.uint8(2), Address(2)):
        assert np.array_equal(zelk.get_tri_count_per_material_index(mesh.material_indices, count), mesh.counts)
    out = zelk.get_mesh_tri_data_multi_material__360_to_current(
        fake_host_mesh(mesh), {"tot_tris": np.int64(len(mesh.tris)), "tot_materials": np.int32(2)},
        mesh.material_indices, [np.int64(n) for n in mesh.counts], mesh.split_normals)
    assert np.array_equal(out, expected)


def test_keywords_in_any_order(zelk, small):
    mesh, record = small
    counts = zelk.get_tri_count_per_material_index(material_count=2, material_indices=mesh.material_indices)
    assert np.array_equal(counts, mesh.counts)
    out = zelk.get_mesh_tri_data_multi_material__310_to_340(
        split_normals=mesh.split_normals, tris_per_material=counts, material_indices=mesh.material_indices,
        mesh_ptr=record.address)
    assert len(out) == 24 * len(mesh.tris)


class Integer:
    """Converts to an int through __int__ only, as a float or a Decimal does."""

    def __int__(self):
        return 1 << 20


class At:
    """An argument computed from the record's address."""

    def __init__(self, make):
        self.make = make


R = At(lambda address: address)
I32 = np.array([0], np.int32)
F32 = np.zeros(3, np.float32)
BAD_ARGUMENTS = [
    # (function, positional arguments, error, text)
    ("293", (R, I32, I32), TypeError, "missing required argument 'split_normals'"),
    ("get_material_indices", (), TypeError, "missing required argument 'mesh_ptr'"),
    ("293", (R, I32, I32, F32, F32), TypeError, "at most 4"),
    ("293", (R, [0], I32, F32), TypeError, "material_indices"),
    ("310", (R, I32, (0,), F32), TypeError, "tris_per_material"),
    ("350", (R, I32, I32, [0.0] * 3), TypeError, "split_normals"),
    ("350", (R, I32.astype(np.int64), I32, F32), ValueError, "material_indices"),
    ("350", (R, I32.astype(">i4"), I32, F32), ValueError, "material_indices"),
    ("350", (R, I32, I32.reshape(1, 1), F32), ValueError, "tris_per_material"),
    ("350", (R, I32, I32, F32.astype(np.float64)), ValueError, "split_normals"),
    ("350", (R, I32, I32, F32.reshape(1, 3)), ValueError, "split_normals"),
    ("get_mesh_tri_data_multi_material", (R, I32, [0], F32), TypeError, "tris_per_material"),
    ("get_mesh_tri_data_multi_material", (R, I32, I32, F32[None]), ValueError, "split_normals"),
    ("293", (str(1 << 20), I32, I32, F32), TypeError, "mesh_ptr"),
    ("293", (None, I32, I32, F32), TypeError, "mesh_ptr"),
    ("293", (1 << 64, I32, I32, F32), OverflowError, ""),
    ("get_material_indices", (b"1",), TypeError, "mesh_ptr"),
    ("get_tri_count_per_material_index", (I32, 1 << 31), OverflowError, "material_count"),
    ("get_tri_count_per_material_index", (I32, "3"), TypeError, "material_count"),
    ("get_tri_count_per_material_index", ([0], 1), TypeError, "material_indices"),
    ("get_mesh_tri_data_multi_material__360_to_current", (None, type("D", (dict,), {})(), I32, I32, F32),
     TypeError, "tottrisize"),
    ("get_mesh_tri_data_multi_material__360_to_current", (None, [("tot_tris", 0)], I32, I32, F32),
     TypeError, "tottrisize"),
    # Addresses and counts are ints: a float would be truncated to another address or count, a
    # bool taken as 0 or 1, and a negative address read as one near the top of memory.
    *[(name, (address, I32, I32, F32), error, text)
      for name in ("293", "310", "350", "get_mesh_tri_data_multi_material")
      for address, error, text in (
          (At(lambda address: address + 0.9), TypeError, "mesh_ptr must be an int, not float"),
          (True, TypeError, "mesh_ptr must be an int, not bool"),
          (np.True_, TypeError, "mesh_ptr must be an int, not numpy.bool_"),
          (Integer(), TypeError, "mesh_ptr must be an int, not Integer"),
          (At(decimal.Decimal), TypeError, "mesh_ptr must be an int, not decimal.Decimal"),
          (-8, ValueError, "mesh_ptr is a negative address"),
          (-(1 << 63), ValueError, "mesh_ptr is a negative address"),
      )],
    ("get_material_indices", (1.9,), TypeError, "mesh_ptr must be an int, not float"),
    ("get_material_indices", (At(float),), TypeError, "mesh_ptr must be an int, not float"),
    ("get_material_indices", (True,), TypeError, "mesh_ptr must be an int, not bool"),
    ("get_material_indices", (np.float64(1 << 20),), TypeError, "mesh_ptr must be an int, not numpy.float64"),
    ("get_material_indices", (-1,), ValueError, "mesh_ptr is a negative address"),
    ("get_tri_count_per_material_index", (I32, 2.0), TypeError, "material_count must be an int, not float"),
    ("get_tri_count_per_material_index", (I32, 1.9), TypeError, "material_count must be an int, not float"),
    ("get_tri_count_per_material_index", (I32, True), TypeError, "material_count must be an int, not bool"),
    ("get_tri_count_per_material_index", (I32, np.float32(2)), TypeError, "material_count"),
    ("get_tri_count_per_material_index", (I32, Integer()), TypeError, "material_count"),
    ("get_mesh_tri_data_multi_material__360_to_current",
     (None, {"tot_tris": 1.0, "tot_materials": 1}, I32, I32, F32), TypeError, "tot_tris must be an int, not float"),
    ("get_mesh_tri_data_multi_material__360_to_current",
     (None, {"tot_tris": 0, "tot_materials": True}, I32, I32, F32), TypeError, "tot_materials must be an int"),
]


@pytest.mark.parametrize("name,args,error,text", BAD_ARGUMENTS)
def test_arguments_that_do_not_convert(zelk, small, name, args, error, text):
    _, record = small
    function = getattr(zelk, GATHERER.get(name, name))
    args = [a.make(record.address) if isinstance(a, At) else a for a in args]
    with pytest.raises(error, match=text):
        function(*args)


@pytest.mark.parametrize("kwargs,text", [
    ({"mesh_ptr": 1, "material_indices": None, "tris_per_material": None, "split_normals": None, "split": None},
     "at most 4"),
    ({"mesh_ptr": 1, "material_indices": None, "tris_per_material": None, "split": None}, "split_normals"),
    ({"material_indices": None, "tris_per_material": None, "split_normals": None}, "mesh_ptr"),
])
def test_keyword_errors(zelk, kwargs, text):
    with pytest.raises(TypeError, match=text):
        zelk.get_mesh_tri_data_multi_material__293_to_300(**kwargs)


def test_argument_given_twice(zelk):
    with pytest.raises(TypeError):
        zelk.get_tri_count_per_material_index(I32, 1, material_indices=I32)
