"""Link, status and version functions end to end.

Every call that touches process-wide state or the renderer runs in a fresh interpreter with
its own HOME, XDG folders and block-name prefix: the module holds the interpreter lock while it
waits, so the renderer stand-in is another process, started by a launcher stand-in from a fake
installation folder exactly as the plug-in starts the real launcher.
"""
import os
import signal
import time

import pytest

import zelkplugin as z

from renderer_world import LAUNCHER_STARTS_NOTHING, make_installation, needs_standin

# ---------------------------------------------------------------------------------------------
# The link, end to end

# A path that a shell would split, expand or run, with non-ASCII text.
ODD_PATH = "/home/ann/my scenes/\"tower\" -other=1 $(touch x) `id`; \u00e9\u4e2d\U0001F600.zelk"

LINK_SCENARIOS = [
    # (name, on-link behaviour, sync mode, renderer wait ms, result, launches, link commands)
    ("linked", "link", "SOCKET", None, "SUCCESS", 1, 1),
    ("korvo linked", "link", "KORVO", None, "SUCCESS", 1, 1),
    ("user cancel", "cancel", "SOCKET", None, "USER_CANCEL", 1, 1),
    # The whole call ends within the one wait: no time is left for a retry.
    ("never ready", "ignore", "SOCKET", 3000, "UNKNOW_ERROR", 1, 1),
    # An unknown error is retried once after 3 s; the retry finds no renderer and does not start
    # one again.
    ("exits", "exit", "SOCKET", None, "UNKNOW_ERROR", 1, 1),
]


@needs_standin
@pytest.mark.parametrize("name,on_link,mode,wait_ms,expected,launches,commands", LINK_SCENARIOS,
                         ids=[s[0] for s in LINK_SCENARIOS])
def test_link_starts_the_renderer_through_its_launcher(world, name, on_link, mode, wait_ms, expected,
                                                       launches, commands):
    w = world("--status", "1", "--on-link", on_link, wait_ms=wait_ms)
    make_installation(w.install)
    w.register(w.install)
    result = w.run(f"""
        z.SetSyncMode(z.SyncMode.{mode})
        link = z.StartLinkZelkRender({ODD_PATH!r})
        result = [link.name, z.GetZelkRenderStatus(False).name]
    """)
    assert result[0] == expected
    path = ODD_PATH + ("[M_Realtime]" if mode == "KORVO" else "")
    recorded = w.launches()
    assert len(recorded) == launches
    for launch in recorded:
        assert launch == {"argv": ["-pluginFile=" + path], "cwd": str(w.install)}
    assert w.link_paths() == [path] * commands
    if expected == "SUCCESS":
        assert result[1] == "ZelkRenderInProject"
    if expected == "USER_CANCEL":
        assert result[1] == "ZelkRenderNotInProject"
        assert w.cancel_flag() == 0


def test_a_renderer_that_never_comes_up_is_started_once_within_one_bound(world):
    w = world(wait_ms=1500)
    make_installation(w.install, launcher=LAUNCHER_STARTS_NOTHING)
    w.register(w.install)
    result = w.run("""
        import time
        start = time.monotonic()
        link = z.StartLinkZelkRender('/p/a.zelk')
        result = [link.name, time.monotonic() - start]
    """)
    assert result[0] == "UNKNOW_ERROR"
    assert 1.4 < result[1] < 4.0  # one bound, not two waits, two launches and the retry pause
    assert len(w.launches()) == 1


# Signal handlers an interrupted link call must honour: Ctrl+C's and a script's own.
INTERRUPTS = [
    ("", "KeyboardInterrupt"),
    ("""
        import signal
        def stop(signum, frame):
            raise RuntimeError("stopped by the script")
        signal.signal(signal.SIGINT, stop)
    """, "RuntimeError: stopped by the script"),
]


