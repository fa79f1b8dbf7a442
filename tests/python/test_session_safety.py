"""Dead session handles never reach state, and lists that do not fit their counts add nothing."""
import numpy as np
import pytest

import zelkplugin as z
import zelkmesh
from test_dead_sessions import CALLS as STORE_AND_COMMAND_CALLS

IDENTITY = [1.0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]
TRI = [0.0] * 9


def blender_args(t=1):
    return ("node", "/node", IDENTITY, ["A"], np.arange(3 * t, dtype=np.int32),
            np.arange(3 * t, dtype=np.int32), np.zeros(9 * t, np.float32),
            np.zeros(9 * t, np.float32), np.zeros(6 * t, np.float32),
            np.arange(t, dtype=np.int32), np.zeros(t, np.int32), 1.0, True)


# Every function that takes a session, with arguments and the result a dead handle gets.
SESSION_CALLS = {
    "DestroySession": ((), None),
    "ZelkInstanceCount": ((), 0),
    "MaxBeginNode": (("n", IDENTITY, True), None),
    "MaxBeginNodeHint": (("n", IDENTITY, 5, True), None),
    "MaxEndNode": ((), None),
    "MaxAddTriangle": (("m", TRI, TRI, [0.0] * 6), None),
    "MaxAddTriangles": (("m", 1, TRI, TRI, [0.0] * 6, z.XYZ), None),
    "MaxAddIndexTriangles": (("m", 3, TRI, [], [], 3, [0, 1, 2], z.ZYX), None),
    "MaxDuplicateNode": (("n", "n2", IDENTITY, True), None),
    "MaxDeleteNode": (("n",), None),
    "ZelkBeginNode": (("n", IDENTITY, "/n", True), None),
    "ZelkBeginNodeHint": (("n", IDENTITY, 5, "/n", True), None),
    "ZelkEndNode": ((), None),
    "ZelkDuplicateNode": (("n", "n2", IDENTITY, "/n2", True), None),
    "ZelkDeleteNode": (("n",), None),
    "BlenderAddNode": (blender_args(), None),
    "SaveToFile": (("{tmp}/dead.zelkmesh",), False),
    "ZelkSaveRawToFile": (("{tmp}/dead.zelkmesh",), False),
    "ZelkSaveProcessedToFile": (("{tmp}/dead.zelkmesh",), False),
    "ZelkSaveMaterialToFile": (("{tmp}/dead.xml",), False),
    "ZelkSaveRawToZelka": (("{tmp}/dead.zip",), False),
    "ZelkSaveProcessedToZelka": (("{tmp}/dead.zip",), False),
    "ZelkSaveExtToZelka": (("{tmp}/before.zelkmesh", "{tmp}/dead.zip"), False),
    "ZelkSetMaterialVersion": ((z.MAT_V2,), None),
    "AddMaterial": (("m", "<m/>"), None),
    "SetModelFilePath": (("/p/a.zelk",), None),
    "SetRelevantModelFilePath": (("/p/b.zelk",), None),
    "SetTextureFolder": (("{tmp}/textures",), None),
    "SetGenMatInstances": ((True,), None),
    "ExportStart": ((), None),
    "ExportEnd": ((), None),
    "Connect": ((), z.UNKNOW_ERROR),
    "ZelkRawSyncConnect": ((), z.UNKNOW_ERROR),
    "ZelkProcessedSyncConnect": ((), z.UNKNOW_ERROR),
    "DisConnect": ((), None),
    "HasConnected": ((), False),
    "SendModel": ((), None),
    "ZelkSendRaw": ((), None),
    "ZelkSendProcessed": ((), None),
    "ZelkSetSceneSettings": ((2.0, z.Right, z.CW), None),
}
# The material, entity, animation and renderer-command functions, whose own tests also check
# that a dead handle sends nothing.
SESSION_CALLS.update({name: (args, failure) for name, args, failure in STORE_AND_COMMAND_CALLS})


def takes_session(name):
    doc = getattr(z, name).__doc__ or ""
    return doc.startswith(f"{name}(session: zelkplugin.ZelkSession")


