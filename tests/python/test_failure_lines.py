"""A failure is one line of plain text whatever the names in it hold: a newline or carriage
return cannot split it, and an escape sequence, DEL or a C1 character cannot drive the
terminal that shows it. The names on disk stay byte for byte."""
import os
import re

import pytest

import zelkplugin as z
from save_targets import FAIL_TEXT, PACKAGE_SAVES, SAVES, build_scene, save, tree

# The characters the line shows escaped: C0, DEL and C1.
CONTROL = re.compile("[\x00-\x1f\x7f-\x9f]")
NAMED = {"\n": "\\n", "\r": "\\r", "\t": "\\t"}


def escaped(text):
    return CONTROL.sub(lambda c: NAMED.get(c.group(), f"\\x{ord(c.group()):02x}"), text)


NAMES = [
    ("newline", "no\nne"),
    ("carriage return", "no\rne"),
    ("escape sequence", "\x1b[2J\x1b[31mred"),
    ("DEL", "x\x7fy"),
    ("C1 characters", "nel\x85csi\x9b"),
    ("tab", "a\tb"),
]


@pytest.fixture(scope="module")
def scene(tmp_path_factory):
    s = z.CreateSession()
    build_scene(s)
    ext_file = str(tmp_path_factory.mktemp("ext") / "ext.zelkmesh")
    assert z.ZelkSaveRawToFile(s, ext_file)
    yield s, ext_file
    z.DestroySession(s)


@pytest.mark.parametrize("name", SAVES)
@pytest.mark.parametrize("folder", [n[1] for n in NAMES], ids=[n[0] for n in NAMES])
def test_a_failed_save_prints_one_line_with_the_names_control_characters_escaped(
        scene, tmp_path, capfd, name, folder):
    s, ext_file = scene
    target = str(tmp_path / folder / "x.out")  # in a folder that does not exist
    capfd.readouterr()
    assert save(s, name, target, ext_file) is False
    err = capfd.readouterr().err
    step = "create texture dir fail!" if name in PACKAGE_SAVES else FAIL_TEXT[name]
    assert err == f"{step} {escaped(target)}: No such file or directory\n"
    assert not CONTROL.search(err[:-1]), "no raw control character"


@pytest.mark.parametrize("name", SAVES)
def test_a_save_to_a_name_with_control_characters_makes_exactly_that_name(
        scene, tmp_path, capfd, name):
    s, ext_file = scene
    file_name = "good\nname\x1b\x7f\x85.zelkmesh"
    capfd.readouterr()
    assert save(s, name, str(tmp_path / file_name), ext_file) is True
    assert capfd.readouterr().err == ""
    assert list(tree(tmp_path)) == [os.fsencode(file_name)]
