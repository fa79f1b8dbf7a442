"""Link, status and version functions end to end.

Every call that touches process-wide state or the renderer runs in a fresh interpreter with
its own HOME, XDG folders and block-name prefix: the module holds the interpreter lock while it
waits, so the renderer stand-in is another process, started by a launcher stand-in from a fake
installation folder exactly as the plug-in starts the real launcher.
"""
import json
import os
import signal
import struct
import subprocess
import sys
import textwrap

import pytest

import zelkplugin as z

STANDIN = os.environ.get("ZELK_STANDIN_SERVER", "")
STATUS_BLOCK = "E35404FC215ED0F65A4EC1CCBB898CC8"
UNINSTALL_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zelk Render"

# Records its arguments and working folder, then starts the renderer stand-in detached, as the
# real launcher starts the renderer.
LAUNCHER = """#!/usr/bin/python3
import json, os, subprocess, sys
with open(os.environ["ZELK_TEST_LAUNCHES"], "a") as log:
    log.write(json.dumps({"argv": sys.argv[1:], "cwd": os.getcwd()}) + "\\n")
with open(os.environ["ZELK_TEST_RENDERER_LOG"], "a") as out:
    renderer = subprocess.Popen(
        [os.environ["ZELK_STANDIN_SERVER"], "--prefix", os.environ["ZELK_IPC_PREFIX"], "--detached", "60",
         *json.loads(os.environ["ZELK_TEST_RENDERER_ARGS"])],
        stdin=subprocess.DEVNULL, stdout=out, stderr=out, start_new_session=True)
with open(os.environ["ZELK_TEST_RENDERER_PIDS"], "a") as pids:
    pids.write(f"{renderer.pid}\\n")
"""

needs_standin = pytest.mark.skipif(not os.path.exists(STANDIN), reason="renderer stand-in not built")


def make_installation(folder, version="2.5"):
    for name in ("zelk_view.exe", "zelk_halvo/Binaries/Win64/zelk_halvo.exe"):
        path = folder / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text("")
    launcher = folder / "zelk_launcher.exe"
    launcher.write_text(LAUNCHER)
    launcher.chmod(0o755)
    if version is not None:
        (folder / "config.ini").write_text(f"[Version]\r\nInstallerVersion={version}\r\n")
    return folder


class World:
    """One test's private HOME, registry, installation, renderer stand-ins and their logs."""

    def __init__(self, root, renderer_args=(), wait_ms=None):
        self.root = root
        self.prefix = f"zelkpy{os.getpid()}_{root.name}_"
        self.install = root / "Zelk Render"
        self.env = dict(os.environ)
        for name in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"):
            (root / name).mkdir()
            self.env[name] = str(root / name)
        self.env.update({
            "ZELK_IPC_PREFIX": self.prefix,
            "ZELK_TEST_LAUNCHES": str(root / "launches.jsonl"),
            "ZELK_TEST_RENDERER_LOG": str(root / "renderer.log"),
            "ZELK_TEST_RENDERER_PIDS": str(root / "renderer.pids"),
            "ZELK_TEST_RENDERER_ARGS": json.dumps(list(renderer_args)),
        })
        if wait_ms is not None:
            self.env["ZELK_RENDERER_WAIT_MS"] = str(wait_ms)
        self.running = []

    def register(self, folder):
        registry = self.root / "XDG_CONFIG_HOME" / "zelk" / "registry.ini"
        registry.parent.mkdir(parents=True, exist_ok=True)
        registry.write_text(f"[{UNINSTALL_KEY}]\nDisplayIcon=\"{folder}/zelk_view.exe\"\n")

    def start_renderer(self, *args):
        """A renderer that already runs when the test begins."""
        process = subprocess.Popen([STANDIN, "--prefix", self.prefix, *args], stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, text=True)
        assert process.stdout.readline().startswith("port ")
        self.running.append(process)
        return process

    def run(self, body):
        """Runs `body` (Python, with zelkplugin as z) in a fresh interpreter; returns `result`."""
        code = "import json, zelkplugin as z\n" + textwrap.dedent(body) + \
               "\nprint('RESULT ' + json.dumps(result))\n"
        done = subprocess.run([sys.executable, "-c", code], env=self.env, capture_output=True, text=True,
                              timeout=120)
        assert done.returncode == 0, done.stderr
        lines = [line for line in done.stdout.splitlines() if line.startswith("RESULT ")]
        assert lines, done.stdout
        self.output = done.stdout
        return json.loads(lines[-1][len("RESULT "):])

    def launches(self):
        path = self.root / "launches.jsonl"
        return [json.loads(line) for line in path.read_text().splitlines()] if path.exists() else []

    def link_paths(self):
        """The paths of every link command the stand-ins received."""
        path = self.root / "renderer.log"
        records = []
        if path.exists():
            for line in path.read_text().splitlines():
                if line.startswith("record "):
                    records.append(json.loads(line[len("record "):]))
        def text(value):
            units = value["units"]
            return struct.pack(f"<{len(units)}H", *units).decode("utf-16-le")
        return [text(r["values"][0]) if r["complete"] else None for r in records if r["code"] == 3]

    def cancel_flag(self):
        with open(f"/dev/shm/{self.prefix}{STATUS_BLOCK}", "rb") as block:
            return struct.unpack_from("<HH", block.read(4))[1]

    def close(self):
        for process in self.running:
            process.stdin.close()
            process.wait(timeout=10)
        pids = self.root / "renderer.pids"
        if pids.exists():
            for pid in pids.read_text().split():
                try:
                    os.kill(int(pid), signal.SIGTERM)
                except ProcessLookupError:
                    pass


@pytest.fixture
def world(tmp_path, request):
    worlds = []

    def make(*renderer_args, wait_ms=None):
        w = World(tmp_path, renderer_args, wait_ms)
        worlds.append(w)
        return w

    yield make
    for w in worlds:
        w.close()


# ---------------------------------------------------------------------------------------------
# The link, end to end

# A path that a shell would split, expand or run, with non-ASCII text.
ODD_PATH = "/home/ann/my scenes/\"tower\" -other=1 $(touch x) `id`; \u00e9\u4e2d\U0001F600.zelk"

LINK_SCENARIOS = [
    # (name, on-link behaviour, sync mode, renderer wait ms, result, launches, link commands)
    ("linked", "link", "SOCKET", None, "SUCCESS", 1, 1),
    ("korvo linked", "link", "KORVO", None, "SUCCESS", 1, 1),
    ("user cancel", "cancel", "SOCKET", None, "USER_CANCEL", 1, 1),
    # An unknown error is retried once after 3 s: the running renderer gets the command again.
    ("never ready", "ignore", "SOCKET", 700, "UNKNOW_ERROR", 1, 2),
    # The retry finds no renderer and starts it anew.
    ("exits", "exit", "SOCKET", None, "UNKNOW_ERROR", 2, 2),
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


@needs_standin
def test_running_renderer_with_a_project_links_at_once(world):
    w = world()
    w.start_renderer("--status", "4")
    result = w.run("result = z.StartLinkZelkRender('/p/a.zelk').name")
    assert result == "SUCCESS"
    assert w.launches() == []
    assert w.link_paths() == []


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