@pytest.mark.parametrize("handler,raised", INTERRUPTS, ids=["default", "script handler"])
def test_an_interrupt_ends_the_link_at_once_with_the_handlers_exception(world, handler, raised):
    w = world()  # the default ten-minute bound
    make_installation(w.install, launcher=LAUNCHER_STARTS_NOTHING)
    w.register(w.install)
    process = w.start(handler + """
        import time
        try:
            z.StartLinkZelkRender('/p/a.zelk')
            raised = "nothing"
        except BaseException as e:
            raised = type(e).__name__ + (": " + str(e) if str(e) else "")
        # The module works on after the interrupt.
        result = [raised, z.GetZelkRenderStatus(False).name]
    """)
    started = time.monotonic()
    while not w.launches() and time.monotonic() - started < 20:
        time.sleep(0.05)
    assert w.launches(), "the launcher was never started"
    time.sleep(max(0.0, 2.0 - (time.monotonic() - started)))
    os.kill(process.pid, signal.SIGINT)
    interrupted = time.monotonic()
    result = w.result(process, timeout=30)
    assert time.monotonic() - interrupted < 2.0
    assert result == [raised, "ZelkRenderNotOpen"]
    assert len(w.launches()) == 1


@needs_standin
def test_a_running_renderer_answers_the_first_command_and_connect_of_a_process(world):
    w = world()
    renderer = w.start_renderer("--status", "4")
    # Nothing linked first: the plug-in knows no port until it reads the renderer's block.
    assert w.run("""
        s = z.CreateSession()
        z.SendLightsDataXml(s, "first", "<x/>")
        result = None
    """) is None
    first = renderer.wait_records(1)
    assert first and first[0]["code"] == 6
    assert w.run("""
        s = z.CreateSession()
        z.SetModelFilePath(s, "/p/a.zelk")
        result = [z.Connect(s).name, z.HasConnected(s)]
        z.DisConnect(s)
    """) == ["SUCCESS", True]


@needs_standin
def test_only_the_session_whose_connect_holds_the_connection_has_connected(world):
    w = world()
    w.start_renderer("--status", "4")
    assert w.run("""
        a, b = z.CreateSession(), z.CreateSession()
        connects = [z.Connect(a).name, z.Connect(b).name]
        has = [z.HasConnected(a), z.HasConnected(b)]
        z.DisConnect(a)  # not a's connection any more: b keeps it
        kept = z.HasConnected(b)
        z.DisConnect(b)
        result = [connects, has, kept, z.HasConnected(a), z.HasConnected(b)]
    """) == [["SUCCESS", "SUCCESS"], [False, True], True, False, False]


@needs_standin
def test_running_renderer_with_a_project_links_at_once(world):
    w = world()
    w.start_renderer("--status", "4")
    result = w.run("result = z.StartLinkZelkRender('/p/a.zelk').name")
    assert result == "SUCCESS"
    assert w.launches() == []
    assert w.link_paths() == []


@needs_standin
def test_an_installation_whose_folder_name_is_not_utf8_is_found_and_started(world):
    """The folder reaches the system byte for byte, as os.fsencode gives it."""
    w = world("--status", "1", "--on-link", "link")
    w.install = w.root / os.fsdecode(b"Zelk \xffRender")
    make_installation(w.install, version="2.5.3")
    (w.root / "Zelk \ufffdRender").mkdir()  # the name the byte would become as text
    result = w.run(f"""
        result = [z.SetZelkRenderPath({str(w.install)!r}), z.ZelkGetRenderVersion(),
                  z.StartLinkZelkRender("/p/a.zelk").name]
    """)
    assert result == [True, "2.5.3", "SUCCESS"]
    assert w.launches() == [{"argv": ["-pluginFile=/p/a.zelk"], "cwd": str(w.install)}]


@needs_standin
def test_link_without_installation_and_with_an_old_one(world):
    w = world()
    assert w.run("result = z.StartLinkZelkRender('/p/a.zelk').name") == "NOT_INSTALLED"
    make_installation(w.install, version="1.7.1")
    w.register(w.install)
    assert w.run("result = z.StartLinkZelkRender('/p/a.zelk').name") == "UNSUPPORTED_VERSION"
    assert w.launches() == []


# ---------------------------------------------------------------------------------------------
# Installation folder, versions, status, client id and log folder

