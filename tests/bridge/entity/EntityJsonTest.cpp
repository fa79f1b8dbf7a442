// The JSON of property entity records, the entity store's light and scene documents, and
// camera animations.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

#include "bridge/entity/ZelkEntityRecord.h"
#include "bridge/base/ZelkEnums.h"
#include "bridge/entity/EntityStore.h"

namespace {

// Non-ASCII units become '?', so the first comparison at 755 prints readably on failure, while 756
// still compares the exact text.
std::string narrow(const std::u16string& text) {
  std::string out;
  for (char16_t unit : text) out += unit < 0x80 ? static_cast<char>(unit) : '?';
  return out;
}

// The count includes the terminating zero unit, as a C caller would pass it.
void setText(ZelkEntity& entity, const std::u16string& name, const std::u16string& text) {
  entity.setStringProperty(name, text.c_str(), text.size() + 1);
}

void setAnim(ZelkEntity& entity, const std::u16string& name, std::vector<double> values) {
  entity.setAnimProperty(name, values.data(), values.size());
}

TEST(EntityRecordJson, ValuesByTagAndCount) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    std::function<void(ZelkEntityRecord&)> fill;
    std::u16string json;
  };
  // A record with no properties prints as null, not as an empty object.
  const Case cases[] = {
      {"empty record", [](ZelkEntityRecord&) {}, u"null"},
      {"light example",
       [](ZelkEntityRecord& r) {
         const float color[] = {1.0f, 0.5f, 0.25f};
         r.entity.setFloatProperty(u"intensity", 2.5f);
         r.entity.setFloatArrayProperty(u"color", color, 3);
         r.entity.setIntProperty(u"kind", 3);
         setText(r.entity, u"label", u"Lamp 1");
       },
       u"{\"color\":[1.0,0.5,0.25],\"intensity\":2.5,\"kind\":3,\"label\":\"Lamp 1\"}"},
      {"float widened, whole numbers keep .0",
       [](ZelkEntityRecord& r) {
         r.entity.setFloatProperty(u"a", 0.1f);
         r.entity.setFloatProperty(u"b", 2.0f);
         // Floats are widened to double before printing: 0.1f shows its double value, whole
         // numbers keep ".0", and -0.0 keeps its sign.
         r.entity.setFloatProperty(u"c", -0.0f);
       },
       u"{\"a\":0.10000000149011612,\"b\":2.0,\"c\":-0.0}"},
      {"non-finite numbers print as null",
       [&](ZelkEntityRecord& r) {
         const float values[] = {inf, std::nanf(""), 1.0f};
         r.entity.setFloatProperty(u"f", -inf);
         r.entity.setFloatArrayProperty(u"v", values, 3);
         const double d[] = {std::numeric_limits<double>::infinity()};
         // Doubles stored through setAnimProperty follow the same rule for non-finite values as
         // floats.
         r.entity.setAnimProperty(u"d", d, 1);
       },
       u"{\"d\":null,\"f\":null,\"v\":[null,null,1.0]}"},
      {"no values: no member; one value: a number, not an array",
       [](ZelkEntityRecord& r) {
         const float one = 7.5f;
         // A count of zero leaves the member out entirely, while a count of one prints a bare
         // number.
         r.entity.setFloatArrayProperty(u"none", nullptr, 0);
         r.entity.setAnimProperty(u"noneD", nullptr, 0);
         r.entity.setFloatArrayProperty(u"one", &one, 1);
       },
       u"{\"one\":7.5}"},
      {"only empty arrays: stays null",
       [](ZelkEntityRecord& r) { r.entity.setFloatArrayProperty(u"none", nullptr, 0); }, u"null"},
      {"integers and doubles",
       [](ZelkEntityRecord& r) {
         const double d[] = {0.1, 1e300};
         r.entity.setAnimProperty(u"d", d, 2);
         // INT_MIN is written as an expression because the literal 2147483648 does not fit in int.
         r.entity.setIntProperty(u"i", -2147483647 - 1);
       },
       u"{\"d\":[0.1,1e+300],\"i\":-2147483648}"},
      {"the last setter decides the tag",
       [](ZelkEntityRecord& r) {
         r.entity.setIntProperty(u"x", 4);
         // The second setter replaces the int, so 4 prints as 4.0.
         r.entity.setFloatProperty(u"x", 4.0f);
       },
       u"{\"x\":4.0}"},
      {"texts end at their first zero unit, never read past their units",
       [](ZelkEntityRecord& r) {
         // The count of 6 covers a, b, the zero, c, d and the terminator; output stops at the
         // zero, giving "ab".
         r.entity.setStringProperty(u"cut", u"ab\0cd", 6);
         r.entity.setStringProperty(u"bare", u"xy", 2);  // no terminator stored
         // A count of zero still emits the member, as an empty string, unlike an empty array.
         r.entity.setStringProperty(u"nothing", u"", 0);
       },
       u"{\"bare\":\"xy\",\"cut\":\"ab\",\"nothing\":\"\"}"},
      {"keys sort by UTF-8 bytes and end at a zero unit",
       [](ZelkEntityRecord& r) {
         r.entity.setIntProperty(u"alpha", 2);
         r.entity.setIntProperty(u"Zeta", 1);
         r.entity.setIntProperty(u"\u00e9", 3);
         // UTF-8 byte order puts 'Z' (0x5A) before 'a' (0x61) and the two-byte é last. The key
         // with an embedded zero becomes "k".
         r.entity.setIntProperty(std::u16string(u"k\0junk", 6), 4);
       },
       u"{\"Zeta\":1,\"alpha\":2,\"k\":4,\"\u00e9\":3}"},
      {"non-ASCII raw, escapes, ill-formed UTF-16 replaced",
       [](ZelkEntityRecord& r) {
         setText(r.entity, u"s", u"Zo\u00eb \U0001F600 \"q\" \\ \n\t");
         // The lone surrogate 0xD800 comes out as U+FFFD, while the emoji's surrogate pair is kept
         // whole.
         setText(r.entity, u"bad", std::u16string(u"a\xD800z"));
       },
       u"{\"bad\":\"a\uFFFDz\",\"s\":\"Zo\u00eb \U0001F600 \\\"q\\\" \\\\ \\n\\t\"}"},
      {"a path replaces a property of that name",
       [](ZelkEntityRecord& r) {
         setText(r.entity, u"model_file_path", u"from property");
         // modelFilePath overrides a property of the same name, as the next two cases contrast.
         r.modelFilePath = u"/m.zelkmesh";
       },
       u"{\"model_file_path\":\"/m.zelkmesh\"}"},
      {"without a path the property stays",
       [](ZelkEntityRecord& r) { setText(r.entity, u"model_file_path", u"from property"); },
       u"{\"model_file_path\":\"from property\"}"},
      {"a path alone", [](ZelkEntityRecord& r) { r.modelFilePath = u"/p/\u00e4.zelkmesh"; },
       u"{\"model_file_path\":\"/p/\u00e4.zelkmesh\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZelkEntityRecord record;
    c.fill(record);
    EXPECT_EQ(narrow(record.toJsonString()), narrow(c.json));
    EXPECT_EQ(record.toJsonString(), c.json);
  }
}

