"""Hostile host input: colliding node names, arrays of the wrong dtype or length, counts that do
not fit, texts XML cannot hold and lone surrogates. Each is refused with the documented exception
and adds nothing, or passes through unharmed."""
import json
import os
import struct
import subprocess
import sys
import textwrap
import xml.etree.ElementTree as ElementTree
from decimal import Decimal
from fractions import Fraction

import numpy as np
import pytest

import zelkplugin as z
import zelkmesh
from renderer_standin import f32, i32, record_text, text as wire_text

IDENTITY = [1.0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]
TRI = [1.0, 2, 3, 4, 5, 6, 7, 8, 9]
NAMES = ["node_id", "node_path", "transform", "material_names", "tottrisize", "loops",
         "vertex_indexes", "split_coords", "split_normals", "split_uvs", "material_indices",
         "scale_factor", "visiable"]


@pytest.fixture
def s():
    session = z.CreateSession()
    yield session
    z.DestroySession(session)


def scene(s, tmp_path):
    path = tmp_path / "scene.zelkmesh"
    z.ZelkSaveRawToFile(s, str(path))
    return zelkmesh.read(path)


def blender(node="node", **change):
    """BlenderAddNode arguments of one triangle, with `change` replacing named ones."""
    args = dict(node_id=node, node_path="/" + node, transform=IDENTITY, material_names=["Mat"],
                tottrisize=np.arange(3, dtype=np.int32), loops=np.arange(3, dtype=np.int32),
                vertex_indexes=np.arange(9, dtype=np.float32),
                split_coords=np.zeros(9, np.float32), split_normals=np.zeros(6, np.float32),
                split_uvs=np.zeros(1, np.int32), material_indices=np.zeros(1, np.int32),
                scale_factor=1.0, visiable=True)
    args.update(change)
    return [args[name] for name in NAMES]


def max_node(s, node, material="Mat", positions=TRI):
    z.MaxBeginNode(s, node, IDENTITY, True)
    z.MaxAddTriangles(s, material, 1, positions, [], [], z.XYZ)
    z.MaxEndNode(s)


def blender_node(s, node, material="Mat", positions=TRI):
    z.BlenderAddNode(s, *blender(node, material_names=[material],
                                 vertex_indexes=np.array(positions, np.float32)))


# (first node, later node, material): the later node's mesh name is taken.
COLLISIONS = [
    ("Cube_2", "Cube@2", "Mat"),
    ("Cube@2", "Cube_2", "Mat"),
    (None, "_g_m_zelk", ""),  # the carrier mesh "@g@m@zelk_" of every send
    (None, "@g@m@zelk", ""),
]


@pytest.mark.parametrize("add", [max_node, blender_node], ids=["Max", "Blender"])
@pytest.mark.parametrize("first,later,material", COLLISIONS)
def test_a_taken_mesh_name_refuses_the_later_node_and_adds_nothing(s, tmp_path, add, first, later,
                                                                   material):
    if first:
        add(s, first, material)
    before = scene(s, tmp_path)
    with pytest.raises(ValueError) as refused:
        add(s, later, material, positions=[9.0] * 9)
    assert later in str(refused.value)
    assert (first or "@g@m@zelk_") in str(refused.value)
    after = scene(s, tmp_path)
    assert after.instances == before.instances
    assert {n: m.positions.tolist() for n, m in after.meshes.items()} == \
        {n: m.positions.tolist() for n, m in before.meshes.items()}
    # The refused node's triangles are gone, not waiting for the next node.
    max_node(s, "next")
    assert list(scene(s, tmp_path).meshes)[-1] == "next_Mat"
    assert scene(s, tmp_path).meshes["next_Mat"].positions.size == 9


def test_a_node_keeps_its_own_mesh_name_across_ends(s, tmp_path):
    max_node(s, "Cube_2")
    max_node(s, "Cube_2", positions=[5.0] * 9)
    result = scene(s, tmp_path)
    assert z.ZelkInstanceCount(s) == 2
    assert result.meshes["Cube@2_Mat"].positions.tolist() == [5.0] * 9