def test_render_path_and_version_follow_the_folder_in_use(world, tmp_path):
    w = world()
    mine = make_installation(tmp_path / "mine", version="2.5.3")
    registered = make_installation(tmp_path / "registered", version="2.6")
    empty = tmp_path / "empty"
    empty.mkdir()
    (mine / "partial").mkdir()
    make_installation(mine / "partial")
    (mine / "partial" / "zelk_view.exe").unlink()
    body = f"""
        result = [z.SetZelkRenderPath({str(mine)!r}), z.ZelkGetRenderVersion(),
                  z.SetZelkRenderPath({str(mine / 'partial')!r}), z.ZelkGetRenderVersion(),
                  z.SetZelkRenderPath(""), z.SetZelkRenderPath({str(empty)!r})]
    """
    assert w.run(body) == [True, "2.5.3", False, "", False, False]
    w.register(registered)
    assert w.run(body) == [True, "2.5.3", True, "2.6", True, True]


@needs_standin
def test_status_reads_and_clears_the_renderers_cancel_flag(world):
    w = world()
    body = "result = [z.GetZelkRenderStatus(True).name, z.GetZelkRenderStatus(False).name]"
    assert w.run(body) == ["ZelkRenderNotOpen", "ZelkRenderNotOpen"]
    w.start_renderer("--status", "1", "--cancel", "1")
    assert w.run(body) == ["ZelkRenderNotInProject", "ZelkRenderNotInProject"]
    assert w.cancel_flag() == 0
    w.start_renderer("--status", "7")  # a value with no name still comes back as the enum type
    assert w.run("s = z.GetZelkRenderStatus(True); result = [type(s).__name__, int(s)]") == \
        ["ZelkRenderStatus", 7]


def test_client_id_is_computed_once_and_log_dir_is_created(world, tmp_path):
    w = world()
    data = tmp_path / "XDG_DATA_HOME"
    result = w.run(f"""
        import os
        first = z.ZelkGetCid()
        os.remove({str(data / 'zelk_launcher' / 'cid.dat')!r})
        log = z.ZelkGetLogDir()
        result = [first, z.ZelkGetCid(), log, os.path.isdir(log)]
    """)
    assert len(result[0]) == 32 and result[1] == result[0]
    assert result[2:] == [str(data) + "/zelk_halvo/Saved/Logs/", True]


def test_sync_mode_takes_only_its_enum():
    with pytest.raises(TypeError):
        z.SetSyncMode(1)


# ---------------------------------------------------------------------------------------------
# Pure functions: safe in the test process itself

VERSIONS = [
    ("2.4", "2.4", True), ("2.10", "2.9", True), ("10", "9.9", True), ("2.3.9", "2.4", False),
    ("2.4", "2.4.1", True), ("", "2.4", True), ("2.4", "", True), ("4b", "4", True),
    ("2.4.x", "2.4", True),
    ("2..4", "2.4", (ValueError, "invalid stoi argument")),
    ("x", "2", (ValueError, "invalid stoi argument")),
    ("99999999999", "2", (IndexError, "stoi argument out of range")),
]


@pytest.mark.parametrize("current,version,expected", VERSIONS)
def test_version_eq_higher(current, version, expected):
    if isinstance(expected, bool):
        assert z.VersionEqHigher(current, version) is expected
    else:
        with pytest.raises(expected[0]) as caught:
            z.VersionEqHigher(currentVersion=current, version=version)
        assert str(caught.value) == expected[1]


def test_docstrings_and_plugin_version():
    assert z.ZelkGetPluginVersion() == "0.5.7.0"
    assert z.VersionEqHigher.__doc__.endswith("\n\n \n")
    doc = z.SetZelkRenderPath.__doc__.split("\n", 2)[2]
    assert doc.splitlines() == [
        'Set the installation path of the Zelk render. E.g. SetZelkRenderPath(L"D:\\\\ZelkRender")',
        "* ZelkPlugin will use this path to start Zelk render.If the path was not set or error, ZelkPlugin will",
        "* look for the Zelk Render installation path through the windows registry.",
        "* @param [in] path Absolute path of the Zelk render. ",
        "* @return Return true if successful.",
    ]
    assert z.ZelkGetPluginVersion.__doc__ == "ZelkGetPluginVersion() -> str\n"
