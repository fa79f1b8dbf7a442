"""The seven saves a host script can make, one scene for all of them, a look at a folder tree
and a fifo reader, for the tests of where saves land."""
import io
import json
import os
import shutil
import stat
import subprocess
import sys
import textwrap
import zipfile

import numpy

import zelkplugin as z

# The user the saves run as when a test needs another user than root.
NOBODY = 65534

IDENTITY = [1.0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]

FILE_SAVES = ["SaveToFile", "ZelkSaveRawToFile", "ZelkSaveProcessedToFile", "ZelkSaveMaterialToFile"]
PACKAGE_SAVES = ["ZelkSaveRawToZelka", "ZelkSaveProcessedToZelka", "ZelkSaveExtToZelka"]
SAVES = FILE_SAVES + PACKAGE_SAVES

# The fixed text of each save's failure line when the target cannot be written.
FAIL_TEXT = {
    "SaveToFile": "write scene file fail!",
    "ZelkSaveRawToFile": "write scene file fail!",
    "ZelkSaveProcessedToFile": "write scene file fail!",
    "ZelkSaveMaterialToFile": "write material file fail!",
    "ZelkSaveRawToZelka": "compress file fail!",
    "ZelkSaveProcessedToZelka": "compress file fail!",
    "ZelkSaveExtToZelka": "compress file fail!",
}


def build_scene(s):
    """A scene whose every save (the material file and the deflated packages too) is well past
    a pipe's 64 KiB, so that a reader that takes nothing stalls the write. Always the same bytes."""
    random = numpy.random.default_rng(7)
    z.AddMaterial(s, "M", "<m>" + random.bytes(150_000).hex() + "</m>")
    count = 20_000
    z.ZelkBeginNode(s, "n", IDENTITY, "/n", True)
    z.MaxAddTriangles(s, "M", count, random.random(count * 9, numpy.float32),
                      random.random(count * 9, numpy.float32), random.random(count * 6, numpy.float32),
                      z.XYZ)
    z.ZelkEndNode(s)


def save(s, name, target, ext_file=None):
    """Runs the save `name` to `target`; the extension package wraps `ext_file`."""
    if name == "ZelkSaveExtToZelka":
        return z.ZelkSaveExtToZelka(s, ext_file, target)
    return getattr(z, name)(s, target)


def package_files(path):
    """A package's entries and their bytes, without what differs from package to package: the
    times in its zip headers and the product id each package gets anew."""
    with zipfile.ZipFile(path) as package:
        assert package.testzip() is None
        files = {i.filename: package.read(i) for i in package.infolist()}
    if "info.json" in files:
        info = json.loads(files["info.json"])
        files["info.json"] = sorted(info)
    return files


def same_output(name, data, expected):
    """Whether `data` is what the save `name` writes, given the bytes of a reference save."""
    if name in PACKAGE_SAVES:
        return package_files(io.BytesIO(data)) == package_files(io.BytesIO(expected))
    return data == expected


def tree(root):
    """Everything below `root`, by relative path as bytes: ("link", its text), ("dir",),
    ("fifo",) or ("file", its bytes)."""
    found = {}
    base = os.fsencode(root)
    for folder, folders, files in os.walk(base):
        for name in folders + files:
            path = os.path.join(folder, name)
            info = os.lstat(path)
            key = os.path.relpath(path, base)
            if stat.S_ISLNK(info.st_mode):
                found[key] = ("link", os.readlink(path))
            elif stat.S_ISDIR(info.st_mode):
                found[key] = ("dir",)
            elif stat.S_ISFIFO(info.st_mode):
                found[key] = ("fifo",)
            else:
                with open(path, "rb") as f:
                    found[key] = ("file", f.read())
    return found


# Reads a fifo in a process of its own until the writer closes it, and keeps what came.
FIFO_READER = textwrap.dedent("""
    import os, sys, time
    fifo, out = sys.argv[1], sys.argv[2]
    fd = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
    print("ready", flush=True)
    data, deadline = b"", time.monotonic() + 60
    while time.monotonic() < deadline:
        try:
            chunk = os.read(fd, 1 << 16)
        except BlockingIOError:  # the writer is there, its bytes are not yet
            chunk = None
        if chunk:
            data += chunk
        elif chunk == b"" and data:  # the writer closed its end
            break
        else:
            time.sleep(0.005)
    with open(out, "wb") as f:
        f.write(data)
""")


def start_fifo_reader(fifo, out):
    """A reader of `fifo` that has opened it; it writes what it read to `out` once the writer
    has closed its end (or after 60 s). Wait for it with communicate()."""
    reader = subprocess.Popen([sys.executable, "-c", FIFO_READER, str(fifo), str(out)],
                              stdout=subprocess.PIPE, text=True)
    assert reader.stdout.readline().strip() == "ready"
    return reader


# One save in a fresh interpreter: builds the scene, says "ready", saves, and prints the result
# and how long the save took.
CHILD = textwrap.dedent("""
    import sys, time
    sys.path[:0] = {paths!r}
    import zelkplugin as z
    from save_targets import build_scene, save
    s = z.CreateSession()
    build_scene(s)
    print("ready", flush=True)
    start = time.monotonic()
    try:
        result = save(s, {name!r}, {target!r}, {ext_file!r})
    except KeyboardInterrupt:
        result = "KeyboardInterrupt"
    print(result, time.monotonic() - start, flush=True)
""")


def start_save(name, target, ext_file, temporary, paths=None, **user):
    """A child that saves `target`, with `temporary` as its TMPDIR and the modules found on
    `paths` (this process's when None)."""
    env = dict(os.environ, TMPDIR=temporary)
    if paths is not None:
        env["PYTHONPATH"] = os.pathsep.join(paths)
    script = CHILD.format(paths=paths or sys.path, name=name, target=target, ext_file=ext_file)
    # Unbuffered, so that "ready" is read alone: a result right behind it would otherwise sit
    # in the reader's buffer, where communicate() never looks.
    child = subprocess.Popen([sys.executable, "-c", script], env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, bufsize=0, **user)
    assert child.stdout.readline().strip() == b"ready", child.stderr.read()
    return child


def finish(child, timeout):
    """The child's result, the seconds its save took and its lines on standard error."""
    try:
        out, err = child.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        child.kill()
        child.communicate()
        raise
    result, seconds = out.decode().split()
    return result, float(seconds), err.decode().splitlines()


def ext_scene_file(folder):
    s = z.CreateSession()
    build_scene(s)
    path = os.path.join(folder, "ext.zelkmesh")
    assert z.ZelkSaveRawToFile(s, path)
    z.DestroySession(s)
    os.chmod(path, 0o644)
    return path


def reference_saves(folder, ext_file):
    """The bytes of each save of the scene, made in the new folder `folder` by this process."""
    folder.mkdir()
    s = z.CreateSession()
    build_scene(s)
    for name in SAVES:
        assert save(s, name, str(folder / name), ext_file)
    z.DestroySession(s)
    return {name: (folder / name).read_bytes() for name in SAVES}


def module_copies(folder):
    """Copies of the modules a child saving as another user imports, in a new folder below
    `folder`: that user may not reach this checkout or build."""
    modules = os.path.join(folder, "modules")
    os.mkdir(modules, 0o755)
    for module in (z.__file__, __file__):
        shutil.copy(module, modules)
    return modules
