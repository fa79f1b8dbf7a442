"""Saves into a fifo, each run in a process of its own: the host's interpreter waits in them.

A reader that holds the fifo open but takes nothing ends the save after 60 s with False and one
line; an interrupt (Ctrl-C) ends it at once with KeyboardInterrupt. Either way nothing is left
behind. A user who cannot write the fifo's folder still gets every save into it: a package is
built in the system's temporary folder. Every test bounds its own waits."""
import fcntl
import os
import signal
import struct
import termios
import time

import pytest

from save_targets import (FAIL_TEXT, NOBODY, SAVES, ext_scene_file, finish, module_copies,
                          reference_saves, same_output, start_fifo_reader, start_save, tree)


def queued(fd):
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]


def stalled_fifos(folder):
    """A fifo per save, each held open by a reader that takes nothing."""
    fifos = {}
    for name in SAVES:
        path = os.path.join(folder, name)
        os.mkfifo(path)
        fifos[name] = (path, os.open(path, os.O_RDONLY | os.O_NONBLOCK))
    return fifos


def test_a_reader_that_takes_nothing_ends_every_save_after_60_s(tmp_path):
    ext_file = ext_scene_file(str(tmp_path))
    folder, temporary = tmp_path / "fifos", tmp_path / "tmp"
    folder.mkdir()
    temporary.mkdir()
    fifos = stalled_fifos(str(folder))
    # All at once: each waits its own 60 s.
    children = {name: start_save(name, path, ext_file, str(temporary))
                for name, (path, _) in fifos.items()}
    for name, child in children.items():
        result, seconds, lines = finish(child, timeout=150)
        path, reader = fifos[name]
        assert result == "False", (name, lines)
        assert lines == [f"{FAIL_TEXT[name]} {path}: the reader took nothing for 60 s"]
        assert 59 < seconds < 100, name
        assert queued(reader) > 0, "the save had begun writing"
        os.close(reader)
    assert set(tree(folder)) == {os.fsencode(name) for name in SAVES}, "only the fifos"
    assert tree(temporary) == {}


def test_an_interrupt_ends_a_save_that_waits_for_its_reader(tmp_path):
    ext_file = ext_scene_file(str(tmp_path))
    folder, temporary = tmp_path / "fifos", tmp_path / "tmp"
    folder.mkdir()
    temporary.mkdir()
    for name, (path, reader) in stalled_fifos(str(folder)).items():
        child = start_save(name, path, ext_file, str(temporary))
        deadline = time.monotonic() + 60
        while queued(reader) == 0 and time.monotonic() < deadline:
            time.sleep(0.01)
        time.sleep(0.5)  # the pipe is full: the save waits
        assert child.poll() is None, name
        child.send_signal(signal.SIGINT)
        result, seconds, lines = finish(child, timeout=30)
        os.close(reader)
        assert (result, lines) == ("KeyboardInterrupt", []), name
        assert seconds < 30, name
    assert set(tree(folder)) == {os.fsencode(name) for name in SAVES}, "only the fifos"
    assert tree(temporary) == {}


def test_a_user_who_cannot_write_the_fifos_folder_still_saves_into_it(tmp_path, shared_folder):
    if os.geteuid() != 0:
        pytest.skip("needs root to run a save as another user")
    ext_file = ext_scene_file(shared_folder)
    reference = reference_saves(tmp_path / "reference", ext_file)
    folder = os.path.join(shared_folder, "fifos")  # root's: the user cannot write here
    temporary = os.path.join(shared_folder, "tmp")
    os.mkdir(folder, 0o755)
    os.mkdir(temporary)
    os.chown(temporary, NOBODY, NOBODY)
    modules = module_copies(shared_folder)
    for name in SAVES:
        path = os.path.join(folder, name)
        os.mkfifo(path, 0o666)
        os.chmod(path, 0o666)
        reader = start_fifo_reader(path, tmp_path / "received")
        child = start_save(name, path, ext_file, temporary, paths=[modules], cwd=shared_folder,
                           user=NOBODY, group=NOBODY, extra_groups=[])
        result, _, lines = finish(child, timeout=120)
        reader.communicate(timeout=60)
        assert (result, lines) == ("True", []), name
        received = (tmp_path / "received").read_bytes()
        assert same_output(name, received, reference[name]), name
    assert set(tree(folder)) == {os.fsencode(name) for name in SAVES}, "only the fifos"
    assert tree(temporary) == {}