def test_the_table_covers_every_session_function():
    bound = {name for name in dir(z) if callable(getattr(z, name)) and takes_session(name)}
    assert bound == set(SESSION_CALLS)


def dead_handles():
    default = z.ZelkSession()
    destroyed = z.CreateSession()
    z.DestroySession(destroyed)
    return {"default": default, "destroyed": destroyed}


@pytest.mark.parametrize("kind", ["default", "destroyed"])
@pytest.mark.parametrize("name", sorted(SESSION_CALLS))
def test_dead_handles_get_the_failure_value_and_touch_no_live_session(name, kind, tmp_path):
    live = z.CreateSession()  # may occupy the memory the destroyed session had
    try:
        z.MaxBeginNode(live, "keep", IDENTITY, True)
        z.MaxAddTriangle(live, "m", TRI, TRI, [0.0] * 6)
        z.MaxEndNode(live)
        before = (tmp_path / "before.zelkmesh")
        z.ZelkSaveRawToFile(live, str(before))

        handle = dead_handles()[kind]
        args, failure = SESSION_CALLS[name]
        args = tuple(a.format(tmp=tmp_path) if isinstance(a, str) else a for a in args)
        for _ in range(2):  # twice: a second destroy or call is just as harmless
            assert getattr(z, name)(handle, *args) == failure
        assert sorted(p.name for p in tmp_path.iterdir()) == ["before.zelkmesh"]  # nothing written

        after = tmp_path / "after.zelkmesh"
        z.ZelkSaveRawToFile(live, str(after))
        assert after.read_bytes() == before.read_bytes()
        assert z.ZelkInstanceCount(live) == 1
    finally:
        z.DestroySession(live)


# One function per result type the bound functions give: a dead handle's failure value has the
# type a live session's result has (a bool stays a bool, never the int 0), so scripts that
# test the result by type or identity see no difference. "live" marks those cheap to call on
# a live session here (the others would reach for the renderer).
RESULT_TYPES = [
    ("ZelkAddLight", ("L",), None, True),
    ("HasConnected", (), False, True),
    ("ZelkSaveRawToZelka", ("{tmp}/s.zip",), False, False),
    ("ZelkInstanceCount", (), 0, True),
    ("ZelkAddAnimEntityFrame", (z.ET_ANIM_CAMERA, "Cam", 1.0), -1, True),
    ("ZelkGetMetaData", (), "", False),
    ("Connect", (), z.UNKNOW_ERROR, False),
]


@pytest.mark.parametrize("name,args,failure,live", RESULT_TYPES)
def test_failure_values_have_the_type_of_a_live_result(name, args, failure, live, tmp_path):
    args = tuple(a.format(tmp=tmp_path) if isinstance(a, str) else a for a in args)
    for handle in dead_handles().values():
        result = getattr(z, name)(handle, *args)
        assert result == failure and type(result) is type(failure)
    if live:
        s = z.CreateSession()
        try:
            z.ZelkAddCameraAnims(s, "Cam")
            assert type(getattr(z, name)(s, *args)) is type(failure)
        finally:
            z.DestroySession(s)


def start_node(s):
    z.MaxBeginNode(s, "n", IDENTITY, True)


def bad_blender(**change):
    def call(s):
        args = list(blender_args(2))
        names = ["node_id", "node_path", "transform", "material_names", "tottrisize", "loops",
                 "vertex_indexes", "split_coords", "split_normals", "split_uvs",
                 "material_indices", "scale_factor", "visiable"]
        for key, value in change.items():
            args[names.index(key)] = value
        z.BlenderAddNode(s, *args)
    return call


I32 = lambda *v: np.array(v, np.int32)  # noqa: E731

