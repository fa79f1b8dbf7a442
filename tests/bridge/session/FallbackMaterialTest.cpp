// Material names, plain materials added by the engine, the fallback material of instances and
// duplicated instances.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bridge/scene/FallbackMaterial.h"
#include "bridge/material/Material.h"
#include "bridge/material/ZelkMaterial.h"
#include "bridge/session/ZelkSync.h"
#include "platform/TextCodec.h"

namespace {

// Compares as UTF-8 so that failures print readable text.
std::string u8(std::u16string_view text) { return platform::utf16ToUtf8(text); }

const Transform kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Identity with translation (5, 6, 7) in entries 12 to 14.
const Transform kMoved = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};

// The expected XML of the plain default material made for material version 1.
const char16_t kDefaultXmlGolden[] =
    u"<Material><Name>DEFAULT</Name><Type>Custom</Type><Opacity>1.00</"
    u"Opacity><DiffuseColor>#FFFFFF</DiffuseColor>"
    u"<EmissiveColor>#FFFFFF</EmissiveColor><EmissiveStrength>0</"
    u"EmissiveStrength><TintColor>#FFFFFF</TintColor>"
    u"<Roughness>0.40</Roughness><BumpAmount>0.10</BumpAmount><Metallic>0</"
    u"Metallic><Specular>0.30</Specular>"
    u"<IndexOfRefraction>1.52</IndexOfRefraction><IsSolidGlass>false</"
    u"IsSolidGlass><TextureWidth>1.00</TextureWidth>"
    u"<TextureHeight>1.00</TextureHeight></Material>";

// An engine with a scene model holding the one-triangle mesh "box".
class Fallback : public ::testing::Test {
protected:
  // The mesh has nine floats for three vertices and indices 0, 1, 2 for its single triangle.
  // Instances need an existing mesh name.
  Fallback() {
    sync.setModel(std::make_unique<ExportData>());
    sync.model()->addMesh(u"box", std::vector<float>(9, 1.0f), {}, std::vector<float>(6), {},
                          {0, 1, 2});
  }
  ExportData& model() { return *sync.model(); }
  // Uses the engine's current material version, so a test must call setMaterialVersion before add
  // for that version to apply.
  Instance* add(const std::u16string& mesh, const std::u16string& material,
                const Transform& transform, const std::u16string& path) {
    return addInstanceWithMaterial(model(), sync.materialVersion(), mesh, material, transform,
                                   path);
  }
  ZelkSync sync;
};

// An empty material name falls back to "No Material", which is made once as a plain Material.
TEST_F(Fallback, MaterialVersionOneGivesThePlainDefaultMaterial) {
  Instance* instance = add(u"box", u"", kIdentity, u"/node");
  ASSERT_NE(instance, nullptr);
  ASSERT_EQ(model().materials.size(), 1u);
  auto* plain = dynamic_cast<Material*>(model().material(u"No Material"));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(instance->material, plain);
  EXPECT_EQ(plain->name(), u"No Material");
  EXPECT_EQ(plain->xml().size(), 473u);
  EXPECT_EQ(u8(plain->xml()), u8(kDefaultXmlGolden));
  EXPECT_EQ(instance->path, u"/node");
  EXPECT_EQ(instance->transform, kIdentity);
}

// Under MAT_V2 the fallback is a templated material of custom type with no properties. Its XML
// names the template.
TEST_F(Fallback, MaterialVersionTwoGivesACustomTemplateMaterial) {
  sync.setMaterialVersion(MAT_V2);
  Instance* instance = add(u"box", u"", kIdentity, u"");
  ASSERT_NE(instance, nullptr);
  auto* templated = dynamic_cast<ZelkMaterial*>(instance->material);
  ASSERT_NE(templated, nullptr);
  EXPECT_EQ(templated->type(), MT_CUSTOM);
  EXPECT_TRUE(templated->properties().empty());
  EXPECT_EQ(u8(templated->xml()),
            "<Material_2>\n    <id>No Material</id>\n"
            "    <Type>/Game/MatLib2/Base/Base/Base_9/m.m</Type>\n</Material_2>\n");
}

// Slashes are stored as '@'. The model's own lookup matches only the stored spelling, while the
// engine's lookup accepts slashes, '@' or a mix.
TEST_F(Fallback, SlashesAreStoredAndLookedUpAsAt) {
  sync.addMaterial(u"lib/wood/oak", u"<oak/>");
  EXPECT_TRUE(model().hasMaterial(u"lib@wood@oak"));
  EXPECT_FALSE(model().hasMaterial(u"lib/wood/oak"));
  EXPECT_TRUE(sync.hasMaterial(u"lib/wood/oak"));
  EXPECT_TRUE(sync.hasMaterial(u"lib@wood/oak"));
  EXPECT_EQ(model().material(u"lib@wood@oak")->name(), u"lib@wood@oak");

  // The fallback finds the same material under either spelling and adds none.
  for (const char16_t* spelling : {u"lib/wood/oak", u"lib@wood@oak"}) {
    Instance* instance = add(u"box", spelling, kIdentity, u"");
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->material->xml(), u"<oak/>");
  }
  // Both spellings reused the one stored material.
  EXPECT_EQ(model().materials.size(), 1u);
}

