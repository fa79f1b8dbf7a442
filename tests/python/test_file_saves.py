"""The four file saves report their result: True for a complete file, else False with one line
on standard error naming the target and the cause; a failed save keeps the file that was there."""
import os
import subprocess
import sys
import textwrap

import pytest

import zelkplugin as z

IDENTITY = [1.0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]
TRIANGLE = [1.0, 2, 3, 4, 5, 6, 7, 8, 9]
SAVES = ["SaveToFile", "ZelkSaveRawToFile", "ZelkSaveProcessedToFile", "ZelkSaveMaterialToFile"]


def fill(s, xml_size=100):
    z.AddMaterial(s, "M", "<m>" + "x" * xml_size + "</m>")
    z.ZelkBeginNode(s, "n", IDENTITY, "/n", True)
    z.MaxAddTriangle(s, "M", TRIANGLE, [0.0, 0, 1] * 3, [0.0] * 6)
    z.ZelkEndNode(s)


@pytest.fixture
def session():
    s = z.CreateSession()
    fill(s)
    yield s
    z.DestroySession(s)


def folder_files(folder):
    return sorted(p.name for p in folder.iterdir())


# (case, target below tmp_path or absolute, the cause's text); None: the save succeeds.
CASES = [
    ("new file", "a.out", None),
    ("over an older file", "old.out", None),
    ("missing folder", "/no/such/folder/a.zelkmesh", "No such file or directory"),
    ("a folder", "folder", "Is a directory"),
    ("300-character name", "n" * 300, "File name too long"),
    ("read-only folder", "readonly/a.out", "Permission denied"),
    ("full device", "/dev/full", "No space left on device"),
]


@pytest.mark.parametrize("name", SAVES)
@pytest.mark.parametrize("case,target,cause", CASES, ids=[c[0] for c in CASES])
def test_result_and_message(session, tmp_path, capfd, name, case, target, cause):
    (tmp_path / "old.out").write_bytes(b"older")
    (tmp_path / "folder").mkdir()
    (tmp_path / "readonly").mkdir()
    (tmp_path / "readonly").chmod(0o555)
    if case == "read-only folder" and os.geteuid() == 0:
        pytest.skip("root writes into read-only folders")
    path = target if target.startswith("/") else str(tmp_path / target)
    before = folder_files(tmp_path)
    capfd.readouterr()

    result = getattr(z, name)(session, path)

    err = capfd.readouterr().err
    if cause is None:
        assert result is True and err == ""
        assert os.path.getsize(path) > 100
    else:
        assert result is False
        lines = err.splitlines()
        assert len(lines) == 1 and path in lines[0] and cause in lines[0], err
        assert (tmp_path / "old.out").read_bytes() == b"older"
    after = folder_files(tmp_path)
    assert after == sorted(set(before) | ({os.path.basename(path)} if cause is None else set())), \
        "no temporary file left behind"


@pytest.mark.parametrize("name", SAVES)
def test_a_dead_session_saves_nothing(tmp_path, name):
    s = z.CreateSession()
    z.DestroySession(s)
    assert getattr(z, name)(s, str(tmp_path / "x")) is False
    assert not (tmp_path / "x").exists()


# The save runs in a child whose file-size limit stops it part-way.
LIMITED = textwrap.dedent("""
    import resource, signal, sys
    sys.path[:0] = {paths!r}
    import zelkplugin as z
    from test_file_saves import fill
    s = z.CreateSession()
    fill(s, xml_size=20000)
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))
    print(getattr(z, {name!r})(s, {path!r}))
""")


@pytest.mark.parametrize("name", SAVES)
def test_a_save_stopped_part_way_keeps_the_previous_file(tmp_path, name):
    target = tmp_path / "scene.out"
    target.write_bytes(b"the previous good file")
    script = LIMITED.format(paths=sys.path, name=name, path=str(target))
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
    assert done.stdout.strip() == "False", done.stderr
    text = "write material file fail!" if name == "ZelkSaveMaterialToFile" else "write scene file fail!"
    assert done.stderr.splitlines() == [f"{text} {target}: File too large"]
    assert target.read_bytes() == b"the previous good file"
    assert folder_files(tmp_path) == ["scene.out"]


READER = textwrap.dedent("""
    import fcntl, os, sys, time
    fd = os.open({path!r}, os.O_RDONLY | os.O_NONBLOCK)
    print("ready", flush=True)
    time.sleep(0.3)
    fcntl.fcntl(fd, fcntl.F_SETFL, fcntl.fcntl(fd, fcntl.F_GETFL) & ~os.O_NONBLOCK)
    total = 0
    while True:
        chunk = os.read(fd, 4096)
        if not chunk:
            break
        total += len(chunk)
        time.sleep(0.001)
    print(total)
""")


@pytest.mark.parametrize("name", SAVES)
def test_a_slow_fifo_reader_gets_the_whole_file(tmp_path, name):
    s = z.CreateSession()
    try:
        fill(s, xml_size=200000)  # well past a pipe's 64 KiB
        expected = tmp_path / "expected.out"
        assert getattr(z, name)(s, str(expected)) is True
        fifo = tmp_path / "pipe"
        os.mkfifo(fifo)
        reader = subprocess.Popen([sys.executable, "-c", READER.format(path=str(fifo))],
                                  stdout=subprocess.PIPE, text=True)
        assert reader.stdout.readline().strip() == "ready"
        assert getattr(z, name)(s, str(fifo)) is True
        out, _ = reader.communicate(timeout=60)
        assert int(out) == expected.stat().st_size
    finally:
        z.DestroySession(s)


@pytest.mark.parametrize("name", SAVES)
def test_a_fifo_nobody_reads_fails_at_once(tmp_path, capfd, name):
    s = z.CreateSession()
    fifo = tmp_path / "pipe"
    os.mkfifo(fifo)
    assert getattr(z, name)(s, str(fifo)) is False
    lines = capfd.readouterr().err.splitlines()
    assert len(lines) == 1 and lines[0].endswith(f" {fifo}: No such device or address"), lines
    z.DestroySession(s)