TEST(EntityRecordJson, StoreTablesAndTheirDocuments) {
  EntityStore store;
  // Even an empty store writes model_file_path with the text it is given.
  EXPECT_EQ(store.sceneEntitiesJson(u""), u"{\"model_file_path\":\"\"}");
  EXPECT_EQ(store.lightsJson(u""), u"{\"model_file_path\":\"\"}");

  // Lights are listed in order of addition (L2, then L1) and without their ids.
  store.addLight(u"L2").entity.setFloatProperty(u"intensity", 1.0f);
  store.addLight(u"L1").entity.setIntProperty(u"kind", 3);
  store.setPathElementName(u"g1", u"Group A");
  store.setPathElementName(u"g2", u"Gruppe \u00c4");
  // Renaming g1 keeps it in first place among the groups.
  store.setPathElementName(u"g1", u"Group B");  // overwritten in place
  store.addSceneEntity(u"s1");
  const std::u16string path = u"/m.zelkmesh";
  store.setModelFilePath(path);
  EXPECT_EQ(store.lightsJson(path),
            u"{\"groups\":[{\"id\":\"g1\",\"name\":\"Group B\"},{\"id\":\"g2\",\"name\":\"Gruppe "
            u"\u00c4\"}],"
            u"\"lights\":[{\"intensity\":1.0},{\"kind\":3}],\"model_file_path\":\"/m.zelkmesh\"}");
  // A scene entity with no properties appears as null inside the scenes array.
  EXPECT_EQ(store.sceneEntitiesJson(path),
            u"{\"model_file_path\":\"/m.zelkmesh\",\"scenes\":[null]}");

  // Adding an id again starts its record anew, in its old place.
  store.addLight(u"L2");
  EXPECT_TRUE(store.removePathElementName(u"g1"));
  EXPECT_FALSE(store.removePathElementName(u"g1"));
  // L2, added again, keeps its first place with an emptied record, so it prints null.
  EXPECT_EQ(
      store.lightsJson(path),
      u"{\"groups\":[{\"id\":\"g2\",\"name\":\"Gruppe \u00c4\"}],\"lights\":[null,{\"kind\":3}],"
      u"\"model_file_path\":\"/m.zelkmesh\"}");
  EXPECT_TRUE(store.removeLight(u"L2"));
  EXPECT_FALSE(store.removeLight(u"L2"));
  EXPECT_FALSE(store.removeSceneEntity(u"nope"));
  EXPECT_TRUE(store.removeSceneEntity(u"s1"));
  // Once the last scene is removed, the scenes member disappears, whereas camera animations keep
  // an empty array.
  EXPECT_EQ(store.sceneEntitiesJson(path), u"{\"model_file_path\":\"/m.zelkmesh\"}");

  // Only the metadata and camera records take the model path.
  store.addLight(u"L3");
  const std::u16string withPath = u"{\"model_file_path\":\"/m.zelkmesh\"}";
  EXPECT_EQ(store.metaData().toJsonString(), withPath);
  EXPECT_EQ(store.camera().toJsonString(), withPath);
  // The solar position and the lights never receive the path, so their empty records print null.
  EXPECT_EQ(store.solarPosition().toJsonString(), u"null");
  EXPECT_EQ(store.light(u"L3")->toJsonString(), u"null");
}