# Arrays whose dtype BlenderAddNode does not read: (argument, value, what the error names).
REFUSED_ARRAYS = [
    ("tottrisize", np.array([0, 1, 2**32 + 1], np.int64), "int32"),   # read as 1 before
    ("tottrisize", np.array([0, 1, 2], np.uint64) + np.uint64(2**63), "int32"),
    ("loops", np.array([0.0, 1.5, 2.0]), "int32"),
    ("loops", np.array([0.0, np.nan, 2.0]), "int32"),
    ("split_uvs", np.array(["0"]), "int32"),
    ("material_indices", np.array([0j]), "int32"),
    ("material_indices", np.array([None], object), "int32"),
    ("vertex_indexes", np.full(9, 1e39), "float32"),
    ("split_coords", np.zeros(9, np.complex64), "float32"),
    ("split_normals", ["0"] * 6, "float32"),
    ("tottrisize", [0, 1, 2.5], "int32"),
]


@pytest.mark.parametrize("argument,value,needed", REFUSED_ARRAYS,
                         ids=[f"{a}-{i}" for i, (a, _, _) in enumerate(REFUSED_ARRAYS)])
def test_an_array_that_does_not_convert_exactly_is_refused(s, tmp_path, argument, value, needed):
    with pytest.raises(TypeError, match=f"{argument}.*{needed}"):
        z.BlenderAddNode(s, *blender(**{argument: value}))
    assert z.ZelkInstanceCount(s) == 0


@pytest.mark.parametrize("change", [
    dict(tottrisize=np.arange(3, dtype=np.int64), loops=np.arange(3, dtype=np.uint16)),
    dict(loops=np.array([0.0, 1.0, 2.0]), split_uvs=np.array([False])),
    dict(vertex_indexes=np.arange(9, dtype=np.float64), split_normals=np.zeros(6, np.float16)),
    dict(tottrisize=[0, 1, 2], vertex_indexes=list(range(9)), material_indices=(0,)),
    dict(tottrisize=np.arange(3, dtype=">i4"), split_coords=np.zeros(9, ">f4")),
], ids=["integers", "whole-floats-and-bools", "floats", "lists", "byte-swapped"])
def test_an_array_of_another_dtype_that_converts_exactly_is_taken(s, tmp_path, change):
    z.BlenderAddNode(s, *blender())
    expected = scene(s, tmp_path).meshes["node_Mat"]
    z.DestroySession(s)
    other = z.CreateSession()
    try:
        z.BlenderAddNode(other, *blender(**change))
        got = scene(other, tmp_path).meshes["node_Mat"]
    finally:
        z.DestroySession(other)
    assert got.positions.tolist() == expected.positions.tolist()
    assert got.uvs.tolist() == expected.uvs.tolist()


@pytest.mark.parametrize("call,error", [
    (lambda s: z.MaxAddIndexTriangles(s, "m", 3, TRI, [], [], 4, [0, 1, 2, 0], z.XYZ), ValueError),
    (lambda s: z.MaxAddIndexTriangles(s, "m", 3, TRI, [], [], 0, [0, 1, 2, 2, 1, 0], z.XYZ), ValueError),
    (lambda s: z.MaxAddTriangles(s, "m", 0, TRI, [], [], z.XYZ), ValueError),
    (lambda s: z.MaxAddIndexTriangles(s, "m", 3, TRI, [], [], 3, np.array([0, 1, 2.5], np.float32), z.XYZ),
     TypeError),
    (lambda s: z.MaxAddIndexTriangles(s, "m", 3, TRI, [], [], 3, [0, 1, 2**32 + 2], z.XYZ), TypeError),
    (lambda s: z.MaxAddTriangles(s, "m", 1, TRI, [1j] * 9, [], z.XYZ), TypeError),
    (lambda s: z.MaxAddTriangles(s, "m", 1, [TRI], [], [], z.XYZ), TypeError),
    (lambda s: z.MaxAddTriangles(s, "m", 1, TRI, [], [1e300] * 6, z.XYZ), TypeError),
], ids=["four-indices", "indices-for-count-0", "positions-for-count-0", "fractional-index",
        "index-past-int32", "complex-normals", "nested-list", "uv-past-float32"])
