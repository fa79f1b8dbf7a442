"""Where every file and package save lands, whatever its target names: links are followed
through any chain to the file they finally name and stay links, names that are not UTF-8 are
kept byte for byte (never turned into another file's name), and another user's file stays
theirs. Each case checks the result, the one line, and every link, file and folder below the
case's folder and in the temporary folder afterwards."""
import os

import pytest

import zelkplugin as z
from save_targets import FAIL_TEXT, PACKAGE_SAVES, SAVES, build_scene, same_output, save, tree

NOBODY = 65534
UNRELATED = b"an unrelated file"
SAVED = "the save's output"


def dangling_link(root):
    os.symlink("scene.out", root / "link")
    return root / "link", {b"scene.out": SAVED}


def dangling_chain(root):
    for folder in ("a", "b", "c"):
        (root / folder).mkdir()
    os.symlink("../b/second", root / "a" / "first")
    os.symlink(root / "c" / "third", root / "b" / "second")
    os.symlink("final.out", root / "c" / "third")
    return root / "a" / "first", {b"c/final.out": SAVED}


def link_into_missing_folder(root):
    os.symlink("none/scene.out", root / "link")
    return root / "link", {}


def name_not_utf8(root):
    (root / "sc\ufffdene.out").write_bytes(UNRELATED)
    return os.fsdecode(os.fsencode(root) + b"/sc\xffene.out"), {b"sc\xffene.out": SAVED}


def folder_not_utf8(root):
    os.mkdir(os.fsencode(root) + b"/d\xfe")
    (root / "d\ufffd").mkdir()
    return os.fsdecode(os.fsencode(root) + b"/d\xfe/scene.out"), {b"d\xfe/scene.out": SAVED}


def name_of_no_bytes(root):
    (root / "sc\ufffdene.out").write_bytes(UNRELATED)
    return str(root) + "/sc\ud800ene.out", {}


def other_users_file(mode):
    def setup(root):
        if os.geteuid() != 0:
            pytest.skip("files of another user can only be made as root")
        target = root / "theirs.out"
        target.write_bytes(UNRELATED)
        os.chown(target, NOBODY, NOBODY)
        target.chmod(mode)
        return target, {b"theirs.out": SAVED}
    return setup


# (case, setup: root -> (target, the entries the save adds or replaces), the cause of the
# failure line or None, the package's failed step when it is not the zip's)
CASES = [
    ("dangling link in the same folder", dangling_link, None, None),
    ("chain of dangling links across folders", dangling_chain, None, None),
    ("link into a missing folder", link_into_missing_folder, "No such file or directory",
     "create texture dir fail!"),
    ("name that is not UTF-8", name_not_utf8, None, None),
    ("folder that is not UTF-8", folder_not_utf8, None, None),
    ("name with a unit that stands for no byte", name_of_no_bytes, "not a usable path",
     "create texture dir fail!"),
    ("another user's private file", other_users_file(0o600), None, None),
    ("another user's setuid file", other_users_file(0o4755), None, None),
]


@pytest.fixture(scope="module")
def scene(tmp_path_factory):
    """The session, the extension package's scene file, and each save's output to a new file."""
    folder = tmp_path_factory.mktemp("reference")
    s = z.CreateSession()
    build_scene(s)
    ext_file = str(folder / "ext.zelkmesh")
    assert z.ZelkSaveRawToFile(s, ext_file)
    outputs = {}
    for name in SAVES:
        assert save(s, name, str(folder / name), ext_file)
        outputs[name] = (folder / name).read_bytes()
    yield s, ext_file, outputs
    z.DestroySession(s)


def shown(target):
    """A path as the failure line shows it: units that are not text become U+FFFD."""
    return str(target).encode("utf-16-le", "surrogatepass").decode("utf-16-le", "replace")


@pytest.mark.parametrize("name", SAVES)
@pytest.mark.parametrize("case,setup,cause,package_step", CASES, ids=[c[0] for c in CASES])
def test_save_targets(scene, tmp_path, monkeypatch, capfd, name, case, setup, cause, package_step):
    s, ext_file, outputs = scene
    root, temporary = tmp_path / "root", tmp_path / "tmp"
    root.mkdir()
    temporary.mkdir()
    monkeypatch.setenv("TMPDIR", str(temporary))
    target, changes = setup(root)
    before = tree(root)
    owner = os.lstat(target) if os.path.lexists(target) and not os.path.islink(target) else None
    capfd.readouterr()

    result = save(s, name, os.fspath(target), ext_file)

    lines = capfd.readouterr().err.splitlines()
    assert result is (cause is None)
    if cause is None:
        assert lines == []
    else:
        step = package_step if name in PACKAGE_SAVES and package_step else FAIL_TEXT[name]
        assert lines == [f"{step} {shown(target)}: {cause}"]
    after = tree(root)
    assert set(after) == set(before) | set(changes), "nothing else made or left behind"
    for path, entry in after.items():
        if changes.get(path) == SAVED:
            assert entry[0] == "file" and same_output(name, entry[1], outputs[name]), path
        else:
            assert entry == before[path], f"{path} is untouched"
    assert tree(temporary) == {}
    if owner is not None:
        info = os.lstat(target)
        assert (info.st_uid, info.st_gid, info.st_mode) == (owner.st_uid, owner.st_gid, owner.st_mode)
