"""Materials, entities, scenes, lights and camera animations as host scripts store them,
observed through the documents the renderer receives."""
import pytest

import zelkplugin as z
from renderer_standin import record_text


def document(link, send):
    """The JSON text the renderer receives from `send`."""
    records = link.sent(lambda: send(link.session))
    assert len(records) == 1 and records[0]["complete"], records
    return record_text(records[0], 0)


def set_four_kinds(s, entity_type, entity_id):
    z.ZelkSetEntityIntProperty(s, entity_type, entity_id, "kind", 3)
    z.ZelkSetEntityFloatProperty(s, entity_type, entity_id, "intensity", 2.5)
    z.ZelkSetEntityFloatArrayProperty(s, entity_type, entity_id, "color", [1, 0.5, 0.25])
    z.ZelkSetEntityStringProperty(s, entity_type, entity_id, "label", "Lamp 1")


FOUR_KINDS = '{"color":[1.0,0.5,0.25],"intensity":2.5,"kind":3,"label":"Lamp 1"}'

# (entity type, id given to the setters, command that sends it, its document around the record)
FIXED_ENTITIES = [
    (z.ET_CAMERA, "any id", z.ZelkSendCamera, "%s"),
    (z.ET_META, "", z.ZelkSendMetaData, "%s"),
    (z.ET_SOLAR_POSITION, "ignored", z.ZelkSendSolarPosition, "%s"),
]


@pytest.mark.parametrize("entity_type,entity_id,send,wrap", FIXED_ENTITIES,
                         ids=["camera", "meta", "solar"])
def test_fixed_entities_ignore_the_id_and_keep_properties_until_reset(link, entity_type,
                                                                      entity_id, send, wrap):
    s = link.session
    set_four_kinds(s, entity_type, entity_id)
    assert document(link, send) == FOUR_KINDS
    z.ZelkSetEntityFloatProperty(s, entity_type, "other id", "kind", 0.1)  # replaces, new tag
    z.ZelkDeleteEntityProperty(s, entity_type, "x", "label")
    z.ZelkSetEntityFloatArrayProperty(s, entity_type, "x", "color", [])  # no values: no member
    assert document(link, send) == '{"intensity":2.5,"kind":0.10000000149011612}'
    z.ZelkResetEntityProperty(s, entity_type, "x")
    assert document(link, send) == "null"


# (type, add, delete, clear, send, document member)
RECORD_TABLES = [
    (z.ET_LIGHT, z.ZelkAddLight, z.ZelkDeleteLight, z.ZelkClearLights, z.ZelkSendLights, "lights"),
    (z.ET_SCENE, z.ZelkAddScene, z.ZelkDeleteScene, z.ZelkClearScenes, z.ZelkSendScenes, "scenes"),
]


@pytest.mark.parametrize("entity_type,add,delete,clear,send,member", RECORD_TABLES,
                         ids=["lights", "scenes"])
def test_light_and_scene_records_exist_only_once_added(link, entity_type, add, delete, clear, send,
                                                        member):
    s = link.session

    def doc(records):
        inner = ',"%s":[%s]' % (member, ",".join(records)) if records else ""
        return ('{"model_file_path":""%s}' % inner if member == "scenes"
                else '{%s"model_file_path":""}' % (inner[1:] + "," if inner else ""))

    set_four_kinds(s, entity_type, "a")  # never added: nothing happens
    assert document(link, send) == doc([])
    add(s, "b")
    add(s, "a")
    set_four_kinds(s, entity_type, "a")
    z.ZelkSetEntityIntProperty(s, entity_type, "b", "n", 1)
    assert document(link, send) == doc(['{"n":1}', FOUR_KINDS])
    add(s, "b")  # a second add starts the record anew
    z.ZelkDeleteEntityProperty(s, entity_type, "a", "kind")
    assert document(link, send) == doc(["null", '{"color":[1.0,0.5,0.25],"intensity":2.5,'
                                                '"label":"Lamp 1"}'])
    z.ZelkResetEntityProperty(s, entity_type, "a")
    delete(s, "b")
    delete(s, "never added")
    assert document(link, send) == doc(["null"])
    clear(s)
    assert document(link, send) == doc([])


