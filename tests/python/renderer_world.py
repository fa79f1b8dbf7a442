"""A private world for tests that drive the plug-in against the renderer stand-in.

Every call that touches process-wide state or the renderer runs in a fresh interpreter with its
own HOME, XDG folders and block-name prefix: the module holds the interpreter lock while it waits,
so the renderer stand-in is another process.
"""
import json
import os
import signal
import struct
import subprocess
import sys
import textwrap

import pytest

from renderer_standin import SERVER as STANDIN
from renderer_standin import RendererStandin, units_text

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

# Records its launch and starts nothing: a renderer that never comes up.
LAUNCHER_STARTS_NOTHING = """#!/usr/bin/python3
import json, os, sys
with open(os.environ["ZELK_TEST_LAUNCHES"], "a") as log:
    log.write(json.dumps({"argv": sys.argv[1:], "cwd": os.getcwd()}) + "\\n")
"""

needs_standin = pytest.mark.skipif(not os.path.exists(STANDIN), reason="renderer stand-in not built")


def make_installation(folder, version="2.5", launcher=LAUNCHER):
    for name in ("zelk_view.exe", "zelk_halvo/Binaries/Win64/zelk_halvo.exe"):
        path = folder / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text("")
    path = folder / "zelk_launcher.exe"
    path.write_text(launcher)
    path.chmod(0o755)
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
        renderer = RendererStandin(self.prefix, *args)
        self.running.append(renderer)
        return renderer

    def start(self, body):
        """Starts `body` (Python, with zelkplugin as z) in a fresh interpreter; see result()."""
        code = "import json, zelkplugin as z\n" + textwrap.dedent(body) + \
               "\nprint('RESULT ' + json.dumps(result))\n"
        return subprocess.Popen([sys.executable, "-c", code], env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)

    def result(self, process, timeout=120):
        """The `result` of a body started by start(), once its interpreter has ended."""
        try:
            out, err = process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.communicate()
            raise
        assert process.returncode == 0, err
        lines = [line for line in out.splitlines() if line.startswith("RESULT ")]
        assert lines, out
        self.output = out
        return json.loads(lines[-1][len("RESULT "):])

    def run(self, body):
        """Runs `body` (Python, with zelkplugin as z) in a fresh interpreter; returns `result`."""
        return self.result(self.start(body))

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
        return [units_text(r["values"][0]) if r["complete"] else None for r in records if r["code"] == 3]

    def cancel_flag(self):
        with open(f"/dev/shm/{self.prefix}{STATUS_BLOCK}", "rb") as block:
            return struct.unpack_from("<HH", block.read(4))[1]

    def close(self):
        for renderer in self.running:
            renderer.close()
        pids = self.root / "renderer.pids"
        if pids.exists():
            for pid in pids.read_text().split():
                try:
                    os.kill(int(pid), signal.SIGTERM)
                except ProcessLookupError:
                    pass

