"""Project packages and the material file, read back with Python's own zipfile."""
import json
import os
import re
import stat
import subprocess
import sys
import textwrap
import zipfile

import pytest

import zelkplugin as z
import zelkmesh
from save_targets import start_fifo_reader

IDENTITY = [1.0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]
TRIANGLE = [1.0, 2, 3, 4, 5, 6, 7, 8, 9]
PRODUCT_ID = re.compile(r"[0-9A-F]{32}")
RAW_ENTRIES = ["1.zelkmesh", "info.json", "textures/", "zelkmaterial.xml"]


@pytest.fixture
def session():
    s = z.CreateSession()
    yield s
    z.DestroySession(s)


def add_node(s, node, material, path, x=0.0):
    transform = list(IDENTITY)
    transform[12] = x
    z.ZelkBeginNode(s, node, transform, path, True)
    z.MaxAddTriangle(s, material, TRIANGLE, [0.0, 0, 1] * 3, [0.0, 0, 1, 0, 0, 1])
    z.ZelkEndNode(s)


@pytest.fixture
def scene(session):
    """Two plain materials; box and cone in Red (single-use meshes), a copy of the box in Blue."""
    z.AddMaterial(session, "Red", "<Material>\n<Name>Red</Name>\n</Material>\n")
    z.AddMaterial(session, "Blue", "<b/>")
    add_node(session, "box", "Red", "/root/box", 1)
    add_node(session, "cone", "Red", "/root/cone", 2)
    add_node(session, "tube", "Blue", "/root/tube")
    z.ZelkDuplicateNode(session, "tube", "tube2", IDENTITY, "/root/tube2", True)
    return session


def working_folders(folder):
    return sorted(p.name for p in folder.iterdir() if p.name.startswith("__zelk_export_temp"))


def read_package(path):
    with zipfile.ZipFile(path) as package:
        assert package.testzip() is None
        files = {i.filename: package.read(i) for i in package.infolist()}
        methods = {i.filename: i.compress_type for i in package.infolist() if not i.is_dir()}
        levels = {i.filename: i.flag_bits & 6 for i in package.infolist() if not i.is_dir()}
    assert set(methods.values()) <= {zipfile.ZIP_DEFLATED}
    assert set(levels.values()) <= {2}  # deflate's "maximum compression" flag
    return files


@pytest.mark.parametrize("save,processed", [
    (z.ZelkSaveRawToZelka, False), (z.ZelkSaveProcessedToZelka, True)], ids=["raw", "processed"])
def test_package_holds_the_scene_file_materials_and_info(scene, tmp_path, save, processed):
    (tmp_path / "scene.zip").write_bytes(b"an older package")
    assert save(scene, str(tmp_path / "scene.zip")) is True
    files = read_package(tmp_path / "scene.zip")
    assert list(files) == RAW_ENTRIES
    assert working_folders(tmp_path) == []

    single = tmp_path / "single.zelkmesh"
    (z.ZelkSaveProcessedToFile if processed else z.ZelkSaveRawToFile)(scene, str(single))
    assert files["1.zelkmesh"] == single.read_bytes()
    z.ZelkSaveMaterialToFile(scene, str(tmp_path / "zelkmaterial.xml"))
    assert files["zelkmaterial.xml"] == (tmp_path / "zelkmaterial.xml").read_bytes() == (
        b"<Material>\r\n<Name>Red</Name>\r\n</Material>\r\n<b/>")

    # The info lists the model's instances, unmerged even when the scene file is merged.
    info = json.loads(files["info.json"])
    assert list(info) == ["instanceIdArray", "productID"]
    assert info["instanceIdArray"] == [
        "/root/box/Red", "/root/cone/Red", "/root/tube/Blue", "/root/tube2/Blue"]
    assert PRODUCT_ID.fullmatch(info["productID"])
    assert files["info.json"] == json.dumps(info, separators=(",", ":")).encode()
    merged = zelkmesh.parse(files["1.zelkmesh"])
    assert len(merged.instances) == (3 if processed else 4)

    save(scene, str(tmp_path / "again.zip"))
    assert json.loads(read_package(tmp_path / "again.zip")["info.json"])["productID"] != info["productID"]