def test_list_counts_and_values_that_do_not_fit_add_nothing(s, tmp_path, call, error):
    z.MaxBeginNode(s, "n", IDENTITY, True)
    with pytest.raises(error):
        call(s)
    z.MaxEndNode(s)
    assert z.ZelkInstanceCount(s) == 0


def test_number_lists_take_arrays_and_whole_floats(s, tmp_path):
    z.MaxBeginNode(s, "n", IDENTITY, True)
    z.MaxAddIndexTriangles(s, "m", 3, np.array(TRI)[::-1][::-1], (), [], 3, [0.0, 1.0, np.int64(2)], z.ZYX)
    z.MaxEndNode(s)
    mesh = scene(s, tmp_path).meshes["n_m"]
    assert mesh.indices.tolist() == [0, 1, 2]
    assert mesh.positions.tolist() == [3.0, 2, 1, 6, 5, 4, 9, 8, 7]


# Values a float argument rounds to nearest, ties to even: past float32's precision, below its
# normal range, at its largest finite value, signed zero, integers and a bool.
IN_RANGE = [0.1, 1 / 3, -0.0, 1e-40, 2.0 ** -149, 16777217.0, 1.0000000596046448,
            3.4028234663852886e38, 7, True, -2.5e-3, 123456.789, 0.7, 1e30, -1e-30, 2]


def wire(record):
    return bytes.fromhex(record["hex"])


def begun(begin):
    """A call that begins a node with `begin(s, transform)` and ends it with one triangle."""
    def call(s, transform):
        begin(s, transform)
        z.MaxAddTriangle(s, "m", TRI, TRI, [0.0] * 6)
        z.MaxEndNode(s)
    return call


def triangle(slot):
    """A call that adds one triangle with `value` as its positions (0), normals (1) or uvs (2)."""
    def call(s, value):
        args = [TRI, TRI, [0.0] * 6]
        args[slot] = value
        z.MaxBeginNode(s, "t", IDENTITY, True)
        try:
            z.MaxAddTriangle(s, "m", *args)
        finally:
            z.MaxEndNode(s)
    return call


def last_transform(link, tmp_path, records):
    return scene(link.session, tmp_path).instances[-1].transform


def mesh_values(member):
    return lambda link, tmp_path, records: getattr(scene(link.session, tmp_path).meshes["t_m"],
                                                   member).tolist()


def scene_view_camera(link, tmp_path, records):
    data = wire(link.sent(lambda: z.SendScenes(link.session, "m"))[0])
    start = i32(4) + wire_text("m") + i32(1) + wire_text("s") + wire_text("S")
    assert data.startswith(start)
    return struct.unpack_from("<9f", data, len(start))


def sent_camera(link, tmp_path, records):
    assert len(records) == 1 and wire(records[0]).startswith(i32(5))
    return struct.unpack_from("<9f", wire(records[0]), 4)


def source_node(s):
    max_node(s, "src")


def saved(s, path):
    z.ZelkSaveRawToFile(s, str(path))
    return path.read_bytes()


# (argument, length, preparation, call with the value, the values stored or sent)
FIXED_LISTS = [
    ("transform", 16, None, begun(lambda s, t: z.MaxBeginNode(s, "n", t, True)), last_transform),
    ("transform", 16, None, begun(lambda s, t: z.MaxBeginNodeHint(s, "n", t, 1, True)),
     last_transform),
    ("transform", 16, None, begun(lambda s, t: z.ZelkBeginNode(s, "n", t, "/n", True)),
     last_transform),
    ("transform", 16, None, begun(lambda s, t: z.ZelkBeginNodeHint(s, "n", t, 1, "/n", True)),
     last_transform),
    ("transform", 16, source_node, lambda s, t: z.MaxDuplicateNode(s, "src", "dup", t, True),
     last_transform),
    ("transform", 16, source_node,
     lambda s, t: z.ZelkDuplicateNode(s, "src", "dup", t, "/dup", True), last_transform),
    ("transform", 16, None, lambda s, t: z.BlenderAddNode(s, *blender(transform=t)),
     last_transform),
    ("posData", 9, None, triangle(0), mesh_values("positions")),
    ("normalData", 9, None, triangle(1), mesh_values("normals")),
    ("uvData", 6, None, triangle(2), mesh_values("uvs")),
    ("cameraTransform", 9, None, lambda s, c: z.AddScene(s, "s", "S", c, 1.0), scene_view_camera),
    ("cameraTransform", 9, None, lambda s, c: z.SendCameraTransformFov(s, c, 1.0), sent_camera),
]
FIXED_IDS = ["MaxBeginNode", "MaxBeginNodeHint", "ZelkBeginNode", "ZelkBeginNodeHint",
             "MaxDuplicateNode", "ZelkDuplicateNode", "BlenderAddNode", "MaxAddTriangle-posData",
             "MaxAddTriangle-normalData", "MaxAddTriangle-uvData", "AddScene",
             "SendCameraTransformFov"]


