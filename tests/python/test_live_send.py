"""Connect and live send end to end: a scene built through the module reaches the renderer
stand-in (another process) equal to the .zelkmesh file of the same scene."""
import os

import pytest

import zelkmesh
from renderer_world import make_installation, needs_standin, units_text

pytestmark = needs_standin

# Builds session `s` in the script of a fresh interpreter: two materials, a node with two
# material groups, a duplicate sharing its meshes, a moved node without normals.
SCENE = """
IDENTITY = [1.0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]
MOVED = [1.0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, -2, 0.5, 1]
s = z.CreateSession()
z.SetModelFilePath(s, "/p/model.zelk")
z.AddMaterial(s, "Red", "<red/>")
z.AddMaterial(s, "Gr\\u00fcn", "<gruen/>")
z.ZelkBeginNode(s, "a", IDENTITY, "/root/a", True)
z.MaxAddTriangles(s, "Red", 2, [float(i) for i in range(18)], [0.0, 0, 1] * 6, [0.25] * 12, z.XYZ)
z.MaxAddTriangle(s, "Gr\\u00fcn", [1.0, 2, 3, 4, 5, 6, 7, 8, 9], [0.0, 1, 0] * 3, [0.0, 0, 1, 0, 0, 1])
z.ZelkEndNode(s)
z.ZelkDuplicateNode(s, "a", "a2", MOVED, "/root/a2", True)
z.ZelkBeginNode(s, "b", MOVED, "/root/\\u00e9", True)
z.MaxAddTriangles(s, "Red", 1, [9.0, 8, 7, 6, 5, 4, 3, 2, 1], [], [0.5] * 6, z.ZYX)
z.ZelkEndNode(s)
"""


def linked(w, renderer_args=()):
    """A running renderer stand-in that writes what it receives into tmp/transfers."""
    folder = w.root / "transfers"
    folder.mkdir(exist_ok=True)
    return w.start_renderer("--status", "4", "--transfer-dir", str(folder), *renderer_args), folder


def received(folder, n):
    return (folder / f"transfer-{n}.zelkmesh").read_bytes()


@pytest.mark.parametrize("version,code,variants", [
    ("2.3", 7, ["A"]),
    (None, 11, ["B", "A"]),  # no installation: an empty version counts as 2.4 or later
    ("3.0", 11, ["B", "A"]),
], ids=["2.3", "unknown", "3.0"])
def test_raw_send_arrives_as_the_saved_file(world, version, code, variants):
    w = world()
    if version is not None:
        make_installation(w.install, version=version)
        w.register(w.install)
    renderer, folder = linked(w)
    result = w.run(SCENE + f"""
z.StartLinkZelkRender("/p/model.zelk")
before = z.HasConnected(s)
ret = z.Connect(s)
z.ZelkSaveRawToFile(s, {str(w.root / 'before.zelkmesh')!r})
z.ZelkSendRaw(s)
after = z.HasConnected(s)
z.ZelkSaveRawToFile(s, {str(w.root / 'after.zelkmesh')!r})
z.DisConnect(s)
z.DisConnect(s)
result = [before, ret.name, after, z.HasConnected(s)]
""")
    assert result == [False, "SUCCESS", True, False]
    connect = renderer.wait_for("record", 1)[-1]
    assert connect["code"] == code and units_text(connect["values"][0]) == "/p/model.zelk"
    transfers = renderer.wait_for("transfer", len(variants))
    assert [t["variant"] for t in transfers] == variants
    saved = (w.root / "before.zelkmesh").read_bytes()
    assert (w.root / "after.zelkmesh").read_bytes() == saved
    for n, t in enumerate(transfers):
        assert t["complete"], t["note"]
        assert received(folder, n) == saved
    scene = zelkmesh.parse(saved)
    assert len(scene.instances) == 5 and len(scene.meshes) == 3
    if variants[0] == "B":
        assert units_text(transfers[0]["paths"]) == (
            '{"instance_paths":["/root/a/Red","/root/a/Gr\u00fcn","/root/a2/Red","/root/a2/Gr\u00fcn",'
            '"/root/\u00e9/Red"]}')


