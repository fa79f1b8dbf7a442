"""Scene-sync functions: the handshake with the renderer's scene-sync server, and the scene
settings a session keeps.

The handshake always talks to 127.0.0.1:12121 and holds the interpreter lock while it waits, so
its server is the stand-in process (sync_standin.py) on that port, under the port's lock, and
every handshake runs in a fresh interpreter of its own world: a private HOME without a renderer
installation, where the link call only records the link file path (with "[M_Realtime]" in
KORVO mode) and reports NOT_INSTALLED.
"""
import contextlib
import os
import signal
import time

import pytest

import zelkplugin as z

from sync_standin import FIXED_PORT, SERVER, SyncStandin, port_lock

needs_sync_standin = pytest.mark.skipif(not os.path.exists(SERVER),
                                        reason="scene-sync stand-in not built")

LINK_PATH = "/home/ann/my scenes/t\u00fcr \u4e2d.zelk"
TOOL = "Blender 4.1 \u00e9"

# The body of a fresh interpreter: a KORVO link call, then `calls` handshakes.
HANDSHAKE = """
    z.SetSyncMode(z.SyncMode.KORVO)
    link = z.StartLinkZelkRender({path!r})
    results = []
    for _ in range({calls}):
        try:
            results.append(int(z.ZelkInitKorvoClient("10.0.0.9", 80, {timeout}, {tool!r})))
        except BaseException as e:
            results.append(type(e).__name__)
    result = [link.name, results]
"""


@contextlib.contextmanager
def korvo_server(*args):
    """The stand-in on the handshake's port, or nobody there (args None), for one test."""
    with port_lock():
        if args == (None,):
            yield None
        else:
            with SyncStandin(*args, port=FIXED_PORT) as standin:
                yield standin


def handshake(world, calls=1, timeout=5000, wait_ms=None):
    w = world(wait_ms=wait_ms)
    started = time.monotonic()
    link, results = w.run(HANDSHAKE.format(path=LINK_PATH, calls=calls, timeout=timeout,
                                           tool=TOOL))
    assert link == "NOT_INSTALLED"
    return results, time.monotonic() - started


def targets(requests):
    return [r["method"] + " " + r["target"] for r in requests]


def handshake_targets(queries):
    return (["GET /protocol_version", "POST fence", "POST fence"] +
            ["GET /protocol_version", "POST query"] * queries)


@needs_sync_standin
def test_socket_mode_succeeds_without_a_request_whatever_the_arguments(world):
    with korvo_server() as standin:
        w = world()
        assert w.run("""
            result = [z.ZelkInitKorvoClient(ip, port, t, tool).name
                      for ip, port, t, tool in [("", 0, 0, ""), ("x", 65535, -1, "\\ud800")]]
        """) == ["SUCCESS", "SUCCESS"]
        assert standin.requests == []


@pytest.mark.parametrize("port", [-1, 70000, 2 ** 64, 1.5, "12121"])
def test_a_port_outside_0_to_65535_raises_type_error_before_anything_runs(port):
    with pytest.raises(TypeError):
        z.ZelkInitKorvoClient("127.0.0.1", port, 1000, "tool")


@needs_sync_standin
def test_korvo_handshake_sends_its_requests_in_order_and_numbers_them(world):
    with korvo_server("--query", "OK") as standin:
        results, _ = handshake(world, calls=2)
        requests = standin.wait_requests(10)
    assert results == [0, 0]
    # Two fences and one query per call, each after a protocol check.
    assert targets(requests) == handshake_targets(1) * 2
    begin, end = requests[1]["fence"], requests[2]["fence"]
    assert begin == {"type": 1, "dccToolName": TOOL, "scenePath": LINK_PATH + "[M_Realtime]",
                     "flag": 1}
    assert end == {"type": 2, "dccToolName": "", "scenePath": "", "flag": 0}
    assert requests[4]["queryType"] == 6
    messages = [r["message"] for r in requests if "message" in r]
    assert [m["messageId"] for m in messages] == list(range(6))
    assert {m["protocolVersion"] for m in messages} == {126}
    # One session id per call, drawn anew for each.
    for call in (messages[:3], messages[3:]):
        assert len({m["sessionId"] for m in call}) == 1
        assert 0 <= call[0]["sessionId"] <= 0x70000000


STATUS_ANSWERS = [
    # (status words of successive queries, result, queries)
    ("OK", 0, 1),
    ("WAIT,NOT_OPEN", 2, 2),
    ("WAIT,WAIT,NOT_OPEN", 2, 3),
    ("MODEL_INVALID", 9, 1),
    ("USER_CANCEL", 6, 1),
    ("RENDERING", 4, 1),
    ("BUSY_SOMEHOW", 7, 1),  # a word the table does not know
    (",,OK", 0, 3),           # two answers without text, then OK
]


@needs_sync_standin
@pytest.mark.parametrize("answers,result,queries", STATUS_ANSWERS,
                         ids=[a[0] or "empty" for a in STATUS_ANSWERS])
def test_status_answers_map_to_their_results(world, answers, result, queries):
    with korvo_server("--query", answers) as standin:
        results, _ = handshake(world)
        requests = standin.wait_requests(3 + 2 * queries)
    assert results == [result]
    assert targets(requests) == handshake_targets(queries)