def plain_tuple(values):
    """Only Python floats and ints, which the module reads without numpy."""
    return tuple(int(v) if isinstance(v, bool) else v for v in values)


@pytest.mark.parametrize("form", [list, plain_tuple, np.array],
                         ids=["list", "plain-tuple", "float64-array"])
@pytest.mark.parametrize("argument,length,prepare,call,stored", FIXED_LISTS, ids=FIXED_IDS)
def test_a_fixed_list_stores_each_value_as_a_float_argument_rounds_it(link, tmp_path, form,
                                                                      argument, length, prepare,
                                                                      call, stored):
    if prepare:
        prepare(link.session)
    values = IN_RANGE[:length]
    records = link.sent(lambda: call(link.session, form(values)))
    assert f32(*stored(link, tmp_path, records)) == f32(*values)


# (value of length n, what the message says after "<argument>: needs ")
REFUSED_FIXED = [
    (lambda n: [1e40] * n, lambda n: "float32 values; 1e+40 is outside float32"),
    (lambda n: [0] * (n - 1) + [10**40], lambda n: "float32 values; 1e+40 is outside float32"),
    (lambda n: np.full(n, -1e40), lambda n: "float32 values; -1e+40 is outside float32"),
    (lambda n: [np.float64(1e40)] + [np.float32(0)] * (n - 1),
     lambda n: "float32 values; 1e+40 is outside float32"),
    (lambda n: [-(10**400)] + [0.0] * (n - 1),
     lambda n: "float32 values; an int of 1329 bits is outside float32"),
    # A value past float32 beside one only numpy's route reads: that route's message.
    (lambda n: [1e40] + [Decimal(1)] * (n - 1),
     lambda n: "float32 values; a object array is not converted"),
    (lambda n: [0.0] * (n - 1), lambda n: f"{n} float32 values; got {n - 1}"),
    (lambda n: np.zeros(n + 1), lambda n: f"{n} float32 values; got {n + 1}"),
    (lambda n: np.zeros((n, 1)),
     lambda n: "float32 values; a list of numbers has one dimension, not 2"),
    (lambda n: "0" * n, lambda n: f"float32 values; a <U{n} array is not converted"),
    (lambda n: None, lambda n: "float32 values; a object array is not converted"),
]
REFUSED_FIXED_IDS = ["past-float32", "int-past-float32", "float64-array-past-float32",
                     "float64-scalar-past-float32", "int-past-float64", "decimal-beside-past",
                     "one-short", "one-over", "column", "text", "none"]


@pytest.mark.parametrize("value,message", REFUSED_FIXED, ids=REFUSED_FIXED_IDS)
@pytest.mark.parametrize("argument,length,prepare,call,stored", FIXED_LISTS, ids=FIXED_IDS)
def test_a_fixed_list_that_does_not_convert_exactly_is_refused_and_adds_nothing(
        link, tmp_path, value, message, argument, length, prepare, call, stored):
    s = link.session
    if prepare:
        prepare(s)
    before = saved(s, tmp_path / "before.zelkmesh")

    def refused():
        with pytest.raises(TypeError) as error:
            call(s, value(length))
        assert str(error.value) == f"{argument}: needs {message(length)}"
    assert link.sent(refused) == []
    assert saved(s, tmp_path / "after.zelkmesh") == before
    assert wire(link.sent(lambda: z.SendScenes(s, "m"))[0]) == i32(4) + wire_text("m") + i32(0)


