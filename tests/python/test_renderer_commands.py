"""Direct renderer commands as the renderer receives them, byte for byte, and what they
return, keep and consume."""
import os
import subprocess
import sys

import pytest

import zelkplugin as z
from renderer_standin import f32, i32, text

NINE = [1, 2, 3, 4, 5, 6, 7, 8, 9]


def only_record(records):
    assert len(records) == 1, records
    assert records[0]["complete"], records[0]
    return records[0]


def wire(record):
    return bytes.fromhex(record["hex"])


def add_scene_views(s):
    z.AddScene(s, "s1", "Top", NINE, 45.0)
    z.AddScene(s, "s1", "Dup", [0.5] * 9, 0.25)  # a repeated id is kept


SCENE_LIST = (text("s1") + text("Top") + f32(*NINE) + f32(45.0) +
              text("s1") + text("Dup") + f32(*[0.5] * 9) + f32(0.25))

# (name, preparation, command, the bytes the renderer receives)
COMMANDS = [
    ("camera transform", None, lambda s: z.SendCameraTransformFov(s, NINE, 45),
     i32(5) + f32(*NINE) + f32(45.0) + text("")),
    ("lights xml", None, lambda s: z.SendLightsDataXml(s, "m.skp", "<Light a=\"1\"/>"),
     i32(6) + text("m.skp") + text("<Light a=\"1\"/>")),
    ("lights xml, text beyond one unit", None,
     lambda s: z.SendLightsDataXml(s, "渲染😀", ""), i32(6) + text("渲染😀") + i32(0)),
    ("scene list", add_scene_views, lambda s: z.SendScenes(s, "m.skp"),
     i32(4) + text("m.skp") + i32(2) + SCENE_LIST),
    ("metadata", None, z.ZelkSendMetaData, i32(15) + text("null")),
    ("camera", None, z.ZelkSendCamera, i32(12) + text("null")),
    ("solar position", None, z.ZelkSendSolarPosition, i32(22) + text("null")),
    ("scene entities", None, z.ZelkSendScenes, i32(13) + text('{"model_file_path":""}')),
    ("lights", None, z.ZelkSendLights, i32(14) + text('{"model_file_path":""}')),
    ("camera animations", None, z.ZelkSendCameraAnims,
     i32(18) + text('{"CameraAnimations":[]}')),
    ("metadata query", None, z.ZelkGetMetaData, i32(10) + text("")),
    ("model type query", None, lambda s: z.GetSendModelType(s, "m.skp"), i32(9) + text("m.skp")),
]


@pytest.mark.parametrize("prepare,command,expected", [c[1:] for c in COMMANDS],
                         ids=[c[0] for c in COMMANDS])
def test_each_command_sends_exactly_its_bytes_on_a_connection_of_its_own(link, prepare, command,
                                                                      expected):
    if prepare:
        prepare(link.session)
    record = only_record(link.sent(lambda: command(link.session)))
    assert wire(record) == expected
    assert record["note"] == ""  # nothing after the command: the connection was closed


def test_scene_list_and_animations_are_consumed_other_data_is_sent_again(link):
    s = link.session
    add_scene_views(s)
    assert link.sent(lambda: z.SendScenes(s, "")) == []  # no name: nothing sent, views kept
    assert wire(only_record(link.sent(lambda: z.SendScenes(s, "m")))) == \
        i32(4) + text("m") + i32(2) + SCENE_LIST
    assert wire(only_record(link.sent(lambda: z.SendScenes(s, "m")))) == i32(4) + text("m") + i32(0)

    z.ZelkAddCameraAnims(s, "Cam")
    first = only_record(link.sent(lambda: z.ZelkSendCameraAnims(s)))
    assert wire(first) == i32(18) + text('{"CameraAnimations":[{"FrameData":[],"Name":"Cam"}]}')
    again = only_record(link.sent(lambda: z.ZelkSendCameraAnims(s)))
    assert wire(again) == i32(18) + text('{"CameraAnimations":[]}')

    z.ZelkSetEntityIntProperty(s, z.ET_CAMERA, "", "k", 7)
    for _ in range(2):
        assert wire(only_record(link.sent(lambda: z.ZelkSendCamera(s)))) == \
            i32(12) + text('{"k":7}')


