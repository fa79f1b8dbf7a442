"""Seeded random call sequences over the whole module end without a crash, a hang or an
exception type no function documents. Each seed runs in a child process of its own, in a private
HOME, XDG folders, block-name prefix and working folder, with no renderer installed, so the link
functions return at once."""
import os
import subprocess
import sys

import pytest

import zelkplugin

DRIVER = os.path.join(os.path.dirname(__file__), "random_calls.py")
CALLS = 3000


def last_call(folder):
    log = folder / "calls.txt"
    lines = log.read_text().splitlines() if log.exists() else []
    return lines[-1] if lines else "no call"


@pytest.mark.parametrize("seed", [1, 2, 3, 4])
def test_random_call_sequence(seed, tmp_path):
    env = dict(os.environ)
    for name in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"):
        (tmp_path / name).mkdir()
        env[name] = str(tmp_path / name)
    (tmp_path / "work" / "dir").mkdir(parents=True)
    env["PYTHONPATH"] = os.pathsep.join([os.path.dirname(zelkplugin.__file__), env.get("PYTHONPATH", "")])
    env["ZELK_IPC_PREFIX"] = f"zelkrnd{os.getpid()}_{seed}_"
    env["ZELK_RENDERER_WAIT_MS"] = "50"
    env["ZELK_RANDOM_LOG"] = str(tmp_path / "calls.txt")
    try:
        done = subprocess.run([sys.executable, DRIVER, str(seed), str(CALLS)], env=env,
                              cwd=tmp_path / "work", capture_output=True, text=True, timeout=60)
    except subprocess.TimeoutExpired:
        pytest.fail("hung at " + last_call(tmp_path))
    last = last_call(tmp_path)
    assert done.returncode == 0, f"{last}\n{done.stdout[-2000:]}\n{done.stderr[-4000:]}"
    assert f"seed {seed}: {CALLS} calls" in done.stdout