# Whole numbers that round to float32 one way from int64 (or uint64) and the other way through
# float64, which numpy's dtype for a list decides; and signalling NaNs, which float64 quiets.
BIG = 2**60 + 2**36 + 1
HUGE = 2**64 - 2**39 - 1
SNAN32 = np.uint32(0x7F800001).view(np.float32)
SNAN16 = np.uint16(0x7D01).view(np.float16)
FLOATS = [0.1, -1 / 3, -0.0, 1e-40, 3.4028234663852886e38, float("inf"), float("nan"),
          -float("inf"), 16777217.0, 2.0**-149, 1e30, 0.7, -2.5e-3, 123456.789, 1e-30, 5.0]
WHOLE = [BIG, -BIG, 16777217, -(2**63), 2**53 + 1, 0, 7, -1, 2**40 + 3, 5, 6, 7, 8, 9, 10, 11]


def cycle(values, dtype=None):
    """A form made from `values`, repeated to the length asked, as an array of `dtype`."""
    def form(n):
        taken = (values * n)[:n]
        return taken if dtype is None else np.array(taken, dtype)
    return form


# The forms a host script passes a fixed list in: every one is taken, each value the float32
# that numpy's astype(float32) makes of numpy's reading of the whole argument.
ACCEPTED_FORMS = {
    "list": lambda n: IN_RANGE[:n],
    "tuple": lambda n: tuple(IN_RANGE[:n]),
    "float32-array": cycle(FLOATS, np.float32),
    "float64-array": cycle(FLOATS, np.float64),
    # A signalling NaN, 1, -0, the smallest subnormal, the largest finite, infinities, a NaN.
    "float16-array": lambda n: cycle([0x7D01, 0x3C00, 0x8000, 0x0001, 0x7BFF, 0x7C00, 0xFC00,
                                      0x7E00, 0x3555, 0x83FF], np.uint16)(n).view(np.float16),
    "int64-array": cycle(WHOLE, np.int64),
    "uint64-array": cycle([HUGE, 2**63 + 2**39 + 1, 3], np.uint64),
    "int32-array": cycle([2**31 - 1, -(2**31), 16777217, 5], np.int32),
    "uint8-array": cycle([255, 0, 7], np.uint8),
    "bool-array": cycle([True, False, True], np.bool_),
    "strided-float32-view": lambda n: np.arange(2 * n, dtype=np.float32)[::2] / np.float32(3),
    "reversed-float64-view": lambda n: np.array((FLOATS * n)[:n])[::-1],
    "float32-scalars": lambda n: list(np.array((FLOATS * n)[:n], np.float32)),
    "float64-scalars": lambda n: list(np.array((FLOATS * n)[:n])),
    "int-scalars": cycle([np.int64(BIG), np.int32(-5), np.uint8(200), np.int16(-300)]),
    "uint64-scalars": cycle([np.uint64(HUGE), np.uint32(7), np.bool_(True)]),
    "uint64-beside-an-int": cycle([np.uint64(HUGE), 1]),
    "float16-and-int16-scalars": cycle([np.float16(0.1), SNAN16, np.int16(-300), np.float32(2)]),
    "whole-numbers": cycle(WHOLE),
    "whole-numbers-and-a-float": lambda n: WHOLE[:n - 1] + [0.5],
    "bools": cycle([True, False, np.bool_(True), np.bool_(False)]),
    "past-64-bits": cycle([10**20, BIG, -(10**30), 2.5]),
    "past-int64": cycle([2**63 + 2**39 + 1, HUGE]),
    "infinities-and-nan": cycle([float("inf"), -float("inf"), float("nan"), 1.0]),
    "signalling-nans": cycle([SNAN32, np.float32(1)]),
    "signalling-nan-beside-a-float": cycle([SNAN32, 1.0]),
    "signalling-half-beside-an-int": cycle([SNAN16, np.int32(1)]),
    # Read by numpy's route, as before.
    "byte-swapped-array": cycle(FLOATS, ">f8"),
    "range": lambda n: range(n),
    "float-subclass": lambda n: [type("Real", (float,), {})(v) for v in FLOATS[:n]],
}


