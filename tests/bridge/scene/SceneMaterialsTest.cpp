// The material operations of a scene model as a host script names them.
#include <gtest/gtest.h>

#include "bridge/scene/ExportData.h"
#include "bridge/scene/SceneMaterials.h"

namespace {

TEST(SceneMaterials, AddingAPlainMaterialAgainReplacesItsXml) {
  ExportData model;
  putPlainMaterial(model, u"a/b", u"<one/>");
  putPlainMaterial(model, u"a@b", u"<two/>");
  ASSERT_EQ(model.materials.size(), 1u);
  EXPECT_EQ(model.material(u"a@b")->xml(), u"<two/>");
  // A template material keeps its own XML.
  model.addZelkMaterial(u"t");
  const std::u16string templated = model.material(u"t")->xml();
  putPlainMaterial(model, u"t", u"<plain/>");
  EXPECT_EQ(model.material(u"t")->xml(), templated);
}

}  // namespace