def test_group_names_are_set_overwritten_and_removed(link):
    s = link.session
    z.ZelkSetPathElementName(s, "g1", "Kitchen")
    z.ZelkSetPathElementName(s, "g2", "Hall")
    z.ZelkSetPathElementName(s, "g1", "Küche")
    assert document(link, z.ZelkSendLights) == (
        '{"groups":[{"id":"g1","name":"Küche"},{"id":"g2","name":"Hall"}],"model_file_path":""}')
    z.ZelkDeletePathElementName(s, "g1")
    z.ZelkDeletePathElementName(s, "absent")
    assert document(link, z.ZelkSendLights) == (
        '{"groups":[{"id":"g2","name":"Hall"}],"model_file_path":""}')
    z.ZelkClearPathElementNames(s)
    assert document(link, z.ZelkSendLights) == '{"model_file_path":""}'


def anims(*entities):
    return '{"CameraAnimations":[%s]}' % ",".join(entities)


def value(v, lt=1.0, lv=1.0, rt=1.0, rv=1.0):
    return '{"LT":%r,"LV":%r,"RT":%r,"RV":%r,"V":%r}' % (lt, lv, rt, rv, v)


def test_key_frames_are_positions_found_by_exact_time(link):
    s = link.session
    A = z.ET_ANIM_CAMERA
    z.ZelkAddCameraAnims(s, "Cam")
    assert [z.ZelkAddAnimEntityFrame(s, A, "Cam", t) for t in (0.0, 1.0000000001, 2.0)] == [0, 1, 2]
    assert z.ZelkFindAnimEntityFrame(s, A, "Cam", 1.0000000001) == 1
    assert z.ZelkFindAnimEntityFrame(s, A, "Cam", 1.0) == -1
    assert z.ZelkFindAnimEntityFrame(s, A, "Cam", 1e-17) == 0  # within the tolerance of 0.0
    z.ZelkDeleteAnimEntityFrame(s, A, "Cam", 0)
    assert z.ZelkFindAnimEntityFrame(s, A, "Cam", 1.0000000001) == 0
    for frame_id in (-1, 2, 99):  # out of range: nothing
        z.ZelkDeleteAnimEntityFrame(s, A, "Cam", frame_id)
    # Wrong type or unknown animation: -1 and nothing stored.
    for entity_type, name in ((z.ET_CAMERA, "Cam"), (z.ET_LIGHT, "Cam"), (A, "Other"),
                              (z.ZelkEntityType(9), "Cam")):
        assert z.ZelkAddAnimEntityFrame(s, entity_type, name, 5.0) == -1
        assert z.ZelkFindAnimEntityFrame(s, entity_type, name, 2.0) == -1
        z.ZelkClearAnimEntityFrames(s, entity_type, name)
    assert document(link, z.ZelkSendCameraAnims) == anims(
        '{"FrameData":[{"T":1.0000000001},{"T":2.0}],"Name":"Cam"}')