def as_float32(value):
    with np.errstate(invalid="ignore"):  # a signalling NaN warns as it is cast
        return np.asarray(value).astype(np.float32).tobytes()


def transform_bytes(link, tmp_path, records):
    return scene(link.session, tmp_path).instances[-1].transform_bytes


def mesh_bytes(member):
    return lambda link, tmp_path, records: getattr(
        scene(link.session, tmp_path).meshes["t_m"], member).tobytes()


def sent_camera_bytes(link, tmp_path, records):
    assert len(records) == 1 and wire(records[0]).startswith(i32(5))
    return wire(records[0])[4:40]


# (argument, length, call with the value, the bytes stored or sent): one call per length and
# sink; every fixed list goes through the same conversion.
FORM_SINKS = [
    ("transform", 16, begun(lambda s, t: z.MaxBeginNode(s, "n", t, True)), transform_bytes),
    ("posData", 9, triangle(0), mesh_bytes("positions")),
    ("uvData", 6, triangle(2), mesh_bytes("uvs")),
    ("cameraTransform", 9, lambda s, c: z.SendCameraTransformFov(s, c, 1.0), sent_camera_bytes),
]


@pytest.mark.parametrize("form", ACCEPTED_FORMS.values(), ids=ACCEPTED_FORMS.keys())
@pytest.mark.parametrize("argument,length,call,stored", FORM_SINKS,
                         ids=[f"{a}-{n}" for a, n, _, _ in FORM_SINKS])
def test_every_form_of_a_fixed_list_stores_what_numpy_makes_of_it(link, tmp_path, form, argument,
                                                                 length, call, stored):
    value = form(length)
    records = link.sent(lambda: call(link.session, value))
    assert stored(link, tmp_path, records) == as_float32(value)


def scene_view_fov(link, tmp_path, records):
    data = wire(link.sent(lambda: z.SendScenes(link.session, "m"))[0])
    start = len(i32(4) + wire_text("m") + i32(1) + wire_text("s") + wire_text("S")) + 36
    return data[start:start + 4]


def sent_fov(link, tmp_path, records):
    assert len(records) == 1 and wire(records[0]).startswith(i32(5))
    return wire(records[0])[40:44]


def scaled_corner(link, tmp_path, records):
    return scene(link.session, tmp_path).meshes["node_Mat"].positions[:1].tobytes()


def camera_property(link, tmp_path, records):
    """The property as the camera's document holds it; None for JSON's null (not finite)."""
    records = link.sent(lambda: z.ZelkSendCamera(link.session))
    shown = json.loads(record_text(records[0], 0))["v"]
    return None if shown is None else np.float32(shown).tobytes()


def template_material(s):
    z.ZelkSetMaterialVersion(s, z.MAT_V2)
    z.ZelkAddMaterial(s, "wood")


def materials(s, path):
    z.ZelkSaveMaterialToFile(s, str(path))
    return path.read_bytes()


# Every float32 argument: (name, preparation, call with the value, the bytes stored or sent of
# it, or None where nothing shows them exactly).
FLOAT_ARGUMENTS = [
    ("fov", None, lambda s, v: z.AddScene(s, "s", "S", [0.0] * 9, v), scene_view_fov),
    ("fov", None, lambda s, v: z.SendCameraTransformFov(s, [0.0] * 9, v), sent_fov),
    ("scale_factor", None,
     lambda s, v: z.BlenderAddNode(s, *blender(vertex_indexes=np.ones(9, np.float32),
                                               scale_factor=v)), scaled_corner),
    ("value", None, lambda s, v: z.ZelkSetEntityFloatProperty(s, z.ET_CAMERA, "", "v", v),
     camera_property),
    ("value", template_material,
     lambda s, v: z.ZelkSetMaterialFloatProperty(s, "wood", "Roughness", v), None),
    ("scale", None, lambda s, v: z.ZelkSetSceneSettings(s, v, z.Right, z.CW), None),
]
FLOAT_IDS = ["AddScene", "SendCameraTransformFov", "BlenderAddNode", "ZelkSetEntityFloatProperty",
             "ZelkSetMaterialFloatProperty", "ZelkSetSceneSettings"]

