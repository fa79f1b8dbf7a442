"""The zelkplugin module as host scripts see it: layout, enums, key-frame struct, sessions."""
import pytest

import zelkplugin as z

# (enum name, scoped, members in registration order)
ENUMS = [
    ("ConnectRet", False, [
        ("SUCCESS", 0), ("NOT_INSTALLED", 1), ("NOT_OPEN", 2), ("UNSUPPORTED_VERSION", 3),
        ("RENDER_BUSY_RENDERING", 4), ("RENDER_BUSY_UPDATING", 5), ("USER_CANCEL", 6),
        ("UNKNOW_ERROR", 7), ("NETWORK_ERROR", 8)]),
    ("ZelkRenderStatus", False, [
        ("ZelkRenderNotOpen", 0), ("ZelkRenderNotInProject", 1),
        ("ZelkRenderNotReadyRendering", 2), ("ZelkRenderNotReadyUpdating", 3),
        ("ZelkRenderInProject", 4), ("ZelkRenderHardwareChecking", 10)]),
    ("CoordOrder", False, [
        ("XYZ", 0), ("XZY", 1), ("YXZ", 2), ("YZX", 3), ("ZXY", 4), ("ZYX", 5)]),
    ("MaterialVersion", False, [("MAT_V1", 0), ("MAT_V2", 1)]),
    ("ZelkMaterialType", False, [
        ("MT_CUSTOM", 0), ("MT_OPACITY", 1), ("MT_WATER", 2), ("MT_CAR_PAINT", 3),
        ("MT_BUMP", 4), ("MT_CLOTH", 5), ("MT_UV", 6), ("MT_FOLIAGE", 7), ("MT_MP4", 8),
        ("MT_LANDSCAPE", 9)]),
    ("ZelkEntityType", False, [
        ("ET_CAMERA", 0), ("ET_LIGHT", 1), ("ET_SCENE", 2), ("ET_META", 3),
        ("ET_ANIM_CAMERA", 4), ("ET_SOLAR_POSITION", 5)]),
    ("ZelkAnimationCuverType", False, [("CT_Bezier", 0), ("CT_Hermite", 1), ("CT_PerFrame", 2)]),
    ("ZelkCameraViewType", False, [
        ("CAMERA_PerspectiveView", 0), ("CAMERA_TwoPointPerspectiveView", 1),
        ("CAMERA_WalkView_Placeholder", 9), ("CAMERA_TopView", 2), ("CAMERA_ButtomView", 3),
        ("CAMERA_FrontView", 4), ("CAMERA_BackView", 5), ("CAMERA_LeftView", 6),
        ("CAMERA_RightView", 7), ("CAMERA_Orthographic", 8), ("CAMERA_KrPano_Placeholder", 10),
        ("CAMERA_NONE", 11)]),
    ("SyncMode", True, [("KORVO", 1), ("SOCKET", 0)]),
    ("Handness", True, [("Left", 0), ("Right", 1), ("LeftZUp", 2), ("RightZUp", 3)]),
    ("FaceClockwise", True, [("CW", 1), ("CCW", 0)]),
]