def test_material_file_and_package_of_an_empty_session(session, tmp_path):
    z.ZelkSetMaterialVersion(session, z.MAT_V2)
    z.ZelkSaveMaterialToFile(session, str(tmp_path / "m.xml"))
    assert (tmp_path / "m.xml").read_bytes() == b"<ZelkMaterials_2>\r\n</ZelkMaterials_2>\r\n"
    assert z.ZelkSaveRawToZelka(session, str(tmp_path / "empty.zip"))
    files = read_package(tmp_path / "empty.zip")
    assert list(files) == RAW_ENTRIES
    assert PRODUCT_ID.fullmatch(json.loads(files["info.json"])["productID"])
    assert list(json.loads(files["info.json"])) == ["productID"]
    assert zelkmesh.parse(files["1.zelkmesh"]).info["materialVersion"] == 2


def test_save_to_file_is_the_raw_save(scene, tmp_path):
    z.SaveToFile(scene, str(tmp_path / "a.zelkmesh"))
    z.ZelkSaveRawToFile(scene, str(tmp_path / "b.zelkmesh"))
    assert (tmp_path / "a.zelkmesh").read_bytes() == (tmp_path / "b.zelkmesh").read_bytes()


@pytest.mark.parametrize("source,entry", [
    ("model.fbx", "1.fbx"), ("model", "1.model"), ("dir.v2/model", "1.model"), ("x.tar.gz", "1.gz"),
])
def test_ext_package_wraps_the_given_scene_file(scene, tmp_path, source, entry):
    ext = tmp_path / "src" / source
    ext.parent.mkdir(parents=True)
    ext.write_bytes(b"host scene " + source.encode())
    assert z.ZelkSaveExtToZelka(scene, str(ext), str(tmp_path / "ext.zip"))
    files = read_package(tmp_path / "ext.zip")
    assert list(files) == [entry, "textures/", "zelkmaterial.xml"]
    assert files[entry] == ext.read_bytes()
    assert working_folders(tmp_path) == []