def test_processed_send_with_carrier_instances_and_the_relevant_connect(world):
    w = world()
    renderer, folder = linked(w)
    result = w.run(SCENE + f"""
z.StartLinkZelkRender("/p/model.zelk")
z.SetGenMatInstances(s, True)
z.SetRelevantModelFilePath(s, "/p/part.zelk")
first = z.ZelkProcessedSyncConnect(s)
z.SetModelFilePath(s, "/p/model.zelk")
second = z.ZelkProcessedSyncConnect(s)  # not relevant any more: code 7, no argument
z.ZelkSaveProcessedToFile(s, {str(w.root / 'processed.zelkmesh')!r})
z.ZelkSendProcessed(s)
z.ZelkSaveRawToFile(s, {str(w.root / 'raw.zelkmesh')!r})
result = [first.name, second.name, z.HasConnected(s), z.ZelkInstanceCount(s)]
z.DisConnect(s)
""")
    assert result == ["SUCCESS", "SUCCESS", True, 5]
    records = renderer.wait_for("record", 2)
    assert [r["code"] for r in records] == [17, 7]
    assert [units_text(v) for v in records[0]["values"]] == ["/p/part.zelk", "proxyparent=/p/model.zelk"]
    assert [units_text(v) for v in records[1]["values"]] == ["/p/model.zelk"]
    [transfer] = renderer.wait_for("transfer", 1)
    assert transfer["complete"], transfer["note"]
    got = zelkmesh.parse(received(folder, 0))
    saved = zelkmesh.read(w.root / "processed.zelkmesh")
    # The info counts the carriers' triangles too.
    assert (got.header, got.materials) == (saved.header, saved.materials)
    assert got.info == dict(saved.info, triangleCount=saved.info["triangleCount"] + 2)
    # The merged scene, then one carrier instance per material on the carrier mesh.
    assert got.instances[:-2] == saved.instances
    assert [(i.mesh, i.material) for i in got.instances[-2:]] == [("@g@m@zelk_", "Red"), ("@g@m@zelk_", "Gr\u00fcn")]
    used = [name for name in saved.meshes if any(i.mesh == name for i in saved.instances)]
    assert list(got.meshes) == used + ["@g@m@zelk_"]
    for name in used:
        a, b = got.meshes[name], saved.meshes[name]
        for field in ("positions", "normals", "uvs", "indices"):
            assert getattr(a, field).tobytes() == getattr(b, field).tobytes(), (name, field)
    # The engine's own scene stayed unmerged and without carriers.
    assert len(zelkmesh.read(w.root / "raw.zelkmesh").instances) == 5


def test_an_empty_scene_sends_nothing_and_keeps_the_connection(world):
    w = world()
    renderer, folder = linked(w)
    result = w.run("""
s = z.CreateSession()
z.StartLinkZelkRender("/p/model.zelk")
ret = z.Connect(s)
z.ZelkSendRaw(s)
z.ZelkSendProcessed(s)
empty_kept = z.HasConnected(s)
z.ZelkBeginNode(s, "t", [1.0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1], "/t", True)
z.MaxAddTriangle(s, "M", [0.0] * 9, [0.0] * 9, [0.0] * 6)
z.ZelkEndNode(s)
z.ZelkSendProcessed(s)
z.DisConnect(s)
result = [ret.name, empty_kept]
""")
    assert result == ["SUCCESS", True]
    # Only the scene with its one triangle arrived.
    [transfer] = renderer.wait_for("transfer", 1)
    assert transfer["complete"] and transfer["instances"] == 1
    assert not (folder / "transfer-1.zelkmesh").exists()


@pytest.mark.parametrize("fault,after,fails", [
    ("exit", 9, True),    # the renderer dies in the middle of the first mesh
    ("close", 18, True),  # closes where the last acknowledgement of variant B is due
    ("split", 0, False),  # every acknowledgement in two pieces: still in step
])
def test_renderer_faults_end_the_send_and_a_new_connect_works(world, fault, after, fails):
    w = world()
    renderer, folder = linked(w, ("--ack-fault", fault, "--ack-fault-after", str(after)))
    again = w.root / "again"
    again.mkdir()
    result = w.run(SCENE + f"""
import os, subprocess
z.StartLinkZelkRender("/p/model.zelk")
z.Connect(s)
z.ZelkSaveRawToFile(s, {str(w.root / 'before.zelkmesh')!r})
z.ZelkSendRaw(s)
after_send = z.HasConnected(s)
z.ZelkSaveRawToFile(s, {str(w.root / 'after.zelkmesh')!r})
renderer = None
if {fault == 'exit'}:
    renderer = subprocess.Popen([os.environ["ZELK_STANDIN_SERVER"], "--prefix", os.environ["ZELK_IPC_PREFIX"],
                                 "--status", "4", "--transfer-dir", {str(again)!r}],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    renderer.stdout.readline()
    z.StartLinkZelkRender("/p/model.zelk")
reconnect = z.Connect(s)
z.ZelkSendRaw(s)
resent = z.HasConnected(s)
z.DisConnect(s)
if renderer:
    renderer.stdin.close()
    renderer.wait()
result = [after_send, reconnect.name, resent]
""")
    assert result == [not fails, "SUCCESS", True]
    saved = (w.root / "before.zelkmesh").read_bytes()
    assert (w.root / "after.zelkmesh").read_bytes() == saved
    if fault == "exit":
        assert renderer.proc.wait(timeout=10) == 0
        assert sorted(p.name for p in again.iterdir()) == ["transfer-0.zelkmesh", "transfer-1.zelkmesh"]
        assert all(p.read_bytes() == saved for p in again.iterdir())
        return
    transfers = renderer.wait_for("transfer", 3 if fails else 4)
    if fails:
        assert [t["complete"] for t in transfers] == [False, True, True]
        assert [t["variant"] for t in transfers[1:]] == ["B", "A"]
    else:
        assert all(t["complete"] for t in transfers)
    for n, t in enumerate(transfers):
        if t["complete"]:
            assert received(folder, n) == saved