// Camera, meta and solar position ignore the id. Light, scene and camera animation look the id up
// only in their own table, so "S" is not found as a light. Types 6 and -1 give null.
TEST(EntityRecordJson, EntityTargetsByType) {
  EntityStore store;
  store.addLight(u"L");
  store.addSceneEntity(u"S");
  store.addCameraAnimation(u"A");
  struct Case {
    std::int32_t type;
    std::u16string id;
    ZelkEntity* expected;
  };
  const Case cases[] = {
      {ET_CAMERA, u"any text", &store.camera().entity},
      {ET_META, u"", &store.metaData().entity},
      {ET_SOLAR_POSITION, u"L", &store.solarPosition().entity},
      {ET_LIGHT, u"L", &store.light(u"L")->entity},
      {ET_LIGHT, u"S", nullptr},
      {ET_SCENE, u"S", &store.sceneEntity(u"S")->entity},
      {ET_SCENE, u"L", nullptr},
      {ET_ANIM_CAMERA, u"A", store.cameraAnimation(u"A")},
      {ET_ANIM_CAMERA, u"L", nullptr},
      {6, u"L", nullptr},
      {-1, u"A", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + narrow(c.id));
    EXPECT_EQ(store.entityForProperties(c.type, c.id), c.expected);
  }
}

// --- Camera animations ---

const std::u16string kCam1Document =
    u"{\"CameraAnimations\":[{\"FrameData\":[{\"T\":0.0,\"focal\":[{\"LT\":1.0,\"LV\":1.0,\"RT\":1."
    u"0,\"RV\":1.0,"
    u"\"V\":35.0}]}],\"Name\":\"Cam1\"}]}";