BAD_CALLS = {
    "count-past-positions": lambda s: z.MaxAddTriangles(s, "m", 2, TRI, [], [], z.XYZ),
    "short-normals": lambda s: z.MaxAddTriangles(s, "m", 1, TRI, [0.0] * 8, [], z.XYZ),
    "short-uvs": lambda s: z.MaxAddTriangles(s, "m", 1, TRI, [], [0.0] * 5, z.XYZ),
    "negative-count": lambda s: z.MaxAddTriangles(s, "m", -1, TRI, [], [], z.XYZ),
    "vertices-past-positions": lambda s: z.MaxAddIndexTriangles(s, "m", 4, TRI, [], [], 3, [0, 1, 2], z.XYZ),
    "index-past-vertices": lambda s: z.MaxAddIndexTriangles(s, "m", 3, TRI, [], [], 3, [0, 1, 3], z.XYZ),
    "negative-index": lambda s: z.MaxAddIndexTriangles(s, "m", 3, TRI, [], [], 3, [0, -1, 2], z.XYZ),
    "index-count-past-list": lambda s: z.MaxAddIndexTriangles(s, "m", 3, TRI, [], [], 6, [0, 1, 2], z.XYZ),
    "blender-corner-past-loops": bad_blender(tottrisize=I32(0, 1, 2, 3, 4, 6)),
    "blender-negative-corner": bad_blender(tottrisize=I32(0, 1, 2, 3, 4, -1)),
    "blender-loop-past-vertices": bad_blender(loops=I32(0, 1, 2, 3, 4, 6)),
    "blender-short-corners": bad_blender(tottrisize=I32(0, 1, 2, 3, 4)),
    "blender-slot-past-triangles": bad_blender(split_uvs=I32(0, 2)),
    "blender-short-slots": bad_blender(split_uvs=I32(0)),
    "blender-corner-past-uvs": bad_blender(split_normals=np.zeros(11, np.float32)),
}


@pytest.mark.parametrize("name", sorted(BAD_CALLS))
def test_lists_that_do_not_fit_raise_value_error_and_add_nothing(name, tmp_path):
    s = z.CreateSession()
    try:
        start_node(s)
        with pytest.raises(ValueError):
            BAD_CALLS[name](s)
        z.MaxEndNode(s)
        assert z.ZelkInstanceCount(s) == 0
        # The session keeps working: a following node holds only its own triangle.
        z.MaxBeginNode(s, "after", IDENTITY, True)
        z.MaxAddTriangle(s, "m", TRI, TRI, [0.0] * 6)
        z.MaxEndNode(s)
        z.ZelkSaveRawToFile(s, str(tmp_path / "s.zelkmesh"))
        scene = zelkmesh.read(tmp_path / "s.zelkmesh")
        assert list(scene.meshes) == ["after_m"] and scene.meshes["after_m"].positions.size == 9
    finally:
        z.DestroySession(s)


def test_unregistered_empty_node_id_fails_like_the_adapter_and_leaves_nothing():
    s = z.CreateSession()
    try:
        z.MaxBeginNode(s, "", IDENTITY, True)
        z.MaxAddTriangle(s, "m", TRI, TRI, [0.0] * 6)
        with pytest.raises(IndexError, match="invalid unordered_map<K, T> key"):
            z.MaxEndNode(s)
        args = list(blender_args())
        args[0] = ""
        with pytest.raises(IndexError, match="invalid unordered_map<K, T> key"):
            z.BlenderAddNode(s, *args)
        assert z.ZelkInstanceCount(s) == 0
    finally:
        z.DestroySession(s)


@pytest.mark.parametrize("array,index,value", [
    ("tottrisize", -1, 3 * 40000), ("loops", 3 * 40000 - 2, 3 * 40000), ("tottrisize", 70000, -5),
    ("split_uvs", 30000, 40000),
])
def test_a_bad_index_deep_in_a_large_node_adds_nothing(array, index, value):
    # Large enough for the gather to run on several threads.
    args = list(blender_args(40000))
    position = {"tottrisize": 4, "loops": 5, "split_uvs": 9}[array]
    args[position] = args[position].copy()
    args[position][index] = value
    s = z.CreateSession()
    try:
        with pytest.raises(ValueError):
            z.BlenderAddNode(s, *args)
        assert z.ZelkInstanceCount(s) == 0
        args[position][index] = 0
        z.BlenderAddNode(s, *args)
        assert z.ZelkInstanceCount(s) == 1
    finally:
        z.DestroySession(s)