def test_a_version_that_is_not_a_number_raises_before_anything_is_sent(world):
    w = world()
    make_installation(w.install, version="beta")
    w.register(w.install)
    renderer, folder = linked(w)
    result = w.run(SCENE + """
z.StartLinkZelkRender("/p/model.zelk")
raised = []
for call in (z.Connect, z.ZelkRawSyncConnect, z.ZelkSendRaw, z.SendModel):
    try:
        call(s)
    except ValueError as error:
        raised.append(str(error))
processed = z.ZelkProcessedSyncConnect(s)  # compares no version
z.ZelkSendProcessed(s)
z.DisConnect(s)
result = [raised, processed.name]
""")
    assert result == [["invalid stoi argument"] * 4, "SUCCESS"]
    assert [r["code"] for r in renderer.wait_for("record", 1)] == [7]
    [transfer] = renderer.wait_for("transfer", 1)
    assert transfer["complete"]


def test_the_block_is_kept_while_connected_and_gone_after_disconnect_failure_destroy_and_exit(world):
    w = world()
    make_installation(w.install, version="2.3")  # one plain transfer per send
    w.register(w.install)
    # Plain transfers take 18 acknowledgements for the scene, 23 with the large node: the
    # renderer closes the connection at the fifth of the third send.
    renderer, folder = linked(w, ("--ack-fault", "close", "--ack-fault-after", str(18 + 23 + 4)))
    block = f"/dev/shm/{w.prefix}84FB12B2EBCB82AB1DEDE669D1309DB6"
    result = w.run(SCENE + f"""
import os
def left():
    return os.path.exists({block!r})
z.StartLinkZelkRender("/p/model.zelk")
z.Connect(s)
z.ZelkSaveRawToFile(s, {str(w.root / 'small.zelkmesh')!r})
z.ZelkSendRaw(s)
kept = [left()]
z.ZelkBeginNode(s, "big", IDENTITY, "/root/big", True)
z.MaxAddTriangles(s, "Red", 30000, [float(i % 97) for i in range(270000)], [0.0, 0, 1] * 90000, [0.5] * 180000,
                  z.XYZ)
z.ZelkEndNode(s)
z.ZelkSaveRawToFile(s, {str(w.root / 'large.zelkmesh')!r})
z.ZelkSendRaw(s)  # larger: the block grows
kept.append(left())
z.DisConnect(s)
kept.append(left())
z.Connect(s)
z.ZelkSendRaw(s)  # fails
kept.append(left())
z.Connect(s)
z.ZelkSendRaw(s)
kept.append(left())
z.DestroySession(s)
kept.append(left())
t = z.CreateSession()
z.Connect(t)
z.ZelkBeginNode(t, "t", IDENTITY, "/t", True)
z.MaxAddTriangle(t, "M", [0.0] * 9, [0.0] * 9, [0.0] * 6)
z.ZelkEndNode(t)
z.ZelkSendRaw(t)
kept.append(left())
result = kept  # the interpreter ends with t connected
""")
    assert result == [True, True, False, False, True, False, True]
    assert not os.path.exists(block), "the block went when the module was unloaded"
    transfers = renderer.wait_for("transfer", 5)
    assert [t["complete"] for t in transfers] == [True, True, False, True, True]
    assert received(folder, 0) == (w.root / "small.zelkmesh").read_bytes()
    assert received(folder, 1) == received(folder, 3) == (w.root / "large.zelkmesh").read_bytes()