# What a float32 argument takes: anything float() takes of a number, rounded through float64.
FLOAT_VALUES = {
    "float": 0.1, "negative-zero": -0.0, "subnormal": 1e-40, "largest": 3.4028234663852886e38,
    "int": 7, "bool": True, "whole-past-2**53": BIG, "past-64-bits": 10**20,
    "float32-scalar": np.float32(0.1), "float64-scalar": np.float64(1 / 3),
    "int64-scalar": np.int64(BIG), "uint8-scalar": np.uint8(200), "bool-scalar": np.bool_(True),
    "one-element-array": np.array([0.25], np.float32), "infinity": float("inf"),
    "negative-infinity": -float("inf"), "nan": float("nan"), "fraction": Fraction(1, 3),
    "decimal": Decimal("0.1"),
}


@pytest.mark.parametrize("value", FLOAT_VALUES.values(), ids=FLOAT_VALUES.keys())
@pytest.mark.parametrize("argument,prepare,call,stored", FLOAT_ARGUMENTS, ids=FLOAT_IDS)
def test_a_float32_argument_stores_its_value_as_float64_rounds_to_float32(
        link, tmp_path, value, argument, prepare, call, stored):
    if prepare:
        prepare(link.session)
    records = link.sent(lambda: call(link.session, value))
    if stored:
        expected = as_float32(float(value))
        shown = stored(link, tmp_path, records)
        assert shown == expected or (shown is None and not np.isfinite(float(value)))


@pytest.mark.parametrize("value,what", [
    (1e40, "1e+40"),
    (-1e40, "-1e+40"),
    (10**40, "1e+40"),
    (np.float64(1e40), "1e+40"),
    (np.array([1e40]), "1e+40"),
    (-(10**400), "an int of 1329 bits"),
], ids=["float", "negative", "int", "float64-scalar", "one-element-array", "int-past-float64"])
@pytest.mark.parametrize("argument,prepare,call,stored", FLOAT_ARGUMENTS, ids=FLOAT_IDS)
def test_a_float32_argument_past_float32_is_refused_and_changes_nothing(
        link, tmp_path, value, what, argument, prepare, call, stored):
    s = link.session
    if prepare:
        prepare(s)
    before = saved(s, tmp_path / "before.zelkmesh"), materials(s, tmp_path / "before.xml")

    def refused():
        with pytest.raises(TypeError) as error:
            call(s, value)
        assert str(error.value) == f"{argument}: needs a float32 value; {what} is outside float32"
    assert link.sent(refused) == []
    assert (saved(s, tmp_path / "after.zelkmesh"), materials(s, tmp_path / "after.xml")) == before
    assert wire(link.sent(lambda: z.SendScenes(s, "m"))[0]) == i32(4) + wire_text("m") + i32(0)
    assert record_text(link.sent(lambda: z.ZelkSendCamera(s))[0], 0) == "null"


@pytest.mark.parametrize("value", ["0.5", None, 1j, np.zeros(2), [0.5]],
                         ids=["text", "none", "complex", "two-element-array", "list"])
@pytest.mark.parametrize("argument,prepare,call,stored", FLOAT_ARGUMENTS, ids=FLOAT_IDS)
def test_a_float32_argument_that_is_no_number_is_refused_as_before(link, value, argument, prepare,
                                                                   call, stored):
    if prepare:
        prepare(link.session)
    with pytest.raises(TypeError, match="incompatible function arguments"):
        call(link.session, value)


