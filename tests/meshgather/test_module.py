"""The module as Python sees it: initialisation, attributes, argument conversion and errors."""
import ctypes
import decimal
import os
import subprocess
import sys

import numpy as np
import pytest

from meshkit import GATHERER, HostRecord, random_mesh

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


class Integer:
    def __int__(self):
        return self.value


def test_mesh_ptr_converts_like_int(zelk, small):
    mesh, record = small
    gather = zelk.get_mesh_tri_data_multi_material__310_to_340
    expected = gather(record.address, mesh.material_indices, mesh.counts, mesh.split_normals)
    wrapped = Integer()
    wrapped.value = record.address
    for address in (float(record.address) + 0.75, np.int64(record.address), wrapped,
                    decimal.Decimal(record.address) + decimal.Decimal("0.5")):
        assert np.array_equal(gather(address, mesh.material_indices, mesh.counts, mesh.split_normals), expected)


def test_keywords_in_any_order(zelk, small):
    mesh, record = small
    counts = zelk.get_tri_count_per_material_index(material_count=2, material_indices=mesh.material_indices)
    assert np.array_equal(counts, mesh.counts)
    out = zelk.get_mesh_tri_data_multi_material__310_to_340(
        split_normals=mesh.split_normals, tris_per_material=counts, material_indices=mesh.material_indices,
        mesh_ptr=record.address)
    assert len(out) == 24 * len(mesh.tris)


I32 = np.array([0], np.int32)
F32 = np.zeros(3, np.float32)
BAD_ARGUMENTS = [
    # (function, positional arguments with "R" for the record's address, error, text)
    ("293", ("R", I32, I32), TypeError, "missing required argument 'split_normals'"),
    ("get_material_indices", (), TypeError, "missing required argument 'mesh_ptr'"),
    ("293", ("R", I32, I32, F32, F32), TypeError, "at most 4"),
    ("293", ("R", [0], I32, F32), TypeError, "material_indices"),
    ("310", ("R", I32, (0,), F32), TypeError, "tris_per_material"),
    ("350", ("R", I32, I32, [0.0] * 3), TypeError, "split_normals"),
    ("350", ("R", I32.astype(np.int64), I32, F32), ValueError, "material_indices"),
    ("350", ("R", I32.astype(">i4"), I32, F32), ValueError, "material_indices"),
    ("350", ("R", I32, I32.reshape(1, 1), F32), ValueError, "tris_per_material"),
    ("350", ("R", I32, I32, F32.astype(np.float64)), ValueError, "split_normals"),
    ("350", ("R", I32, I32, F32.reshape(1, 3)), ValueError, "split_normals"),
    ("get_mesh_tri_data_multi_material", ("R", I32, [0], F32), TypeError, "tris_per_material"),
    ("get_mesh_tri_data_multi_material", ("R", I32, I32, F32[None]), ValueError, "split_normals"),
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
]


@pytest.mark.parametrize("name,args,error,text", BAD_ARGUMENTS)
def test_arguments_that_do_not_convert(zelk, small, name, args, error, text):
    _, record = small
    function = getattr(zelk, GATHERER.get(name, name))
    args = [record.address if isinstance(a, str) and a == "R" else a for a in args]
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