# Every module function in registration order, grouped as the module registers them.
FUNCTIONS = [
    # link, status and versions
    "SetZelkRenderPath", "VersionEqHigher", "GetZelkRenderStatus", "StartLinkZelkRender",
    "SetSyncMode", "ZelkGetRenderVersion", "ZelkGetPluginVersion", "ZelkSetDccPluginInfo",
    "ZelkGetCid", "ZelkGetLogDir",
    # sessions and geometry
    "CreateSession", "DestroySession", "ZelkInstanceCount", "MaxBeginNode", "MaxBeginNodeHint",
    "MaxEndNode", "MaxAddTriangle", "MaxAddTriangles", "MaxAddIndexTriangles",
    "MaxDuplicateNode", "MaxDeleteNode", "ZelkBeginNode", "ZelkBeginNodeHint", "ZelkEndNode",
    "ZelkDuplicateNode", "ZelkDeleteNode", "BlenderAddNode",
    # connect, export, send and save
    "SetModelFilePath", "SetRelevantModelFilePath", "SetTextureFolder", "SetGenMatInstances",
    "Connect", "DisConnect", "HasConnected", "ExportStart", "ExportEnd", "SendModel",
    "SaveToFile", "ZelkSaveRawToFile", "ZelkSaveProcessedToFile", "ZelkSaveMaterialToFile",
    "ZelkSaveRawToZelka", "ZelkSaveProcessedToZelka", "ZelkSaveExtToZelka",
    "ZelkSetMaterialVersion", "ZelkRawSyncConnect", "ZelkProcessedSyncConnect", "ZelkSendRaw",
    "ZelkSendProcessed",
    # materials, entities, scenes, lights and animations
    "AddMaterial", "ZelkAddMaterial", "ZelkResetMaterial", "ZelkSetMaterialType",
    "ZelkSetMaterialIntProperty", "ZelkSetMaterialFloatProperty",
    "ZelkSetMaterialStringProperty", "ZelkRemoveMaterialProperty", "AddScene", "ZelkAddScene",
    "ZelkDeleteScene", "ZelkClearScenes", "ZelkAddLight", "ZelkDeleteLight", "ZelkClearLights",
    "ZelkSetPathElementName", "ZelkDeletePathElementName", "ZelkClearPathElementNames",
    "ZelkSetEntityIntProperty", "ZelkSetEntityFloatProperty", "ZelkSetEntityFloatArrayProperty",
    "ZelkSetEntityStringProperty", "ZelkResetEntityProperty", "ZelkDeleteEntityProperty",
    "ZelkAddCameraAnims", "ZelkDeleteCameraAnims", "ZelkClearCameraAnims",
    "ZelkAddAnimEntityFrame", "ZelkFindAnimEntityFrame", "ZelkDeleteAnimEntityFrame",
    "ZelkClearAnimEntityFrames", "ZelkSetAnimProperty", "ZelkSetAnimArrayProperty",
    "ZelkResetAnimProperty", "ZelkDeleteAnimProperty", "ZelkResetAllAnimProperty",
    "ZelkDeleteAllAnimProperty",
    # direct renderer commands
    "SendCameraTransformFov", "SendLightsDataXml", "SendScenes", "ZelkSendMetaData",
    "ZelkSendCamera", "ZelkSendSolarPosition", "ZelkSendScenes", "ZelkSendLights",
    "ZelkSendCameraAnims", "ZelkGetMetaData", "GetSendModelType", "ZelkRenderWindowSize",
    # scene sync
    "ZelkInitKorvoClient", "ZelkSetSceneSettings",
]


def test_module_body_registers_class_struct_then_each_enum_with_its_values():
    assert z.__doc__ == "Zelk plugin python API"
    expected = ["ZelkSession", "ZelkAnimProperty"]
    for enum_name, _, members in ENUMS:
        expected.append(enum_name)
        expected.extend(name for name, _ in members)
    names = [name for name in vars(z) if not name.startswith("__")]
    assert names[:len(expected)] == expected
    # Then the one hundred functions, in registration order.
    assert len(set(FUNCTIONS)) == 100
    assert names[len(expected):] == FUNCTIONS


@pytest.mark.parametrize("enum_name,scoped,members", ENUMS, ids=[e[0] for e in ENUMS])
def test_enum_members_values_and_module_attributes(enum_name, scoped, members):
    enum_type = getattr(z, enum_name)
    assert [(name, int(value)) for name, value in enum_type.__members__.items()] == members
    for name, number in members:
        value = getattr(enum_type, name)
        assert getattr(z, name) is value
        assert type(value) is enum_type
        assert int(value) == number
        assert value.name == name
        assert enum_type(number) == value
        # Plain enums compare equal to their number; scoped ones only to their own values.
        assert (value == number) is (not scoped)


@pytest.mark.parametrize("left,right,equal", [
    (z.NETWORK_ERROR, 8, True),
    (z.ZelkRenderHardwareChecking, 10, True),
    (z.KORVO, 1, False),
    (z.CW, 1, False),
    (z.Handness.Left, z.FaceClockwise.CCW, False),  # both 0, different scoped enums
    (z.SyncMode.SOCKET, z.SOCKET, True),
])
def test_enum_equality(left, right, equal):
    assert (left == right) is equal


def test_enum_value_without_a_name_keeps_its_type():
    value = z.ConnectRet(9)
    assert type(value) is z.ConnectRet and int(value) == 9


def test_anim_property_defaults_fields_and_conversions():
    prop = z.ZelkAnimProperty(2.5)
    assert (prop.value, prop.left_tangent_time, prop.left_tangent_value,
            prop.right_tangent_time, prop.right_tangent_value) == (2.5, 1.0, 1.0, 1.0, 1.0)

    full = z.ZelkAnimProperty(1, 2, 3, 4, 5)
    assert [full.value, full.left_tangent_time, full.left_tangent_value,
            full.right_tangent_time, full.right_tangent_value] == [1.0, 2.0, 3.0, 4.0, 5.0]
    assert type(full.value) is float

    keyed = z.ZelkAnimProperty(right_tangent_value=-0.5, value=0.1)
    assert keyed.right_tangent_value == -0.5 and keyed.left_tangent_time == 1.0
    assert keyed.value == 0.1  # held as double, not float32

    prop.left_tangent_time = 3
    assert prop.left_tangent_time == 3.0 and type(prop.left_tangent_time) is float


@pytest.mark.parametrize("make", [
    lambda: z.ZelkAnimProperty(),
    lambda: z.ZelkAnimProperty("1.0"),
    lambda: z.ZelkAnimProperty(None),
    lambda: z.ZelkAnimProperty(1.0, 1.0, 1.0, 1.0, 1.0, 1.0),
    lambda: z.ZelkAnimProperty(1.0, tangent=2.0),
    lambda: setattr(z.ZelkAnimProperty(1.0), "value", "x"),
    lambda: z.ZelkSession(1),
    lambda: z.CreateSession(z.ZelkSession()),
    lambda: z.DestroySession(None),
    lambda: z.DestroySession(0),
    lambda: z.ZelkInstanceCount(),
    lambda: z.ZelkInstanceCount("session"),
    lambda: z.ZelkInstanceCount(z.ZelkAnimProperty(1.0)),
    lambda: z.ZelkInstanceCount(sesion=z.ZelkSession()),
], ids=["no-value", "str-value", "none-value", "six-values", "unknown-keyword",
        "str-field", "session-arg", "create-arg", "destroy-none", "destroy-int",
        "count-missing", "count-str", "count-struct", "count-misspelt-keyword"])
def test_wrong_arguments_raise_type_error(make):
    with pytest.raises(TypeError):
        make()


def test_session_handle_states():
    default = z.ZelkSession()
    assert default.is_vaild() is False
    session = z.CreateSession()
    assert session.is_vaild() is True
    assert z.ZelkInstanceCount(session=session) == 0
    z.DestroySession(session)
    assert session.is_vaild() is True  # destroyed, but still a created handle
    assert not hasattr(session, "state")


def test_default_destroyed_and_stale_handles_are_harmless():
    stale = z.CreateSession()
    copy_of_stale = stale
    z.DestroySession(stale)
    z.DestroySession(stale)
    z.DestroySession(copy_of_stale)
    z.DestroySession(z.ZelkSession())
    later = z.CreateSession()  # may well reuse the freed state's memory
    try:
        for handle in (stale, z.ZelkSession()):
            assert z.ZelkInstanceCount(handle) == 0
            z.DestroySession(handle)
        assert z.ZelkInstanceCount(later) == 0
    finally:
        z.DestroySession(later)


def test_many_sessions_are_created_and_destroyed_independently():
    handles = [z.CreateSession() for _ in range(20)]
    for handle in handles[::2]:
        z.DestroySession(handle)
    for handle in handles:
        assert z.ZelkInstanceCount(handle) == 0
        z.DestroySession(handle)


def test_import_starts_no_thread_and_opens_no_file():
    import subprocess
    import sys
    script = (
        "import os\n"
        "def state():\n"
        "    return sorted(os.listdir('/proc/self/fd')), sorted(os.listdir('/proc/self/task'))\n"
        "before = state()\n"
        "import zelkplugin\n"
        "assert state() == before, (before, state())\n")
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                            timeout=60)
    assert result.returncode == 0, result.stderr