def test_key_frame_properties_per_frame_and_for_all_frames(link):
    s = link.session
    A = z.ET_ANIM_CAMERA
    z.ZelkAddCameraAnims(s, "Cam")
    for t in (0.0, 0.5):
        z.ZelkAddAnimEntityFrame(s, A, "Cam", t)
    z.ZelkSetAnimProperty(s, A, "Cam", "Fov", 0, z.ZelkAnimProperty(45, 0.1, 0.2, 0.3, 0.4))
    # Two values stored as ten doubles whatever `size` says.
    z.ZelkSetAnimArrayProperty(s, A, "Cam", "Pos", 1, [z.ZelkAnimProperty(1), z.ZelkAnimProperty(2)], 7)
    z.ZelkSetAnimProperty(s, A, "Cam", "Pos", 0, z.ZelkAnimProperty(9))
    for frame_id in (-1, 2):
        z.ZelkSetAnimProperty(s, A, "Cam", "Bad", frame_id, z.ZelkAnimProperty(0))
    z.ZelkSetAnimProperty(s, z.ET_CAMERA, "Cam", "Bad", 0, z.ZelkAnimProperty(0))
    # The entity setters reach the animation itself, not its frames.
    z.ZelkSetEntityIntProperty(s, A, "Cam", "Loop", 1)
    # Reset and delete of entity properties leave animations alone.
    z.ZelkResetEntityProperty(s, A, "Cam")
    z.ZelkDeleteEntityProperty(s, A, "Cam", "Loop")
    frame0 = '{"Fov":[%s],"Pos":[%s],"T":0.0}' % (value(45.0, 0.1, 0.2, 0.3, 0.4), value(9.0))
    frame1 = '{"Pos":[%s,%s],"T":0.5}' % (value(1.0), value(2.0))
    assert document(link, z.ZelkSendCameraAnims) == anims(
        '{"FrameData":[%s,%s],"Loop":1,"Name":"Cam"}' % (frame0, frame1))

    z.ZelkAddCameraAnims(s, "Cam")  # replaces the animation with an empty one
    for t in (0.0, 0.5):
        z.ZelkAddAnimEntityFrame(s, A, "Cam", t)
        for name in ("Fov", "Pos"):
            z.ZelkSetAnimProperty(s, A, "Cam", name, int(t * 2), z.ZelkAnimProperty(t))
    z.ZelkDeleteAllAnimProperty(s, A, "Cam", "Fov")
    z.ZelkDeleteAnimProperty(s, A, "Cam", "Pos", 1)
    assert document(link, z.ZelkSendCameraAnims) == anims(
        '{"FrameData":[{"Pos":[%s],"T":0.0},{"T":0.5}],"Name":"Cam"}' % value(0.0))

    z.ZelkAddCameraAnims(s, "Cam")
    z.ZelkAddAnimEntityFrame(s, A, "Cam", 1.0)
    z.ZelkAddAnimEntityFrame(s, A, "Cam", 2.0)
    for frame_id in (0, 1):
        z.ZelkSetAnimProperty(s, A, "Cam", "Fov", frame_id, z.ZelkAnimProperty(3))
    z.ZelkResetAnimProperty(s, A, "Cam", 0)
    assert document(link, z.ZelkSendCameraAnims) == anims(
        '{"FrameData":[{"T":1.0},{"Fov":[%s],"T":2.0}],"Name":"Cam"}' % value(3.0))
    z.ZelkAddCameraAnims(s, "Cam")
    z.ZelkAddAnimEntityFrame(s, A, "Cam", 1.0)
    z.ZelkSetAnimProperty(s, A, "Cam", "Fov", 0, z.ZelkAnimProperty(3))
    z.ZelkResetAllAnimProperty(s, A, "Cam")
    z.ZelkClearAnimEntityFrames(s, A, "Cam")
    z.ZelkAddAnimEntityFrame(s, A, "Cam", 4.0)
    assert document(link, z.ZelkSendCameraAnims) == anims('{"FrameData":[{"T":4.0}],"Name":"Cam"}')


def test_camera_animations_are_added_replaced_deleted_and_cleared(link):
    s = link.session
    for name in ("B", "A", "C"):
        z.ZelkAddCameraAnims(s, name)
    z.ZelkAddAnimEntityFrame(s, z.ET_ANIM_CAMERA, "A", 1.0)
    z.ZelkAddCameraAnims(s, "A")  # keeps its place, loses its frames
    z.ZelkDeleteCameraAnims(s, "C")
    z.ZelkDeleteCameraAnims(s, "absent")
    assert document(link, z.ZelkSendCameraAnims) == anims(
        '{"FrameData":[],"Name":"B"}', '{"FrameData":[],"Name":"A"}')
    z.ZelkAddCameraAnims(s, "X")
    z.ZelkClearCameraAnims(s)
    assert document(link, z.ZelkSendCameraAnims) == anims()