@pytest.mark.parametrize("value,refused", [
    (IN_RANGE, False),
    (np.array(IN_RANGE), False),
    ([1.0, 1e40], True),
    ("012", True),
    (None, True),
    ([[1.0]], True),
], ids=["list", "float64-array", "past-float32", "text", "none", "nested"])
def test_a_float_array_property_is_converted_as_every_host_list_is(link, value, refused):
    s = link.session
    if refused:
        with pytest.raises(TypeError, match="^value: needs .*float32"):
            z.ZelkSetEntityFloatArrayProperty(s, z.ET_CAMERA, "", "v", value)
    else:
        z.ZelkSetEntityFloatArrayProperty(s, z.ET_CAMERA, "", "v", value)
    records = link.sent(lambda: z.ZelkSendCamera(s))
    assert len(records) == 1
    document = record_text(records[0], 0)
    if refused:
        assert document == "null"
    else:
        assert f32(*json.loads(document)["v"]) == f32(*IN_RANGE)


def xml_safe(text):
    """`text` with every character XML 1.0 cannot hold as U+FFFD."""
    def holds(c):
        return c in "\t\n\r" or " " <= c <= "\ud7ff" or "\ue000" <= c <= "\ufffd" or c > "\uffff"
    return "".join(c if holds(c) else "\ufffd" for c in text)


@pytest.mark.parametrize("text", ["wood\x01", "wood\x00x", "\x1b[0m", "\ufffe", "\ud800", "a\udc00b"])
def test_material_xml_stays_well_formed_with_any_id_or_text(s, tmp_path, text):
    z.ZelkSetMaterialVersion(s, z.MAT_V2)
    z.ZelkAddMaterial(s, text)
    z.ZelkSetMaterialStringProperty(s, text, "Texture", "t" + text + "t")
    path = tmp_path / "materials.xml"
    z.ZelkSaveMaterialToFile(s, str(path))
    root = ElementTree.parse(path).getroot()  # raises when the file is not well-formed
    material = root.find("Material_2")
    assert material.find("id").text == xml_safe(text)
    assert material.find("Texture").text == xml_safe(("t" + text + "t").split("\0")[0])


def test_lone_surrogates_pass_through_as_utf16_units(s, tmp_path):
    max_node(s, "n\ud800", material="m\udfff")
    result = scene(s, tmp_path)
    assert list(result.meshes) == ["n\ud800_m\udfff"]
    assert result.instances[0].material == "m\udfff"
    # A pair given as two code points is the same text as the character itself.
    max_node(s, "\ud83d\ude00")
    assert "\U0001F600_Mat" in scene(s, tmp_path).meshes
    with pytest.raises(TypeError):
        z.MaxBeginNode(s, b"bytes", IDENTITY, True)


MEMORY_CHILD = """
import resource, numpy as np, zelkplugin as z
IDENTITY = [1.0] * 16
def node(s, t, corners):
    z.BlenderAddNode(s, "n", "/n", IDENTITY, ["A"], corners, np.broadcast_to(np.int32(0), (3 * t,)),
                     np.zeros(9, np.float32), np.zeros(9, np.float32), np.zeros(6, np.float32),
                     np.broadcast_to(np.int32(0), (t,)), np.broadcast_to(np.int32(0), (t,)), 1.0, True)
s = z.CreateSession()
node(s, 40000, np.broadcast_to(np.int32(0), (120000,)))  # worker threads start before the limit
soft, hard = resource.getrlimit(resource.RLIMIT_AS)
with open("/proc/self/statm") as f:
    used = int(f.read().split()[0]) * resource.getpagesize()
resource.setrlimit(resource.RLIMIT_AS, (used + (512 << 20), hard))
t = 200_000_000
for corners in (np.broadcast_to(np.int32(0), (3 * t,)), np.broadcast_to(np.int64(0), (3 * t,))):
    try:
        node(s, t, corners)
        print("no error")
    except MemoryError:
        print("MemoryError")
try:
    z.MaxAddTriangles(s, "m", t // 4, np.broadcast_to(np.float32(0), (9 * (t // 4),)), [], [], z.XYZ)
    print("no error")
except MemoryError:
    print("MemoryError")
print(z.ZelkInstanceCount(s))
"""


@pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                    reason="the address sanitizer reserves more address space than any limit allows")
def test_running_out_of_memory_raises_memory_error_and_the_process_goes_on():
    done = subprocess.run([sys.executable, "-c", textwrap.dedent(MEMORY_CHILD)], capture_output=True,
                          text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout.split() == ["MemoryError", "MemoryError", "MemoryError", "1"]