@needs_sync_standin
def test_the_third_of_wait_wait_not_open_comes_a_poll_after_the_second(world):
    with korvo_server("--query", "WAIT,WAIT,NOT_OPEN") as standin:
        handshake(world)
        queries = [r for r in standin.wait_requests(9) if r["target"] == "query"]
    assert queries[2]["receivedNs"] - queries[1]["receivedNs"] >= 10_000_000


FAILURES = [
    # (stand-in arguments or None for no server, result, fences received)
    (None, 8, 0),
    (("--version-body", "125"), 8, 0),
    # Fence answers are not looked at: the queries decide.
    (("--fault", "fence:status:500"), 0, 2),
    # A query refused after a good protocol check counts as no answer: asked again until the
    # bound (shortened here), then no answer.
    (("--fault", "query:status:500"), 7, 2),
    (("--query", ","), 7, 2),
    (("--query", "WAIT"), 10, 2),
    # The protocol check failing during the queries gives its error text: no status word.
    (("--fault", "protocol_version:status:404@2"), 7, 2),
    # What the client cannot take reaches the script as an exception.
    (("--session-header", "abc"), "ValueError", 0),
    (("--response-version", "125"), "RuntimeError", 2),
]


@needs_sync_standin
@pytest.mark.parametrize("args,result,fences", FAILURES, ids=[
    "no server", "version 125", "fences refused", "queries refused", "no text", "wait",
    "check fails later", "session header abc", "response version 125"])
def test_failures_give_their_result_or_an_exception_within_the_bound(world, args, result, fences):
    with korvo_server(*(args or (None,))) as standin:
        results, took = handshake(world, wait_ms=300)
        requests = standin.wait_requests(1 + fences, timeout=2) if standin else []
    assert results == [result]
    assert sum(r["target"] == "fence" for r in requests) == fences
    assert took < 30  # a 300 ms bound, with the interpreter's start and a 1 s check or two


@needs_sync_standin
@pytest.mark.parametrize("args,result", [
    # The protocol check's head whole, then its long body a byte at a time: the check's own
    # 1 s bound, then no fence pair.
    (("--version-body", "126" + " " * 1000, "--fault", "protocol_version:drip-body:200"), 8),
    # The status query's answer a byte at a time: the call's 1 s time-out, then no answer.
    (("--fault", "query:drip:200"), 7),
], ids=["protocol check", "status query"])
def test_a_server_that_drips_its_answers_holds_the_call_only_for_its_time_outs(world, args,
                                                                              result):
    with korvo_server(*args):
        results, took = handshake(world, timeout=1000, wait_ms=300)
    assert results == [result]
    assert took < 15  # the answers alone would take half a minute and more at this pace


@needs_sync_standin
def test_a_zero_time_out_still_lets_queries_succeed(world):
    with korvo_server("--query", "OK"):
        results, _ = handshake(world, timeout=0)
    assert results == [0]


@needs_sync_standin
def test_an_interrupt_ends_the_wait_for_the_renderer_with_keyboard_interrupt(world):
    with korvo_server("--query", "WAIT") as standin:
        w = world()  # the full bound of 1000 s
        process = w.start(HANDSHAKE.format(path=LINK_PATH, calls=1, timeout=5000, tool=TOOL))
        assert len(standin.wait_requests(6, timeout=30)) >= 6, "no query arrived"
        os.kill(process.pid, signal.SIGINT)
        interrupted = time.monotonic()
        result = w.result(process, timeout=30)
    assert time.monotonic() - interrupted < 5.0
    assert result == ["NOT_INSTALLED", ["KeyboardInterrupt"]]


@pytest.mark.parametrize("call", [
    lambda s: z.ZelkSetSceneSettings(s, 2.0, z.Handness.Right, z.FaceClockwise.CW),
    lambda s: z.ZelkSetSceneSettings(s, 2.0, z.Right, scaleFactor=z.CW),
    lambda s: z.ZelkSetSceneSettings(session=s, scale=0.0, handedness=z.RightZUp,
                                     scaleFactor=z.CCW),
    lambda s: z.ZelkSetSceneSettings(s, -1, z.LeftZUp, z.CW),
], ids=["positional", "winding-under-scaleFactor", "zero-scale-keywords", "negative-int-scale"])
def test_scene_settings_take_their_arguments_by_position_and_keyword(call):
    s = z.CreateSession()
    assert call(s) is None
    z.DestroySession(s)


@pytest.mark.parametrize("args", [
    (1.0, z.FaceClockwise.CW, z.FaceClockwise.CW),  # a winding where the handedness goes
    (1.0, z.Handness.Left, z.Handness.Left),       # a handedness where the winding goes
    (1.0, 1, z.CW),                                 # scoped enums take no plain numbers
    ("1", z.Left, z.CW),
])
def test_scene_settings_refuse_arguments_of_other_types(args):
    s = z.CreateSession()
    with pytest.raises(TypeError):
        z.ZelkSetSceneSettings(s, *args)
    z.DestroySession(s)
