// The engine operations behind the host's material, entity and key-frame functions: which
// material, record, animation or frame each one reaches, and what it leaves alone.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bridge/material/Material.h"
#include "bridge/entity/ZelkAnimProperty.h"
#include "bridge/material/ZelkMaterial.h"
#include "bridge/session/ZelkSync.h"

namespace {

// Each test gets its own ZelkSync whose model is a fresh, empty ExportData set in the constructor.
class HostStoreOps : public ::testing::Test {
protected:
  // The model must be in place before any test body runs, because material operations do nothing
  // while the model is null (see the test that clears it).
  HostStoreOps() { sync.setModel(std::make_unique<ExportData>()); }
  ZelkSync sync;
};

TEST_F(HostStoreOps, TemplateMaterialsAreFoundOnlyAsTemplates) {
  // A '/' in the given name is stored as '@', so "x/y" becomes "x@y". Lookups accept either form
  // and reach the same material.
  ZelkMaterial* templ = sync.addTemplateMaterial(u"x/y");
  ASSERT_NE(templ, nullptr);
  EXPECT_EQ(templ->name(), u"x@y");
  EXPECT_EQ(sync.templateMaterial(u"x@y"), templ);
  EXPECT_EQ(sync.templateMaterial(u"x/y"), templ);
  templ->setFloatProperty(u"f", 2.0f);
  // A second add changes nothing: the properties set since the first stay.
  EXPECT_EQ(sync.addTemplateMaterial(u"x@y"), nullptr);
  // A size of 1 shows that the float property set before the second add survived it.
  EXPECT_EQ(sync.templateMaterial(u"x/y")->properties().size(), 1u);

  // A plain material with XML text occupies the name "plain". The template lookup refuses it, and
  // adding a template under that name is refused too.
  sync.putPlainMaterial(u"plain", u"<p/>");
  EXPECT_EQ(sync.templateMaterial(u"plain"), nullptr);
  EXPECT_EQ(sync.addTemplateMaterial(u"plain"), nullptr);  // a plain material keeps its kind
  EXPECT_EQ(sync.templateMaterial(u"missing"), nullptr);
}

TEST_F(HostStoreOps, WithoutSceneModelMaterialOperationsDoNothing) {
  // Clearing the model makes put silently do nothing, so no material named "a" exists afterwards.
  sync.setModel(nullptr);
  sync.putPlainMaterial(u"a", u"<a/>");
  EXPECT_EQ(sync.addTemplateMaterial(u"a"), nullptr);
  EXPECT_EQ(sync.templateMaterial(u"a"), nullptr);
  EXPECT_FALSE(sync.hasMaterial(u"a"));
}

// The store holds one light, one scene entity and one camera animation. Camera, meta and
// solar-position entities are found whatever the id, even an empty one. Lights and scene entities
// need an id of their own kind. Animations and unknown types such as 99 are not found.
TEST_F(HostStoreOps, RemovalSelectionSkipsAnimationsOnly) {
  sync.entities().addLight(u"L");
  sync.entities().addSceneEntity(u"S");
  sync.entities().addCameraAnimation(u"A");
  struct Case {
    std::int32_t type;
    const char16_t* id;
    bool found;
  } cases[] = {
      {ET_CAMERA, u"anything", true},
      {ET_META, u"", true},
      {ET_SOLAR_POSITION, u"x", true},
      {ET_LIGHT, u"L", true},
      {ET_LIGHT, u"S", false},
      {ET_SCENE, u"S", true},
      {ET_SCENE, u"L", false},
      {ET_ANIM_CAMERA, u"A", false},
      {99, u"L", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(sync.entities().entityForPropertyRemoval(c.type, c.id) != nullptr, c.found);
    // The setters reach everything removal reaches, and the animation entity besides.
    if (c.found) {
      // Wherever removal finds an entity, the property setters must reach that same entity.
      EXPECT_EQ(sync.entities().entityForPropertyRemoval(c.type, c.id),
                sync.entities().entityForProperties(c.type, c.id));
    }
  }
  // The animation that removal skips is still reachable for setting properties.
  EXPECT_EQ(sync.entities().entityForProperties(ET_ANIM_CAMERA, u"A"),
            sync.entities().cameraAnimation(u"A"));
}

// keyFrameAnimation answers only for ET_ANIM_CAMERA together with an existing id. Every other
// type, including -1, gives nullptr even for id "A".
TEST_F(HostStoreOps, KeyFrameAnimationNeedsTheAnimationType) {
  ZelkAnimationEntity& animation = sync.entities().addCameraAnimation(u"A");
  EXPECT_EQ(sync.entities().keyFrameAnimation(ET_ANIM_CAMERA, u"A"), &animation);
  EXPECT_EQ(sync.entities().keyFrameAnimation(ET_ANIM_CAMERA, u"B"), nullptr);
  for (std::int32_t type :
       {std::int32_t{ET_CAMERA}, std::int32_t{ET_LIGHT}, std::int32_t{ET_SCENE},
        std::int32_t{ET_META}, std::int32_t{ET_SOLAR_POSITION}, std::int32_t{-1}})
    EXPECT_EQ(sync.entities().keyFrameAnimation(type, u"A"), nullptr) << type;
}

TEST_F(HostStoreOps, FramePropertyOperationsReachEveryFrameButNotTheEntity) {
  ZelkAnimationEntity& animation = sync.entities().addCameraAnimation(u"A");  // holds "Name"
  const double five[5] = {1, 2, 3, 4, 5};
  for (double t : {0.0, 1.0, 2.0}) {
    // addFrame returns the new frame's index, which is used here to reach the frame in `frames`.
    ZelkAnimationKeyFrame& frame = animation.frames[animation.addFrame(t)];
    frame.setAnimProperty(u"Pos", five, 5);
    frame.setAnimProperty(u"Rot", five, 5);
  }
  // "Pos" is removed from all three frames, so only "Rot" is left in each.
  animation.removeFrameProperty(u"Pos");
  for (const auto& frame : animation.frames) EXPECT_EQ(frame.properties().size(), 1u);
  // Clearing empties every frame's properties, but the three frames remain and the animation keeps
  // its own single property.
  animation.clearFrameProperties();
  for (const auto& frame : animation.frames) EXPECT_TRUE(frame.properties().empty());
  EXPECT_EQ(animation.frames.size(), 3u);
  EXPECT_EQ(animation.properties().size(), 1u);
}

// Each ZelkAnimProperty contributes its five fields in order, and the properties follow one
// another, giving 1..10 for the two shown. An empty input gives an empty vector.
TEST(AnimPropertyDoubles, FieldsInOrderThenValuesInOrder) {
  const ZelkAnimProperty values[] = {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}};
  EXPECT_EQ(animPropertyDoubles(values), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_TRUE(animPropertyDoubles({}).empty());
}

}  // namespace