TEST(CameraAnimationJson, Documents) {
  EntityStore store;
  EXPECT_EQ(store.cameraAnimationsJson(), u"{\"CameraAnimations\":[]}");

  ZelkAnimationEntity& cam1 = store.addCameraAnimation(u"Cam1");
  // One key uses five values, in the order V, LT, LV, RT, RV; here 35 becomes V.
  setAnim(*cam1.frame(cam1.addFrame(0.0)), u"focal", {35, 1, 1, 1, 1});
  EXPECT_EQ(store.cameraAnimationsJson(), kCam1Document);

  struct Case {
    const char* what;
    std::function<void(ZelkAnimationEntity&)> fill;
    std::u16string json;
  };
  const Case cases[] = {
      {"no frames", [](ZelkAnimationEntity&) {}, u"{\"FrameData\":[],\"Name\":\"X\"}"},
      {"frame without properties", [](ZelkAnimationEntity& a) { a.addFrame(1.5); },
       u"{\"FrameData\":[{\"T\":1.5}],\"Name\":\"X\"}"},
      {"three values in list order, then a partial group that is ignored",
       [](ZelkAnimationEntity& a) {
         // Seventeen values make three whole groups of five (1–5, 6–10, 11–15), and the leftover
         // 99 and 98 are dropped.
         setAnim(*a.frame(a.addFrame(2)), u"p",
                 {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 99, 98});
       },
       u"{\"FrameData\":[{\"T\":2.0,\"p\":[{\"LT\":2.0,\"LV\":3.0,\"RT\":4.0,\"RV\":5.0,\"V\":1.0},"
       u"{\"LT\":7.0,\"LV\":8.0,\"RT\":9.0,\"RV\":10.0,\"V\":6.0},"
       u"{\"LT\":12.0,\"LV\":13.0,\"RT\":14.0,\"RV\":15.0,\"V\":11.0}]}],\"Name\":\"X\"}"},
      {"frame properties of other tags or without a whole value give nothing",
       [](ZelkAnimationEntity& a) {
         // An int property, an animation with four values, and a "T" with no values all add
         // nothing to the frame.
         ZelkAnimationKeyFrame& f = *a.frame(a.addFrame(0.25));
         f.setIntProperty(u"i", 1);
         setAnim(f, u"short", {1, 2, 3, 4});
         setAnim(f, u"T", {});  // a "T" without values collides with nothing
       },
       u"{\"FrameData\":[{\"T\":0.25}],\"Name\":\"X\"}"},
      {"frames keep the order of addition, not of time",
       [](ZelkAnimationEntity& a) {
         a.addFrame(3);
         a.addFrame(-1);
         // Equal times are allowed and stay as separate frames.
         a.addFrame(3);
       },
       u"{\"FrameData\":[{\"T\":3.0},{\"T\":-1.0},{\"T\":3.0}],\"Name\":\"X\"}"},
      {"entity properties by the record rules; FrameData and Name replaced",
       [](ZelkAnimationEntity& a) {
         a.setFloatProperty(u"fov", 0.5f);
         a.setIntProperty(u"FrameData", 7);
         a.setIntProperty(u"T", 1);  // on the entity itself "T" is an ordinary key
         // The int FrameData is replaced by the frame list, while the text Name "Renamed" shows in
         // place of the id "X".
         setText(a, u"Name", u"Renamed");
       },
       u"{\"FrameData\":[],\"Name\":\"Renamed\",\"T\":1,\"fov\":0.5}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EntityStore e;
    // Each case uses its own store, so earlier animations do not appear in its document.
    c.fill(e.addCameraAnimation(u"X"));
    EXPECT_EQ(narrow(e.cameraAnimationsJson()),
              narrow(u"{\"CameraAnimations\":[" + c.json + u"]}"));
  }

  // A second animation follows the first; adding a name again discards its frames and
  // properties but keeps its place.
  store.addCameraAnimation(u"Cam2").addFrame(1);
  cam1.setIntProperty(u"extra", 1);
  // Re-adding Cam1 drops its frame and the "extra" property but keeps it ahead of Cam2.
  store.addCameraAnimation(u"Cam1");
  EXPECT_EQ(store.cameraAnimationsJson(),
            u"{\"CameraAnimations\":[{\"FrameData\":[],\"Name\":\"Cam1\"},"
            u"{\"FrameData\":[{\"T\":1.0}],\"Name\":\"Cam2\"}]}");
  EXPECT_TRUE(store.removeCameraAnimation(u"Cam1"));
  EXPECT_FALSE(store.removeCameraAnimation(u"Cam1"));
  EXPECT_EQ(store.cameraAnimation(u"Cam1"), nullptr);
  EXPECT_EQ(store.cameraAnimationsJson(),
            u"{\"CameraAnimations\":[{\"FrameData\":[{\"T\":1.0}],\"Name\":\"Cam2\"}]}");
}

TEST(CameraAnimationJson, AKeyFramePropertyNamedTCannotBeBuilt) {
  // Keys end at the first zero unit, so "T\0x" collides with the frame's own "T" just as "T" does.
  for (const std::u16string& name : {std::u16string(u"T"), std::u16string(u"T\0x", 3)}) {
    EntityStore store;
    ZelkAnimationEntity& animation = store.addCameraAnimation(u"A");
    ZelkAnimationKeyFrame& frame = *animation.frame(animation.addFrame(0));
    setAnim(frame, name, {1, 1, 1, 1, 1});
    EXPECT_THROW(frame.toJson(), std::invalid_argument);
    // The whole document throws too; one such frame is enough to block it.
    EXPECT_THROW(store.cameraAnimationsJson(), std::invalid_argument);
    frame.removeProperty(name);
    EXPECT_EQ(store.cameraAnimationsJson(),
              u"{\"CameraAnimations\":[{\"FrameData\":[{\"T\":0.0}],\"Name\":\"A\"}]}");
  }
}

TEST(CameraAnimationFrames, FindAddressAndRemove) {
  ZelkAnimationEntity animation;
  EXPECT_EQ(animation.findFrame(0), -1);
  // The duplicate 0.3 is added again, and findFrame returns the first match, index 0.
  for (double t : {0.3, 1000.0, 1.0000000001, 0.3}) animation.addFrame(t);
  // addFrame returns the new frame's index: four frames came before it, so it is 4.
  EXPECT_EQ(animation.addFrame(-0.0), 4);
  struct Find {
    double time;
    std::int32_t index;
  };
  // The tolerance lies between the 5.6e-17 that still matches and the 1e-10 and roughly 1.1e-13
  // gaps that do not. -0.0 matches 0.0, and NaN matches nothing.
  const Find finds[] = {
      {0.1 + 0.2, 0},                                        // differs by 5.6e-17
      {1000.0, 1},    {std::nextafter(1000.0, 2000.0), -1},  // the tolerance is absolute
      {1.0, -1},      {1.0000000001, 2},
      {0.0, 4},       {std::numeric_limits<double>::quiet_NaN(), -1},
  };
  for (const Find& f : finds) EXPECT_EQ(animation.findFrame(f.time), f.index) << f.time;

  for (std::int32_t bad : {-1, 5, std::numeric_limits<std::int32_t>::min()}) {
    EXPECT_EQ(animation.frame(bad), nullptr) << bad;
    EXPECT_FALSE(animation.removeFrame(bad)) << bad;
  }
  EXPECT_EQ(animation.frames.size(), 5u);
  // After removal, 1000.0 moves to index 0 and the second 0.3 to index 2.
  EXPECT_TRUE(animation.removeFrame(0));  // later frames move up
  EXPECT_EQ(animation.findFrame(1000.0), 0);
  EXPECT_EQ(animation.findFrame(0.3), 2);
  ASSERT_NE(animation.frame(3), nullptr);
  EXPECT_EQ(animation.frame(4), nullptr);

  // Key frames copy deeply.
  setAnim(*animation.frame(0), u"p", {1, 2, 3, 4, 5});
  // Changing the copy's values and time must leave the stored frame as it was, as the check below
  // shows.
  ZelkAnimationKeyFrame copy = *animation.frame(0);
  setAnim(copy, u"p", {9, 9, 9, 9, 9});
  copy.time = 7;
  EXPECT_EQ(animation.frame(0)->toJson().dump(),
            R"({"T":1000.0,"p":[{"LT":2.0,"LV":3.0,"RT":4.0,"RV":5.0,"V":1.0}]})");
}

}  // namespace
