// Material, entity, scene, light and camera-animation functions. They only store; the
// renderer commands and the sends and saves read what they stored.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <pybind11/stl.h>

#include "bridge/entity/ZelkAnimProperty.h"
#include "bridge/material/ZelkMaterial.h"
#include "python/ModuleParts.h"
#include "python/SessionAccess.h"

namespace py = pybind11;

namespace {

using Text = std::u16string;

// Runs body(material) for the template material `id` of a live session; nothing for a plain
// material, an unknown id or a session that is gone.
template <class Body>
void withTemplateMaterial(const Session& session, const Text& id, Body&& body) {
  // withLiveSession finds the state through the session registry, so a default, destroyed or stale
  // handle skips body entirely and the setter quietly does nothing.
  withLiveSession(session, [&](SessionState& state) {
    // body gets the material only for the length of this call, and only when templateMaterial
    // returns a non-null pointer.
    if (ZelkMaterial* material = state.engine().templateMaterial(id)) body(*material);
  });
}

// Runs body(entity) for the property map the entity setters of `type` and `id` address.
template <class Body>
void withEntity(const Session& session, ZelkEntityType type, const Text& id, Body&& body) {
  withLiveSession(session, [&](SessionState& state) {
    // Setters find their entity with entityForProperties; the reset and delete bindings below use
    // entityForPropertyRemoval instead and so do not go through this helper.
    if (ZelkEntity* entity = state.engine().entities().entityForProperties(type, id)) body(*entity);
  });
}

// Runs body(animation) for the animation the key-frame functions of `type` and `name` address.
template <class R, class Body>
R withKeyFrameAnimation(const Session& session, ZelkEntityType type, const Text& name, R failure,
                        Body&& body) {
  // The same failure value comes back for a dead session and for a missing animation, so the host
  // cannot tell the two apart; for example, ZelkAddAnimEntityFrame returns -1 in both cases.
  return withLiveSession(session, failure, [&](SessionState& state) {
    ZelkAnimationEntity* animation = state.engine().entities().keyFrameAnimation(type, name);
    // body's result is converted to R, so addFrame's and findFrame's results reach the host as
    // std::int32_t.
    return animation ? static_cast<R>(body(*animation)) : failure;
  });
}

// This overload takes no failure value and is meant for void bodies; it is chosen by argument
// count, four here against five for the version that returns a value.
template <class Body>
void withKeyFrameAnimation(const Session& session, ZelkEntityType type, const Text& name,
                           Body&& body) {
  withLiveSession(session, [&](SessionState& state) {
    if (ZelkAnimationEntity* animation = state.engine().entities().keyFrameAnimation(type, name))
      body(*animation);
  });
}

// Runs body(frame) for key frame `frameId` of that animation; nothing for an index out of range.
template <class Body>
void withKeyFrame(const Session& session, ZelkEntityType type, const Text& name,
                  std::int32_t frameId, Body&& body) {
  withKeyFrameAnimation(session, type, name, [&](ZelkAnimationEntity& animation) {
    if (ZelkAnimationKeyFrame* frame = animation.frame(frameId)) body(*frame);
  });
}

// Only materials added with ZelkAddMaterial are templates that the Zelk setters below can reach;
// AddMaterial stores a plain material from an XML section, and those setters ignore it.
void registerMaterials(py::module_& m) {
  // With no failure value, the bound function returns None, and its arguments after the session
  // are passed on to putPlainMaterial in order.
  m.def("AddMaterial", onLiveSession<&ZelkSync::putPlainMaterial>(), py::arg("session"),
        py::arg("materialName"), py::arg("xmlSection"));
  m.def("ZelkAddMaterial", onLiveSession<&ZelkSync::addTemplateMaterial>(), py::arg("session"),
        py::arg("id"));
  m.def(
      "ZelkResetMaterial",
      [](Session session, Text id) {
        // This empties the material's properties, but the material stays registered under id, so
        // later setters still find it.
        withTemplateMaterial(session, id,
                             [](ZelkMaterial& material) { material.clearProperties(); });
      },
      py::arg("session"), py::arg("id"));
  m.def(
      "ZelkSetMaterialType",
      [](Session session, Text id, ZelkMaterialType type) {
        withTemplateMaterial(session, id, [&](ZelkMaterial& material) { material.setType(type); });
      },
      py::arg("session"), py::arg("id"), py::arg("type"));
  m.def(
      "ZelkSetMaterialIntProperty",
      [](Session session, Text id, Text name, std::int32_t value) {
        withTemplateMaterial(session, id,
                             [&](ZelkMaterial& material) { material.setIntProperty(name, value); });
      },
      py::arg("session"), py::arg("id"), py::arg("name"), py::arg("value"));
  // HostFloat applies the module's shared float conversion, which ModuleParts.h requires of every
  // binding, before the value reaches the material.
  m.def(
      "ZelkSetMaterialFloatProperty",
      [](Session session, Text id, Text name, HostFloat<"value"> value) {
        withTemplateMaterial(
            session, id, [&](ZelkMaterial& material) { material.setFloatProperty(name, value); });
      },
      py::arg("session"), py::arg("id"), py::arg("name"), py::arg("value"));
  m.def(
      "ZelkSetMaterialStringProperty",
      [](Session session, Text id, Text name, Text value) {
        withTemplateMaterial(session, id, [&](ZelkMaterial& material) {
          // The length includes the terminating null that c_str guarantees, so "abc" is passed as
          // 4 code units.
          material.setStringProperty(name, value.c_str(), value.size() + 1);
        });
      },
      py::arg("session"), py::arg("id"), py::arg("name"), py::arg("value"));
  m.def(
      "ZelkRemoveMaterialProperty",
      [](Session session, Text id, Text name) {
        withTemplateMaterial(session, id,
                             [&](ZelkMaterial& material) { material.removeProperty(name); });
      },
      py::arg("session"), py::arg("id"), py::arg("name"));
}

// A scene view, with its camera converted as every host list is.
void addScene(ZelkSync& engine, const Text& sceneId, const Text& sceneName,
              const HostFixed<float, 9, "cameraTransform">& cameraTransform, HostFloat<"fov"> fov) {
  // onLiveSession takes the bound parameter types from the operation's signature, so this
  // wrapper's HostFixed and HostFloat parameters are what give AddScene the host conversions: nine
  // floats for the camera, plus the field of view.
  engine.addScene(sceneId, sceneName, cameraTransform, fov);
}

void registerScenesAndLights(py::module_& m) {
  // AddScene stores a scene view in the engine itself, while ZelkAddScene below adds a scene
  // entity to the EntityStore; the two are kept separately.
  m.def("AddScene", onLiveSession<&addScene>(), py::arg("session"), py::arg("sceneId"),
        py::arg("sceneName"), py::arg("cameraTransform"), py::arg("fov"));
  m.def("ZelkAddScene", onLiveSession<&EntityStore::addSceneEntity>(), py::arg("session"),
        py::arg("id"));
  m.def("ZelkDeleteScene", onLiveSession<&EntityStore::removeSceneEntity>(), py::arg("session"),
        py::arg("id"));
  // The clear operations take no arguments beyond the session, and they return None even when the
  // session is dead.
  m.def("ZelkClearScenes", onLiveSession<&EntityStore::clearSceneEntities>(), py::arg("session"));
  m.def("ZelkAddLight", onLiveSession<&EntityStore::addLight>(), py::arg("session"), py::arg("id"));
  m.def("ZelkDeleteLight", onLiveSession<&EntityStore::removeLight>(), py::arg("session"),
        py::arg("id"));
  m.def("ZelkClearLights", onLiveSession<&EntityStore::clearLights>(), py::arg("session"));
  // Path element names are keyed by elementId; a delete takes only that id, and a clear drops them
  // all.
  m.def("ZelkSetPathElementName", onLiveSession<&EntityStore::setPathElementName>(),
        py::arg("session"), py::arg("elementId"), py::arg("name"));
  m.def("ZelkDeletePathElementName", onLiveSession<&EntityStore::removePathElementName>(),
        py::arg("session"), py::arg("elementId"));
  m.def("ZelkClearPathElementNames", onLiveSession<&EntityStore::clearPathElementNames>(),
        py::arg("session"));
}

// The entity setters address their entity by type and id together, so the same id under two types
// is looked up separately.
void registerEntityProperties(py::module_& m) {
  m.def(
      "ZelkSetEntityIntProperty",
      [](Session session, ZelkEntityType type, Text id, Text name, std::int32_t value) {
        withEntity(session, type, id,
                   [&](ZelkEntity& entity) { entity.setIntProperty(name, value); });
      },
      py::arg("session"), py::arg("type"), py::arg("id"), py::arg("name"), py::arg("value"));
  m.def(
      "ZelkSetEntityFloatProperty",
      [](Session session, ZelkEntityType type, Text id, Text name, HostFloat<"value"> value) {
        withEntity(session, type, id,
                   [&](ZelkEntity& entity) { entity.setFloatProperty(name, value); });
      },
      py::arg("session"), py::arg("type"), py::arg("id"), py::arg("name"), py::arg("value"));
  m.def(
      "ZelkSetEntityFloatArrayProperty",
      [](Session session, ZelkEntityType type, Text id, Text name,
         const HostList<float, "value">& value) {
        // The span views the HostList's storage, which stays alive for the whole call; a host list
        // of 3 floats gives size 3.
        const std::span<const float> values = value;
        withEntity(session, type, id, [&](ZelkEntity& entity) {
          entity.setFloatArrayProperty(name, values.data(), values.size());
        });
      },
      py::arg("session"), py::arg("type"), py::arg("id"), py::arg("name"), py::arg("value"));
  m.def(
      "ZelkSetEntityStringProperty",
      [](Session session, ZelkEntityType type, Text id, Text name, Text value) {
        withEntity(session, type, id, [&](ZelkEntity& entity) {
          // As with materials, the length counts the null terminator, so an empty string is passed
          // as one code unit.
          entity.setStringProperty(name, value.c_str(), value.size() + 1);
        });
      },
      py::arg("session"), py::arg("type"), py::arg("id"), py::arg("name"), py::arg("value"));
  m.def(
      "ZelkResetEntityProperty",
      [](Session session, ZelkEntityType type, Text id) {
        withLiveSession(session, [&](SessionState& s) {
          // Resets and deletes look the entity up with entityForPropertyRemoval rather than the
          // setters' entityForProperties, and they do nothing when it returns null.
          if (ZelkEntity* entity = s.engine().entities().entityForPropertyRemoval(type, id))
            entity->clearProperties();
        });
      },
      py::arg("session"), py::arg("type"), py::arg("id"));
  m.def(
      "ZelkDeleteEntityProperty",
      [](Session session, ZelkEntityType type, Text id, Text name) {
        withLiveSession(session, [&](SessionState& s) {
          if (ZelkEntity* entity = s.engine().entities().entityForPropertyRemoval(type, id))
            entity->removeProperty(name);
        });
      },
      py::arg("session"), py::arg("type"), py::arg("id"), py::arg("name"));
}

void registerCameraAnimations(py::module_& m) {
  // Camera animations are keyed by entity_name; the key-frame functions below then reach them by
  // type and name through keyFrameAnimation.
  m.def("ZelkAddCameraAnims", onLiveSession<&EntityStore::addCameraAnimation>(), py::arg("session"),
        py::arg("entity_name"));
  m.def("ZelkDeleteCameraAnims", onLiveSession<&EntityStore::removeCameraAnimation>(),
        py::arg("session"), py::arg("entity_name"));
  m.def("ZelkClearCameraAnims", onLiveSession<&EntityStore::clearCameraAnimations>(),
        py::arg("session"));
}

void registerKeyFrames(py::module_& m) {
  m.def(
      "ZelkAddAnimEntityFrame",
      [](Session session, ZelkEntityType type, Text entity_name, double time) {
        // This returns addFrame's result as std::int32_t, or -1 when the session is dead or no
        // animation matches type and entity_name.
        return withKeyFrameAnimation(
            session, type, entity_name, std::int32_t{-1},
            [&](ZelkAnimationEntity& animation) { return animation.addFrame(time); });
      },
      py::arg("session"), py::arg("type"), py::arg("entity_name"), py::arg("time"));
  m.def(
      "ZelkFindAnimEntityFrame",
      [](Session session, ZelkEntityType type, Text entity_name, double time) {
        // findFrame's result is passed through unchanged, and -1 also stands for a dead session or
        // an unknown animation.
        return withKeyFrameAnimation(
            session, type, entity_name, std::int32_t{-1},
            [&](ZelkAnimationEntity& animation) { return animation.findFrame(time); });
      },
      py::arg("session"), py::arg("type"), py::arg("entity_name"), py::arg("time"));
  m.def(
      "ZelkDeleteAnimEntityFrame",
      [](Session session, ZelkEntityType type, Text entity_name, std::int32_t frame_id) {
        withKeyFrameAnimation(session, type, entity_name, [&](ZelkAnimationEntity& animation) {
          animation.removeFrame(frame_id);
        });
      },
      py::arg("session"), py::arg("type"), py::arg("entity_name"), py::arg("frame_id"));
  m.def(
      "ZelkClearAnimEntityFrames",
      [](Session session, ZelkEntityType type, Text entity_name) {
        // This empties the frame list directly, so any frame index obtained earlier no longer
        // refers to a frame.
        withKeyFrameAnimation(session, type, entity_name,
                              [](ZelkAnimationEntity& animation) { animation.frames.clear(); });
      },
      py::arg("session"), py::arg("type"), py::arg("entity_name"));
  m.def(
      "ZelkSetAnimProperty",
      [](Session session, ZelkEntityType type, Text entity_name, Text property_name,
         std::int32_t frame_id, ZelkAnimProperty value) {
        // The single value is flattened as a one-element span, and this happens before the session
        // lookup, so the conversion runs even when the call ends up doing nothing.
        const std::vector<double> doubles = animPropertyDoubles({&value, 1});
        withKeyFrame(session, type, entity_name, frame_id, [&](ZelkAnimationKeyFrame& frame) {
          frame.setAnimProperty(property_name, doubles.data(), doubles.size());
        });
      },
      py::arg("session"), py::arg("type"), py::arg("entity_name"), py::arg("property_name"),
      py::arg("frame_id"), py::arg("value"));
  // The size argument is accepted and ignored; the count of doubles comes from the list itself.
  m.def(
      "ZelkSetAnimArrayProperty",
      [](Session session, ZelkEntityType type, Text entity_name, Text property_name,
         std::int32_t frame_id, std::vector<ZelkAnimProperty> value,
         std::uint64_t /*size: the list carries its length*/) {
        // All values are flattened into one vector, which is stored under property_name in a
        // single setAnimProperty call.
        const std::vector<double> doubles = animPropertyDoubles(value);
        withKeyFrame(session, type, entity_name, frame_id, [&](ZelkAnimationKeyFrame& frame) {
          frame.setAnimProperty(property_name, doubles.data(), doubles.size());
        });
      },
      py::arg("session"), py::arg("type"), py::arg("entity_name"), py::arg("property_name"),
      py::arg("frame_id"), py::arg("value"), py::arg("size"));
  m.def(
      "ZelkResetAnimProperty",
      [](Session session, ZelkEntityType type, Text entity_name, std::int32_t frame_id) {
        // This clears the properties of one frame; an out-of-range frame_id changes nothing.
        withKeyFrame(session, type, entity_name, frame_id,
                     [](ZelkAnimationKeyFrame& frame) { frame.clearProperties(); });
      },
      py::arg("session"), py::arg("type"), py::arg("entity_name"), py::arg("frame_id"));
  m.def(
      "ZelkDeleteAnimProperty",
      [](Session session, ZelkEntityType type, Text entity_name, Text property_name,
         std::int32_t frame_id) {
        withKeyFrame(session, type, entity_name, frame_id,
                     [&](ZelkAnimationKeyFrame& frame) { frame.removeProperty(property_name); });
      },
      py::arg("session"), py::arg("type"), py::arg("entity_name"), py::arg("property_name"),
      py::arg("frame_id"));
  m.def(
      "ZelkResetAllAnimProperty",
      [](Session session, ZelkEntityType type, Text entity_name) {
        // Unlike ZelkResetAnimProperty, this clears properties on every frame of the animation and
        // leaves the frames themselves in place.
        withKeyFrameAnimation(session, type, entity_name, [](ZelkAnimationEntity& animation) {
          animation.clearFrameProperties();
        });
      },
      py::arg("session"), py::arg("type"), py::arg("entity_name"));
  m.def(
      "ZelkDeleteAllAnimProperty",
      [](Session session, ZelkEntityType type, Text entity_name, Text property_name) {
        // This removes property_name from each frame of the animation, while the frames and their
        // other properties stay.
        withKeyFrameAnimation(session, type, entity_name, [&](ZelkAnimationEntity& animation) {
          animation.removeFrameProperty(property_name);
        });
      },
      py::arg("session"), py::arg("type"), py::arg("entity_name"), py::arg("property_name"));
}

}  // namespace

// The groups are registered in this order, and Python sees the functions in the same order.
void registerMaterialFunctions(py::module_& m) {
  registerMaterials(m);
  registerScenesAndLights(m);
  registerEntityProperties(m);
  registerCameraAnimations(m);
  registerKeyFrames(m);
}