def test_bare_target_name_means_the_current_folder(scene, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    assert z.ZelkSaveRawToZelka(scene, "scene.zip")
    assert sorted(os.listdir(tmp_path)) == ["scene.zip"]
    assert list(read_package(tmp_path / "scene.zip")) == RAW_ENTRIES


def test_stale_files_of_earlier_exports_never_enter_a_package(scene, tmp_path):
    # What an earlier build with a fixed working folder left after a failure, and a failed
    # build of our own just before.
    stale = tmp_path / "__zelk_export_temp"
    (stale / "textures").mkdir(parents=True)
    (stale / "1.fbx").write_bytes(b"stale")
    (stale / "textures" / "old.png").write_bytes(b"stale")
    assert not z.ZelkSaveExtToZelka(scene, str(tmp_path / "missing.fbx"), str(tmp_path / "p.zip"))
    assert z.ZelkSaveRawToZelka(scene, str(tmp_path / "p.zip"))
    assert list(read_package(tmp_path / "p.zip")) == RAW_ENTRIES
    assert sorted(os.listdir(tmp_path)) == ["__zelk_export_temp", "p.zip"]
    assert (stale / "1.fbx").read_bytes() == b"stale"  # someone else's folder is left alone


# A writer capped by the file-size limit, as on a full disk; run in its own process.
CAPPED_SAVE = textwrap.dedent("""
    import resource, signal, sys
    import zelkplugin as z
    target, cap, ext = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    s = z.CreateSession()
    z.ZelkBeginNode(s, "big", [1.0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1], "/big", True)
    z.MaxAddTriangles(s, "m", 4000, [float(i % 97) for i in range(36000)], [], [], z.XYZ)
    z.ZelkEndNode(s)
    if cap:
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (cap, cap))
    result = z.ZelkSaveExtToZelka(s, ext, target) if ext else z.ZelkSaveRawToZelka(s, target)
    print(result)
""")


@pytest.mark.parametrize("case", ["target-is-folder", "folder-missing", "ext-missing", "ext-is-folder",
                                  "ext-is-fifo", "scene-write", "ext-copy-write"])
def test_failed_package_returns_false_and_leaves_nothing_behind(tmp_path, case):
    out = tmp_path / "out"
    out.mkdir()
    target, ext, cap = out / "scene.zip", "", 0
    message = {"target-is-folder": "compress file fail!", "folder-missing": "create texture dir fail!",
               "scene-write": "write 1.zelkmesh fail!"}.get(case, "copy file fail!")
    if case == "target-is-folder":
        target.mkdir()
    elif case == "folder-missing":
        target = tmp_path / "none" / "scene.zip"
    elif case == "ext-missing":
        ext = str(tmp_path / "missing.fbx")
    elif case == "ext-is-folder":
        (tmp_path / "model.fbx").mkdir()
        ext = str(tmp_path / "model.fbx")
    elif case == "ext-is-fifo":
        os.mkfifo(tmp_path / "model.fbx")  # would block a reader forever
        ext = str(tmp_path / "model.fbx")
    elif case == "scene-write":
        cap = 64 * 1024
    elif case == "ext-copy-write":
        (tmp_path / "model.fbx").write_bytes(b"x" * 200_000)
        ext, cap = str(tmp_path / "model.fbx"), 64 * 1024
    if target.parent.is_dir() and not target.exists():
        target.write_bytes(b"OLD")
    before = sorted(os.listdir(out))
    result = subprocess.run([sys.executable, "-c", CAPPED_SAVE, str(target), str(cap), ext],
                            capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    assert result.stdout == "False\n"
    lines = result.stderr.splitlines()
    assert len(lines) == 1 and lines[0].startswith(f"{message} {target}: "), result.stderr
    assert sorted(os.listdir(out)) == before
    if target.is_file():
        assert target.read_bytes() == b"OLD"


def memory_device(path, minor):
    """A node of the kernel's memory device 1:`minor` made at `path` (3 null, 7 full)."""
    if os.geteuid() != 0:
        pytest.skip("device nodes can only be made as root: device case skipped")
    os.mknod(path, stat.S_IFCHR | 0o666, os.makedev(1, minor))
    try:
        os.close(os.open(path, os.O_WRONLY))
    except OSError as error:
        pytest.skip(f"device nodes do not open in {path.parent}: {error}")


PACKAGE_TARGETS = {
    # case: the line of a failed save (None: saved)
    "regular": None,
    "link": None,
    "private file": None,
    "fifo with a reader": None,
    "fifo without a reader": "compress file fail! {}: No such device or address",
    "full device": "compress file fail! {}: No space left on device",
    "null device": None,
    "missing folder": "create texture dir fail! {}: No such file or directory",
    "folder": "compress file fail! {}: Is a directory",
}


@pytest.mark.parametrize("save,processed", [
    (z.ZelkSaveRawToZelka, False), (z.ZelkSaveProcessedToZelka, True)], ids=["raw", "processed"])
@pytest.mark.parametrize("case", PACKAGE_TARGETS)
def test_package_targets_are_treated_as_the_file_saves_treat_them(
        scene, tmp_path, capfd, save, processed, case):
    """A regular file (after links) is replaced whole with its permission bits kept; a fifo or
    device gets the package in place; a link, fifo or device is never replaced."""
    scene_file = tmp_path / "expected.zelkmesh"
    assert (z.ZelkSaveProcessedToFile if processed else z.ZelkSaveRawToFile)(scene, str(scene_file))
    out = tmp_path / "out"
    out.mkdir()
    target, reader = out / "scene.zip", None
    if case in ("regular", "private file"):
        target.write_bytes(b"an older package")
        target.chmod(0o600 if case == "private file" else 0o640)
    elif case == "link":
        (out / "real.zip").write_bytes(b"an older package")
        target.symlink_to("real.zip")
    elif case.startswith("fifo"):
        os.mkfifo(target)
        if case == "fifo with a reader":
            reader = start_fifo_reader(target, tmp_path / "received")
    elif case.endswith("device"):
        memory_device(target, 7 if case == "full device" else 3)
    elif case == "missing folder":
        target = tmp_path / "none" / "scene.zip"
    elif case == "folder":
        target.mkdir()
    before = sorted(os.listdir(out))
    capfd.readouterr()

    result = save(scene, str(target))

    err = capfd.readouterr().err
    line = PACKAGE_TARGETS[case]
    assert result is (line is None)
    assert err.splitlines() == ([line.format(target)] if line else [])

    def holds_the_package(path):
        files = read_package(path)
        assert list(files) == RAW_ENTRIES
        assert files["1.zelkmesh"] == scene_file.read_bytes()

    after = os.lstat(target) if os.path.lexists(target) else None
    if case in ("regular", "private file"):
        assert stat.S_ISREG(after.st_mode)
        assert stat.S_IMODE(after.st_mode) == (0o600 if case == "private file" else 0o640)
        holds_the_package(target)
    elif case == "link":
        assert stat.S_ISLNK(after.st_mode) and os.readlink(target) == "real.zip"
        holds_the_package(out / "real.zip")
    elif case.startswith("fifo"):
        assert stat.S_ISFIFO(after.st_mode)
        if reader:
            reader.communicate(timeout=60)
            holds_the_package(tmp_path / "received")
    elif case.endswith("device"):
        assert stat.S_ISCHR(after.st_mode)
        assert after.st_rdev == os.makedev(1, 7 if case == "full device" else 3)
    elif case == "missing folder":
        assert not target.parent.exists()
    elif case == "folder":
        assert stat.S_ISDIR(after.st_mode) and not os.listdir(target)
    assert sorted(os.listdir(out)) == before, "no temporary file or working folder left"


def test_version_2_packages_carry_the_texture_files_of_template_materials(session, tmp_path):
    src = tmp_path / "src"
    (src / "folder.png").mkdir(parents=True)
    (src / "wood.png").write_bytes(b"WOOD")
    (src / "stone.jpg").write_bytes(b"STONE")
    os.mkfifo(src / "fifo.png")
    z.ZelkAddMaterial(session, "wood")
    for name, file in [("Base", "wood.png"), ("Bump", "stone.jpg"), ("Folder", "folder.png"),
                       ("Fifo", "fifo.png"), ("Missing", "missing.png")]:
        z.ZelkSetMaterialStringProperty(session, "wood", name, str(src / file))
    add_node(session, "n", "wood", "/n")
    out = tmp_path / "out"
    out.mkdir()

    assert z.ZelkSaveRawToZelka(session, str(out / "v1.zip"))
    assert list(read_package(out / "v1.zip")) == RAW_ENTRIES  # textures only with version 2
    z.ZelkSetMaterialVersion(session, z.MAT_V2)
    assert z.ZelkSaveRawToZelka(session, str(out / "v2.zip"))
    files = read_package(out / "v2.zip")
    assert list(files) == ["1.zelkmesh", "info.json", "textures/", "textures/stone.jpg",
                           "textures/wood.png", "zelkmaterial.xml"]
    assert (files["textures/wood.png"], files["textures/stone.jpg"]) == (b"WOOD", b"STONE")
    assert files["zelkmaterial.xml"].startswith(b"<ZelkMaterials_2>\r\n<Material_2>")
    assert sorted(os.listdir(out)) == ["v1.zip", "v2.zip"]


def test_texture_files_whose_names_are_not_utf8_are_copied(session, tmp_path):
    """Each texture is read from the file its path names byte for byte (not from the file whose
    name holds U+FFFD); entry names and the material file are UTF-8 text, so a byte that is not
    UTF-8 becomes U+FFFD in both."""
    src = os.fsencode(tmp_path) + b"/src\xfe"
    os.mkdir(src)
    for name, data in [(b"wood\xff.png", b"WOOD"), (b"wood\xef\xbf\xbd.png", b"NOT THIS ONE")]:
        with open(src + b"/" + name, "wb") as f:
            f.write(data)
    z.ZelkAddMaterial(session, "wood")
    z.ZelkSetMaterialStringProperty(session, "wood", "Base", os.fsdecode(src + b"/wood\xff.png"))
    add_node(session, "n", "wood", "/n")
    z.ZelkSetMaterialVersion(session, z.MAT_V2)
    assert z.ZelkSaveRawToZelka(session, str(tmp_path / "out.zip"))
    files = read_package(tmp_path / "out.zip")
    assert files["textures/wood\ufffd.png"] == b"WOOD"
    assert "/src\ufffd/wood\ufffd.png</Base>" in files["zelkmaterial.xml"].decode()
