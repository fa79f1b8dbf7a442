"""A save's working files are its own, whatever the umask: an ordinary user's package save
works wherever the file save works, the new file gets what a plain create gives under the
umask, and nothing of the working folder stays behind. A working folder that cannot be made in
the system's temporary folder is named in the failure line."""
import os
import stat

import pytest

import zelkplugin as z
from save_targets import (NOBODY, PACKAGE_SAVES, SAVES, build_scene, ext_scene_file, finish,
                          module_copies, package_files, reference_saves, same_output, save,
                          start_save, tree)


@pytest.mark.parametrize("umask", [0o177, 0o477, 0o777], ids=oct)
def test_every_save_works_as_an_ordinary_user_under_any_umask(tmp_path, shared_folder, umask):
    if os.geteuid() != 0:
        pytest.skip("needs root to run a save as another user")
    ext_file = ext_scene_file(shared_folder)
    reference = reference_saves(tmp_path / "reference", ext_file)
    folder = os.path.join(shared_folder, "out")
    temporary = os.path.join(shared_folder, "tmp")
    for made in (folder, temporary):
        os.mkdir(made)
        os.chown(made, NOBODY, NOBODY)
    modules = module_copies(shared_folder)
    for name in SAVES:
        target = os.path.join(folder, name)
        child = start_save(name, target, ext_file, temporary, paths=[modules], cwd=shared_folder,
                           user=NOBODY, group=NOBODY, extra_groups=[], umask=umask)
        result, _, lines = finish(child, timeout=120)
        assert (result, lines) == ("True", []), name
        info = os.stat(target)
        assert (info.st_uid, stat.S_IMODE(info.st_mode)) == (NOBODY, 0o666 & ~umask), name
        with open(target, "rb") as f:
            data = f.read()
        if name in PACKAGE_SAVES:
            package_files(target)  # a whole zip: every entry reads back with its CRC
        assert same_output(name, data, reference[name]), name
    assert set(tree(folder)) == {os.fsencode(name) for name in SAVES}, "nothing left behind"
    assert tree(temporary) == {}


def missing(root):
    return root / "none"


def a_file(root):
    (root / "file").write_bytes(b"")
    return root / "file"


@pytest.mark.parametrize("name", PACKAGE_SAVES)
@pytest.mark.parametrize("temporary,cause", [(missing, "No such file or directory"),
                                             (a_file, "Not a directory")],
                         ids=["missing", "a file"])
def test_a_temporary_folder_that_cannot_hold_the_working_folder_is_named(
        tmp_path, monkeypatch, capfd, name, temporary, cause):
    ext_file = ext_scene_file(str(tmp_path))
    folder = temporary(tmp_path)
    monkeypatch.setenv("TMPDIR", str(folder))
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
    s = z.CreateSession()
    build_scene(s)
    before = tree(tmp_path)
    capfd.readouterr()
    try:
        assert save(s, name, str(fifo), ext_file) is False
    finally:
        os.close(reader)
        z.DestroySession(s)
    assert capfd.readouterr().err.splitlines() == [f"create texture dir fail! {folder}: {cause}"]
    assert tree(tmp_path) == before