// Version 7 is not a valid version, yet both instances are still added because their materials
// already exist and nothing has to be made. An invalid version only fails when a new material is
// needed.
TEST_F(Fallback, ExistingMaterialsAreNeverReplaced) {
  for (const MaterialVersion version : {MAT_V1, MAT_V2, static_cast<MaterialVersion>(7)}) {
    SCOPED_TRACE(version);
    sync.setModel(std::make_unique<ExportData>());
    model().addMesh(u"box", std::vector<float>(9), {}, std::vector<float>(6), {}, {0, 1, 2});
    sync.addMaterial(u"plain", u"<p/>");
    ZelkMaterial* templated = model().addZelkMaterial(u"templated");
    ASSERT_NE(templated, nullptr);
    templated->setType(MT_CLOTH);

    const Instance* plainUse =
        addInstanceWithMaterial(model(), version, u"box", u"plain", kIdentity, u"");
    const Instance* templatedUse =
        addInstanceWithMaterial(model(), version, u"box", u"templated", kIdentity, u"");
    ASSERT_NE(plainUse, nullptr);
    ASSERT_NE(templatedUse, nullptr);
    EXPECT_EQ(plainUse->material->xml(), u"<p/>");
    EXPECT_EQ(templatedUse->material, templated);
    EXPECT_EQ(templated->type(), MT_CLOTH);
    // Adding again by either route changes nothing either.
    sync.addMaterial(u"plain", u"<other/>");
    sync.addMaterial(u"templated", u"<other/>");
    // Adding a templated material under a taken name returns nullptr, whichever kind the existing
    // one is.
    EXPECT_EQ(model().addZelkMaterial(u"plain"), nullptr);
    EXPECT_EQ(model().addZelkMaterial(u"templated"), nullptr);
    EXPECT_EQ(model().material(u"plain")->xml(), u"<p/>");
    EXPECT_EQ(model().material(u"templated"), templated);
    EXPECT_EQ(model().materials.size(), 2u);
  }
}

// Unknown meshes and unusable versions both return nullptr, but the material step runs first.
TEST_F(Fallback, FailuresAddNoInstance) {
  // An unknown mesh: the material is made, the instance is not.
  EXPECT_EQ(add(u"nothing", u"m", kIdentity, u""), nullptr);
  EXPECT_TRUE(model().hasMaterial(u"m"));
  // A material version that is neither: no material is made, so no instance either.
  EXPECT_EQ(addInstanceWithMaterial(model(), static_cast<MaterialVersion>(2), u"box", u"n",
                                    kIdentity, u""),
            nullptr);
  EXPECT_FALSE(model().hasMaterial(u"n"));
  EXPECT_TRUE(model().instances.empty());
  // No scene model: nothing to add to, and nothing breaks.
  ExportData other;
  other.addMesh(u"box", std::vector<float>(9, 1.0f), {}, std::vector<float>(6), {}, {0, 1, 2});
  Instance* elsewhere = addInstanceWithMaterial(other, MAT_V1, u"box", u"m", kIdentity, u"");
  ASSERT_NE(elsewhere, nullptr);
  // Without a model, the engine's material and duplicate calls do nothing or return nullptr.
  // Copying textures still reports true, even for a directory that does not exist.
  sync.setModel(nullptr);
  EXPECT_EQ(sync.duplicateInstance(*elsewhere, kIdentity, u""), nullptr);
  sync.addMaterial(u"m", u"<m/>");
  EXPECT_FALSE(sync.hasMaterial(u"m"));
  EXPECT_TRUE(sync.copyMaterialTextures(u"/nonexistent"));
}

// The copy shares the source's mesh and material and takes the new transform and path. No new
// material is added.
TEST_F(Fallback, DuplicateInstanceKeepsMeshAndMaterial) {
  Instance* source = add(u"box", u"a/b", kIdentity, u"/src");
  ASSERT_NE(source, nullptr);
  Instance* copy = sync.duplicateInstance(*source, kMoved, u"/copy");
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, source);
  EXPECT_EQ(copy->mesh, source->mesh);
  EXPECT_EQ(copy->material, source->material);
  EXPECT_EQ(copy->transform, kMoved);
  EXPECT_EQ(copy->path, u"/copy");
  EXPECT_EQ(model().instances.size(), 2u);
  EXPECT_EQ(model().materials.size(), 1u);

  // A default-constructed instance has no mesh, so it cannot be duplicated.
  const Instance empty{};
  EXPECT_EQ(sync.duplicateInstance(empty, kMoved, u""), nullptr);
}

// The engine starts at MAT_V1. A rejected value returns false and leaves the previous version in
// place.
TEST(MaterialVersion, OutOfRangeVersionIsIgnored) {
  ZelkSync sync;
  EXPECT_EQ(sync.materialVersion(), MAT_V1);
  EXPECT_TRUE(sync.setMaterialVersion(MAT_V2));
  for (const int32_t bad : {-1, 2, 5, 0x7FFFFFFF}) {
    EXPECT_FALSE(sync.setMaterialVersion(bad)) << bad;
    EXPECT_EQ(sync.materialVersion(), MAT_V2) << bad;
  }
  EXPECT_TRUE(sync.setMaterialVersion(MAT_V1));
  EXPECT_EQ(sync.materialVersion(), MAT_V1);
}

}  // namespace
