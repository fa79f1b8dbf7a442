"""Scene-sync functions: the scene settings a session keeps."""
import pytest

import zelkplugin as z


@pytest.mark.parametrize("call", [
    lambda s: z.ZelkSetSceneSettings(s, 2.0, z.Handness.Right, z.FaceClockwise.CW),
    lambda s: z.ZelkSetSceneSettings(s, 2.0, z.Right, scaleFactor=z.CW),
    lambda s: z.ZelkSetSceneSettings(session=s, scale=0.0, handedness=z.RightZUp,
                                     scaleFactor=z.CCW),
    lambda s: z.ZelkSetSceneSettings(s, -1, z.LeftZUp, z.CW),
], ids=["positional", "winding-under-scaleFactor", "zero-scale-keywords", "negative-int-scale"])
def test_scene_settings_accept_their_arguments_on_live_and_dead_sessions(call):
    live = z.CreateSession()
    assert call(live) is None
    dead = z.CreateSession()
    z.DestroySession(dead)
    for handle in (dead, z.ZelkSession()):
        assert call(handle) is None
    z.DestroySession(live)


@pytest.mark.parametrize("args", [
    (1.0, z.FaceClockwise.CW, z.FaceClockwise.CW),  # a winding where the handedness goes
    (1.0, z.Handness.Left, z.Handness.Left),       # a handedness where the winding goes
    (1.0, 1, z.CW),                                 # scoped enums take no plain numbers
    ("1", z.Left, z.CW),
])
def test_scene_settings_refuse_arguments_of_other_types(args):
    s = z.CreateSession()
    with pytest.raises(TypeError):
        z.ZelkSetSceneSettings(s, *args)
    z.DestroySession(s)