def test_material_functions_store_without_raising(link):
    """The material functions reach the scene model only; what they store is sent by the live
    sends and saves. Here: every path runs on a live session and raises nothing."""
    s = link.session
    z.AddMaterial(s, "plain/1", "<m/>")
    z.AddMaterial(s, "plain@1", "<m2/>")
    z.ZelkAddMaterial(s, "tmpl/1")
    z.ZelkAddMaterial(s, "tmpl@1")
    for material in ("tmpl/1", "tmpl@1", "plain/1", "unknown"):
        z.ZelkSetMaterialType(s, material, z.MT_WATER)
        z.ZelkSetMaterialType(s, material, z.ZelkMaterialType(42))  # no such type: ignored
        z.ZelkSetMaterialIntProperty(s, material, "Two Sided", 1)
        z.ZelkSetMaterialFloatProperty(s, material, "Roughness", 0.5)
        z.ZelkSetMaterialStringProperty(s, material, "Albedo", "/tmp/none.png")
        z.ZelkRemoveMaterialProperty(s, material, "Roughness")
        z.ZelkResetMaterial(s, material)
    z.AddMaterial(s, "tmpl/1", "<not taken/>")
    assert link.sent(lambda: None) == []  # storing sends nothing


@pytest.mark.parametrize("call", [
    lambda s: z.ZelkSetMaterialType(s, "m", 2),
    lambda s: z.ZelkSetEntityIntProperty(s, 0, "", "n", 1),
    lambda s: z.ZelkSetEntityIntProperty(s, z.ET_CAMERA, "", "n", 2 ** 31),
    lambda s: z.ZelkSetEntityIntProperty(s, z.ET_CAMERA, "", "n", 1.5),
    lambda s: z.ZelkSetEntityFloatArrayProperty(s, z.ET_CAMERA, "", "n", "123"),
    lambda s: z.ZelkSetEntityStringProperty(s, z.ET_CAMERA, "", "n", b"bytes"),
    lambda s: z.AddScene(s, "id", "name", [0.0] * 8, 1.0),
    lambda s: z.SendCameraTransformFov(s, [0.0] * 10, 1.0),
    lambda s: z.ZelkSetAnimProperty(s, z.ET_ANIM_CAMERA, "a", "p", 0, 1.0),
    lambda s: z.ZelkSetAnimArrayProperty(s, z.ET_ANIM_CAMERA, "a", "p", 0, [1.0], 1),
    lambda s: z.ZelkSetAnimArrayProperty(s, z.ET_ANIM_CAMERA, "a", "p", 0, [], -1),
    lambda s: z.ZelkDeleteAnimEntityFrame(s, z.ET_ANIM_CAMERA, "a", 2 ** 31),
    lambda s: z.ZelkAddCameraAnims(s, None),
    lambda s: z.ZelkRenderWindowSize(s),
    lambda s: z.GetSendModelType(s),
], ids=["enum-as-int", "entity-type-as-int", "int-too-wide", "float-for-int", "str-as-list",
        "bytes-as-str", "eight-transform-values", "ten-transform-values", "float-as-key-value",
        "floats-as-key-values", "negative-size", "frame-id-too-wide", "none-name",
        "window-size-with-session", "missing-argument"])
def test_arguments_that_do_not_convert_raise_type_error(call):
    session = z.CreateSession()
    try:
        with pytest.raises(TypeError):
            call(session)
    finally:
        z.DestroySession(session)


def test_keywords_are_the_parameter_names():
    s = z.CreateSession()
    try:
        z.AddMaterial(session=s, materialName="m", xmlSection="<m/>")
        z.ZelkSetMaterialType(session=s, id="m", type=z.MT_CUSTOM)
        z.AddScene(session=s, sceneId="a", sceneName="b", cameraTransform=(0,) * 9, fov=1)
        z.ZelkSetPathElementName(session=s, elementId="g", name="n")
        z.ZelkSetEntityFloatArrayProperty(session=s, type=z.ET_META, id="", name="n", value=[1])
        z.ZelkAddCameraAnims(session=s, entity_name="c")
        assert z.ZelkAddAnimEntityFrame(session=s, type=z.ET_ANIM_CAMERA, entity_name="c",
                                        time=1) == 0
        z.ZelkSetAnimArrayProperty(session=s, type=z.ET_ANIM_CAMERA, entity_name="c",
                                   property_name="p", frame_id=0,
                                   value=[z.ZelkAnimProperty(1)], size=1)
        z.GetSendModelType(session=s, modelFileName="")
        z.SendLightsDataXml(session=s, modelFileName="", xml="")
        z.SendCameraTransformFov(session=s, cameraTransform=[0] * 9, fov=0)
    finally:
        z.DestroySession(s)