STATUS_CHECKED = [
    lambda s: z.SendCameraTransformFov(s, NINE, 1.0),
    lambda s: z.SendLightsDataXml(s, "m", "x"),
    lambda s: z.SendScenes(s, "m"),
    z.ZelkSendMetaData, z.ZelkSendCamera, z.ZelkSendSolarPosition, z.ZelkSendScenes,
    z.ZelkSendLights, z.ZelkSendCameraAnims, z.ZelkGetMetaData,
]


def test_renderer_not_open_sends_nothing_and_keeps_what_would_be_consumed(link):
    s = link.session
    add_scene_views(s)
    z.ZelkAddCameraAnims(s, "Cam")
    link.standin.control("metadata never read")
    for command in STATUS_CHECKED:
        link.standin.control("status 0")
        assert link.sent(lambda: command(s), restore=["status 4"]) == []
        assert link.result in (None, "")
    link.standin.control("status 0")
    # The model-type query skips the status check and still asks.
    link.standin.control("model-type 3")
    record = only_record(link.sent(lambda: z.GetSendModelType(s, "m"), restore=["status 4"]))
    assert wire(record) == i32(9) + text("m") and link.result == 3

    assert wire(only_record(link.sent(lambda: z.SendScenes(s, "m")))) == \
        i32(4) + text("m") + i32(2) + SCENE_LIST
    assert b"C\0a\0m" in wire(only_record(link.sent(lambda: z.ZelkSendCameraAnims(s))))


def test_status_check_runs_before_each_command(link):
    """The status word is read anew for every command: a renderer that closes its project
    stops the next command, one that opens it lets the next one through."""
    s = link.session
    link.standin.control("status 0")
    assert link.sent(lambda: z.ZelkSendCamera(s), restore=["status 4"]) == []
    assert wire(only_record(link.sent(lambda: z.ZelkSendCamera(s)))) == i32(12) + text("null")
    assert z.ZelkGetMetaData(s) == ""  # answered with the default empty text


@pytest.mark.parametrize("setting,answer", [
    ("model-type 3", 3), ("model-type 0", 0), ("model-type -5", 0), ("fault missing", 0),
    ("fault close-early", 0),
])
def test_model_type_query_answers(link, setting, answer):
    link.standin.control(setting)
    records = link.sent(lambda: z.GetSendModelType(link.session, "m.skp"), restore=["fault none"])
    assert link.result == answer and type(link.result) is int
    assert len(records) == 1 and records[0]["code"] == 9


def test_model_type_query_without_a_name_asks_nothing(link):
    link.standin.control("model-type 3")
    assert link.sent(lambda: z.GetSendModelType(link.session, "")) == []
    assert link.result == 0


@pytest.mark.parametrize("settings,answer", [
    (["metadata {\"scene\":\"Zelk 渲染 ü\"}"], "{\"scene\":\"Zelk 渲染 ü\"}"),
    (["metadata"], ""),
    (["fault missing"], ""),
    (["fault oversized"], ""),
    # One byte per 100 ms: the count and the text's 5 bytes arrive well within the reply's
    # bound, each character in pieces.
    (["metadata ü渲", "fault drip"], "ü渲"),
])
def test_metadata_query_returns_the_renderers_text(link, settings, answer):
    for setting in settings:
        link.standin.control(setting)
    record = only_record(link.sent(lambda: z.ZelkGetMetaData(link.session), restore=["fault none"]))
    assert wire(record) == i32(10) + text("")
    assert link.result == answer and type(link.result) is str


