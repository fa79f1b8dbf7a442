"""Every material, entity, animation and renderer-command function on a handle without a live
session: it returns its failure value, sends nothing and never reaches another session, also
one made after the handle's own session was destroyed."""
import pytest

import zelkplugin as z
from renderer_standin import record_text
from test_module import FUNCTIONS

A = z.ET_ANIM_CAMERA
KEY = z.ZelkAnimProperty(1.0)

# (function, arguments after the session, failure value). The names are those the live session
# holds, so a call that reached it would change what it sends.
CALLS = [
    ("AddMaterial", ("M", "<m/>"), None),
    ("ZelkAddMaterial", ("T",), None),
    ("ZelkResetMaterial", ("T",), None),
    ("ZelkSetMaterialType", ("T", z.MT_WATER), None),
    ("ZelkSetMaterialIntProperty", ("T", "n", 1), None),
    ("ZelkSetMaterialFloatProperty", ("T", "n", 1.0), None),
    ("ZelkSetMaterialStringProperty", ("T", "n", "v"), None),
    ("ZelkRemoveMaterialProperty", ("T", "n"), None),
    ("AddScene", ("s", "S", [0.0] * 9, 1.0), None),
    ("ZelkAddScene", ("S",), None),
    ("ZelkDeleteScene", ("S",), None),
    ("ZelkClearScenes", (), None),
    ("ZelkAddLight", ("L",), None),
    ("ZelkDeleteLight", ("L",), None),
    ("ZelkClearLights", (), None),
    ("ZelkSetPathElementName", ("g", "changed"), None),
    ("ZelkDeletePathElementName", ("g",), None),
    ("ZelkClearPathElementNames", (), None),
    ("ZelkSetEntityIntProperty", (z.ET_CAMERA, "", "k", 99), None),
    ("ZelkSetEntityFloatProperty", (z.ET_LIGHT, "L", "k", 9.5), None),
    ("ZelkSetEntityFloatArrayProperty", (z.ET_SCENE, "S", "k", [9.0]), None),
    ("ZelkSetEntityStringProperty", (z.ET_META, "", "k", "changed"), None),
    ("ZelkResetEntityProperty", (z.ET_CAMERA, ""), None),
    ("ZelkDeleteEntityProperty", (z.ET_LIGHT, "L", "k"), None),
    ("ZelkAddCameraAnims", ("Cam",), None),
    ("ZelkDeleteCameraAnims", ("Cam",), None),
    ("ZelkClearCameraAnims", (), None),
    ("ZelkAddAnimEntityFrame", (A, "Cam", 7.0), -1),
    ("ZelkFindAnimEntityFrame", (A, "Cam", 0.5), -1),
    ("ZelkDeleteAnimEntityFrame", (A, "Cam", 0), None),
    ("ZelkClearAnimEntityFrames", (A, "Cam"), None),
    ("ZelkSetAnimProperty", (A, "Cam", "Fov", 0, z.ZelkAnimProperty(99.0)), None),
    ("ZelkSetAnimArrayProperty", (A, "Cam", "Fov", 0, [KEY, KEY], 2), None),
    ("ZelkResetAnimProperty", (A, "Cam", 0), None),
    ("ZelkDeleteAnimProperty", (A, "Cam", "Fov", 0), None),
    ("ZelkResetAllAnimProperty", (A, "Cam"), None),
    ("ZelkDeleteAllAnimProperty", (A, "Cam", "Fov"), None),
    ("SendCameraTransformFov", ([0.0] * 9, 1.0), None),
    ("SendLightsDataXml", ("m", "x"), None),
    ("SendScenes", ("m",), None),
    ("ZelkSendMetaData", (), None),
    ("ZelkSendCamera", (), None),
    ("ZelkSendSolarPosition", (), None),
    ("ZelkSendScenes", (), None),
    ("ZelkSendLights", (), None),
    ("ZelkSendCameraAnims", (), None),
    ("ZelkGetMetaData", (), ""),
    ("GetSendModelType", ("m",), 0),
]


def test_the_table_covers_every_session_function_of_these_groups():
    first, last = FUNCTIONS.index("AddMaterial"), FUNCTIONS.index("ZelkRenderWindowSize")
    assert [name for name, _, _ in CALLS] == FUNCTIONS[first:last]
    assert all(hasattr(z, name) for name in FUNCTIONS[first:last + 1])


def fill(s):
    """Data under every name the calls use."""
    z.AddMaterial(s, "M", "<m/>")
    z.ZelkAddMaterial(s, "T")
    z.AddScene(s, "s", "S", [1.0] * 9, 2.0)
    z.ZelkAddScene(s, "S")
    z.ZelkAddLight(s, "L")
    z.ZelkSetPathElementName(s, "g", "Group")
    z.ZelkSetEntityIntProperty(s, z.ET_CAMERA, "", "k", 1)
    z.ZelkSetEntityFloatProperty(s, z.ET_LIGHT, "L", "k", 2.0)
    z.ZelkSetEntityFloatArrayProperty(s, z.ET_SCENE, "S", "k", [3.0])
    z.ZelkSetEntityStringProperty(s, z.ET_META, "", "k", "meta")
    z.ZelkAddCameraAnims(s, "Cam")
    z.ZelkAddAnimEntityFrame(s, A, "Cam", 0.5)
    z.ZelkSetAnimProperty(s, A, "Cam", "Fov", 0, z.ZelkAnimProperty(45.0))


def sent_documents(link):
    """Everything the live session would send, in one fixed order (the consuming commands
    last, so the list is the same each time it is taken before them)."""
    s = link.session
    sends = [z.ZelkSendCamera, z.ZelkSendMetaData, z.ZelkSendSolarPosition, z.ZelkSendScenes,
             z.ZelkSendLights]
    records = link.sent(lambda: [send(s) for send in sends])
    return [r["hex"] for r in records]


@pytest.mark.parametrize("kind", ["default", "destroyed", "destroyed twice"])
def test_dead_handles_do_nothing_and_return_the_failure_value(link, kind):
    handle = z.ZelkSession()
    if kind != "default":
        handle = z.CreateSession()
        fill(handle)
        z.DestroySession(handle)
        if kind == "destroyed twice":
            z.DestroySession(handle)
    live = z.CreateSession()  # made after the destroy: it must stay out of the stale handle's reach
    try:
        fill(live)
        fill(link.session)
        link.standin.control("model-type 3")
        link.standin.control("metadata text")
        before = sent_documents(link)
        for name, args, failure in CALLS:
            assert link.sent(lambda: getattr(z, name)(handle, *args)) == [], name
            assert link.result == failure and type(link.result) is type(failure), name
        assert sent_documents(link) == before
        # The session made after the destroy still holds what it was given.
        assert z.ZelkFindAnimEntityFrame(live, A, "Cam", 0.5) == 0
        assert z.ZelkAddAnimEntityFrame(live, A, "Cam", 1.0) == 1
        records = link.sent(lambda: z.SendScenes(link.session, "m"))
        assert len(records) == 1 and records[0]["values"][1] == 1 and record_text(records[0], 2) == "s"
    finally:
        z.DestroySession(live)