def test_animation_document_that_cannot_be_built_sends_nothing_and_keeps_the_animations(link):
    s = link.session
    z.ZelkAddCameraAnims(s, "Cam")
    frame = z.ZelkAddAnimEntityFrame(s, z.ET_ANIM_CAMERA, "Cam", 0.5)
    z.ZelkSetAnimProperty(s, z.ET_ANIM_CAMERA, "Cam", "T", frame, z.ZelkAnimProperty(1.0))

    def send():
        with pytest.raises(ValueError, match='"T"'):
            z.ZelkSendCameraAnims(s)

    # The marker arriving proves no connection was left open (it would block every command).
    assert link.sent(send) == []
    z.ZelkDeleteAnimProperty(s, z.ET_ANIM_CAMERA, "Cam", "T", frame)
    record = only_record(link.sent(lambda: z.ZelkSendCameraAnims(s)))
    assert wire(record) == i32(18) + text(
        '{"CameraAnimations":[{"FrameData":[{"T":0.5}],"Name":"Cam"}]}')


@pytest.mark.skipif(not hasattr(z, "Connect"), reason="the connect functions are not built yet")
def test_commands_are_blocked_while_a_sync_connection_is_held(link):
    s = link.session
    z.AddScene(s, "s", "S", NINE, 1.0)
    z.ZelkAddCameraAnims(s, "Cam")
    link.standin.control("model-type 3")
    before = link.standin.count()
    assert z.Connect(s) == z.SUCCESS and z.HasConnected(s)
    assert [r["code"] for r in link.standin.wait_records(before + 1)[before:]] in ([7], [11])
    for command in STATUS_CHECKED:
        assert command(s) in (None, "")
    assert z.GetSendModelType(s, "m") == 0
    assert z.HasConnected(s)  # the held connection is not touched
    z.DisConnect(s)
    records = link.sent(lambda: z.ZelkSendCamera(s))
    assert wire(only_record(records)) == i32(12) + text("null")
    assert link.standin.count() == before + 3  # the connect, the camera, the marker
    # Nothing was consumed while blocked.
    assert only_record(link.sent(lambda: z.SendScenes(s, "m")))["values"][1] == 1
    assert b"C\0a\0m" in wire(only_record(link.sent(lambda: z.ZelkSendCameraAnims(s))))


@pytest.mark.skipif(not hasattr(z, "Connect"), reason="the connect functions are not built yet")
def test_destroying_a_connected_session_releases_its_connection(link):
    other = z.CreateSession()
    try:
        before = link.standin.count()
        assert z.Connect(other) == z.SUCCESS
        link.standin.wait_records(before + 1)
        z.DestroySession(other)  # the script forgot DisConnect: nobody could end it any more
        records = link.sent(lambda: z.ZelkSendCamera(link.session))
        assert wire(only_record(records)) == i32(12) + text("null")
    finally:
        z.DestroySession(other)


def test_viewport_size_without_renderer_windows_is_zero(link):
    assert link.sent(z.ZelkRenderWindowSize) == []
    assert link.result == 0 and type(link.result) is int


NO_RENDERER_SCRIPT = r"""
import zelkplugin as z
s = z.CreateSession()
z.AddScene(s, "a", "b", [0.0] * 9, 1.0)
z.ZelkAddCameraAnims(s, "Cam")
results = [z.SendCameraTransformFov(s, [0.0] * 9, 1.0), z.SendLightsDataXml(s, "m", "x"),
           z.SendScenes(s, "m"), z.ZelkSendMetaData(s), z.ZelkSendCamera(s),
           z.ZelkSendSolarPosition(s), z.ZelkSendScenes(s), z.ZelkSendLights(s),
           z.ZelkSendCameraAnims(s), z.ZelkGetMetaData(s), z.GetSendModelType(s, "m"),
           z.ZelkRenderWindowSize()]
assert results == [None] * 9 + ["", 0, 0], results
"""


def test_without_any_renderer_every_command_returns_its_empty_result():
    env = dict(os.environ, ZELK_IPC_PREFIX="zelkpy%d_absent_" % os.getpid())
    result = subprocess.run([sys.executable, "-c", NO_RENDERER_SCRIPT], env=env,
                            capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr
