// Entity, scene, light and camera-animation commands as the renderer stand-in receives them,
// and the engine's documents with its model path.

#include <cstring>
#include <functional>
#include <stdexcept>

#include "tests/bridge/link/LinkTestSupport.h"
#include "bridge/link/RenderCommands.h"
#include "bridge/link/RenderSocket.h"
#include "bridge/session/ZelkSync.h"

namespace {

using namespace linktest;
using zelk::standin::CommandRecord;

// A text command on the wire: int32 code, int32 count of UTF-16 units, the units.
std::vector<std::uint8_t> textCommandBytes(std::int32_t code, const std::u16string& text) {
  // Eight header bytes plus two per unit, with no terminator counted. Example: code 12 with
  // u"null" gives 16 bytes: the code, the unit count 4, then eight bytes of text.
  std::vector<std::uint8_t> bytes(8 + 2 * text.size());
  const std::int32_t units = static_cast<std::int32_t>(text.size());
  std::memcpy(bytes.data(), &code, 4);
  std::memcpy(bytes.data() + 4, &units, 4);
  std::memcpy(bytes.data() + 8, text.data(), 2 * text.size());
  return bytes;
}

// Passes the vector's data and length; the vector lives only for this call. With the five values
// used below, the first comes out as "V" in the frame's JSON.
void setAnim(ZelkEntity& entity, const std::u16string& name, std::vector<double> values) {
  entity.setAnimProperty(name, values.data(), values.size());
}

// A label for the trace and a call that returns whether the engine reported the command as sent.
struct Send {
  const char* what;
  std::function<bool(ZelkSync&)> send;
};

// Every command of the engine that goes to the renderer.
const Send kSends[] = {
    {"12 camera", [](ZelkSync& e) { return e.sendCamera(); }},
    {"13 scene entities", [](ZelkSync& e) { return e.sendSceneEntities(); }},
    {"14 lights", [](ZelkSync& e) { return e.sendLights(); }},
    {"15 metadata", [](ZelkSync& e) { return e.sendMetaData(); }},
    {"18 camera animations", [](ZelkSync& e) { return e.sendCameraAnimations(); }},
    {"22 solar position", [](ZelkSync& e) { return e.sendSolarPosition(); }},
    {"4 scene list", [](ZelkSync& e) { return e.sendScenes(u"m"); }},
};

// Builds on LinkTest, whose standin records each command it receives and counts the connections it
// accepts.
class EntityCommandsTest : public LinkTest {
protected:
  // One scene view and one camera animation: the data the consuming commands drop.
  static void addConsumables(ZelkSync& engine) {
    engine.addScene(u"s1", u"Top", kNine, 45.0f);
    engine.entities().addCameraAnimation(u"Cam1").addFrame(0);
  }
  static void expectConsumablesKept(const ZelkSync& engine) {
    EXPECT_EQ(engine.sceneViewCount(), 1u);
    EXPECT_EQ(engine.entities().cameraAnimationCount(), 1u);
  }

  // Every command of kSends, each checked to have been sent whole on its own connection.
  void expectEverySendGoesOut(ZelkSync& engine) {
    for (const Send& s : kSends) {
      SCOPED_TRACE(s.what);
      const std::size_t records = standin->records().size();
      const std::size_t connections = standin->acceptedConnections();
      EXPECT_TRUE(s.send(engine));
      // Reads the record one past those already seen, which is the record this send produced.
      const CommandRecord r = lastRecord(records + 1);
      EXPECT_TRUE(r.complete) << r.note;
      EXPECT_EQ(standin->acceptedConnections(), connections + 1);
      EXPECT_FALSE(RenderSocket::instance().isOpen());
    }
  }
};

TEST_F(EntityCommandsTest, JsonDocumentsAsTheRendererReceivesThem) {
  startRenderer();
  ZelkSync engine;
  engine.setModelFilePath(u"/m.zelkmesh", false);
  engine.entities().camera().entity.setFloatProperty(u"fov", 45.0f);
  // The author holds a character outside the basic plane, so the UTF-16 payload carries a
  // surrogate pair. The length passed counts the terminator as well (size() + 1).
  const std::u16string author = u"Zo\u00eb \U0001F600";
  engine.entities().metaData().entity.setStringProperty(u"author", author.c_str(),
                                                        author.size() + 1);
  const double azimuth = 120.5;
  engine.entities().solarPosition().entity.setAnimProperty(u"azimuth", &azimuth, 1);
  engine.entities().addLight(u"L1").entity.setFloatProperty(u"intensity", 2.5f);
  // A light with no properties appears as null in the lights array, next to L1's object.
  engine.entities().addLight(u"L2");
  // The group id and name come out in the "groups" array of the lights document.
  engine.entities().setPathElementName(u"g1", u"Group A");
  engine.entities().addSceneEntity(u"s1").entity.setIntProperty(u"index", 0);
  ZelkAnimationEntity& cam1 = engine.entities().addCameraAnimation(u"Cam1");
  setAnim(*cam1.frame(cam1.addFrame(0)), u"focal", {35, 1, 1, 1, 1});

  struct Case {
    std::function<bool()> send;
    std::int32_t code;
    std::u16string json;
  };
  // Keys come out in sorted order, such as fov before model_file_path and LT, LV, RT, RV before V.
  // Camera, metadata, scene entities and lights carry the model path; the solar position does not.
  const Case cases[] = {
      {[&] { return engine.sendCamera(); }, 12,
       u"{\"fov\":45.0,\"model_file_path\":\"/m.zelkmesh\"}"},
      {[&] { return engine.sendMetaData(); }, 15,
       u"{\"author\":\"Zo\u00eb \U0001F600\",\"model_file_path\":\"/m.zelkmesh\"}"},
      {[&] { return engine.sendSolarPosition(); }, 22, u"{\"azimuth\":120.5}"},
      {[&] { return engine.sendSceneEntities(); }, 13,
       u"{\"model_file_path\":\"/m.zelkmesh\",\"scenes\":[{\"index\":0}]}"},
      {[&] { return engine.sendLights(); }, 14,
       u"{\"groups\":[{\"id\":\"g1\",\"name\":\"Group A\"}],\"lights\":[{\"intensity\":2.5},null],"
       u"\"model_file_path\":\"/m.zelkmesh\"}"},
      {[&] { return engine.sendCameraAnimations(); }, 18,
       u"{\"CameraAnimations\":[{\"FrameData\":[{\"T\":0.0,\"focal\":[{\"LT\":1.0,\"LV\":1.0,"
       u"\"RT\":1.0,"
       u"\"RV\":1.0,\"V\":35.0}]}],\"Name\":\"Cam1\"}]}"},
      // Sent, the animations are gone; the records stay to be sent again.
      {[&] { return engine.sendCameraAnimations(); }, 18, u"{\"CameraAnimations\":[]}"},
      {[&] { return engine.sendCamera(); }, 12,
       u"{\"fov\":45.0,\"model_file_path\":\"/m.zelkmesh\"}"},
  };
  // Each case adds exactly one record, so case i is record i + 1.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].code);
    EXPECT_TRUE(cases[i].send());
    const CommandRecord r = lastRecord(i + 1);
    EXPECT_TRUE(r.complete) << r.note;
    EXPECT_EQ(r.bytes, textCommandBytes(cases[i].code, cases[i].json));
  }
  EXPECT_EQ(standin->acceptedConnections(), std::size(cases)) << "one connection per command";
  EXPECT_FALSE(RenderSocket::instance().holdsConnection());
}

// A fresh engine's entity records have no properties and serialise as null. The scene-entity and
// lights documents still carry the empty model path.
TEST_F(EntityCommandsTest, EmptyDocuments) {
  startRenderer();
  ZelkSync engine;
  const std::pair<std::function<bool()>, std::vector<std::uint8_t>> cases[] = {
      {[&] { return engine.sendCamera(); }, textCommandBytes(12, u"null")},
      {[&] { return engine.sendMetaData(); }, textCommandBytes(15, u"null")},
      {[&] { return engine.sendSolarPosition(); }, textCommandBytes(22, u"null")},
      {[&] { return engine.sendSceneEntities(); },
       textCommandBytes(13, u"{\"model_file_path\":\"\"}")},
      {[&] { return engine.sendLights(); }, textCommandBytes(14, u"{\"model_file_path\":\"\"}")},
      {[&] { return engine.sendCameraAnimations(); },
       textCommandBytes(18, u"{\"CameraAnimations\":[]}")},
      {[&] { return engine.sendScenes(u"m"); }, hexBytes("04000000 01000000 6d00 00000000")},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(cases[i].first());
    EXPECT_EQ(lastRecord(i + 1).bytes, cases[i].second);
  }
}

// Two views with the same id are both sent. After a send the list is empty, and the next send
// carries no views.
TEST_F(EntityCommandsTest, SceneListIsSentOnceWithANameAndKeptWithout) {
  startRenderer();
  ZelkSync engine;
  engine.addScene(u"s1", u"Top", kNine, 45.0f);
  // An empty view name and a -0.0f value are also accepted and kept as given.
  engine.addScene(u"s1", u"", kNine, -0.0f);  // a repeated id is kept

  // An empty model name makes the send fail before any connection, and both views remain.
  EXPECT_FALSE(engine.sendScenes(u""));
  EXPECT_EQ(standin->acceptedConnections(), 0u) << "an empty model name sends nothing";
  EXPECT_EQ(engine.sceneViewCount(), 2u);

  EXPECT_TRUE(engine.sendScenes(u"m"));
  const std::string nine = kNineHex;
  EXPECT_EQ(lastRecord(1).bytes, hexBytes("04000000 01000000 6d00 02000000"
                                          " 02000000 73003100 03000000 54006f007000 " +
                                          nine +
                                          " 00003442"
                                          " 02000000 73003100 00000000 " +
                                          nine + " 00000080"));
  EXPECT_TRUE((engine.sceneViewCount() == 0));
  EXPECT_TRUE(engine.sendScenes(u"m"));
  EXPECT_EQ(lastRecord(2).bytes, hexBytes("04000000 01000000 6d00 00000000"));
}

// Whatever keeps a command from going out, nothing is sent and no data is dropped.
TEST_F(EntityCommandsTest, NothingIsSentOrDroppedWhenTheCommandCannotGoOut) {
  // Each situation is entered on a fresh renderer and engine, checked, then left again to prove
  // the link recovers.
  struct Situation {
    const char* what;
    std::function<void(ZelkSync&)> enter;  // makes the commands fail
    std::function<void(ZelkSync&)> leave;  // lets them through again
  };
  const Situation situations[] = {
      {"renderer not open", [&](ZelkSync&) { standin->setStatus(ZelkRenderNotOpen); },
       [&](ZelkSync&) { standin->setStatus(ZelkRenderInProject); }},
      {"sync connection held",
       [&](ZelkSync& e) {
         // A sync connection held on the engine's own connection is enough to make every command
         // fail.
         ASSERT_EQ(e.connection().connect(standin->port(), kCmdSyncConnect, u"p"), SUCCESS);
       },
       [&](ZelkSync& e) {
         e.connection().disconnect();
         // Waits until the standin has seen the session close, so the next sends do not race it.
         EXPECT_TRUE(standin->waitForSessionsClosed(1, 5s));
       }},
      {"nothing listens at the published port",
       [&](ZelkSync&) {
         // A probe standin is opened without publishing its blocks and then destroyed. Its port is
         // left with nothing listening.
         const std::uint16_t dead = [] {
           zelk::standin::RendererStandin probe(
               {.blockPrefix = uniquePrefix(), .publishBlocks = false});
           return probe.port();
         }();
         standin->publishPort(dead);
         // The engine's cached port is pointed at the dead port too, so the sends try it without
         // re-reading the block.
         zelkLinkState().port = dead;
       },
       [&](ZelkSync&) { standin->publishPort(standin->port()); }},
  };
  for (const Situation& s : situations) {
    SCOPED_TRACE(s.what);
    standin.reset();  // its blocks go before the next renderer publishes its own
    startRenderer();
    ZelkSync engine;
    addConsumables(engine);
    s.enter(engine);
    const std::size_t records = standin->records().size();
    // Captured only to keep the test output quiet; the text is discarded.
    testing::internal::CaptureStdout();  // failed connects print the port-block line
    for (const Send& send : kSends) EXPECT_FALSE(send.send(engine)) << send.what;
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(standin->records().size(), records);
    expectConsumablesKept(engine);
    // Whether the socket stays open must agree with what the engine reports as its connection
    // state.
    EXPECT_EQ(RenderSocket::instance().isOpen(), engine.isConnected());

    s.leave(engine);
    if (zelkLinkState().port != standin->port()) {
      EXPECT_FALSE(engine.sendCamera());  // fails once more, re-reading the port block
    }
    // Once the situation is left, every command goes out and the consumables are dropped.
    expectEverySendGoesOut(engine);
    EXPECT_TRUE((engine.sceneViewCount() == 0));
    EXPECT_TRUE((engine.entities().cameraAnimationCount() == 0));
  }
}

// The renderer drops the connection right after the command code while a large payload is
// still on its way: the send fails and the data stays for the next try.
TEST_F(EntityCommandsTest, DataSurvivesASendThatFailsHalfway) {
  // Raised because the payloads below are many megabytes.
  zelk::linkTimeouts().reply =
      10s;  // the whole sends that follow must not time out on a busy machine
  startRenderer();
  ZelkSync engine;
  // Six million UTF-16 units make a 12 MB name, so the renderer can close the connection while the
  // engine is still writing.
  const std::u16string name(6'000'000, u'a');  // far more than the socket buffers hold
  engine.entities().addCameraAnimation(name);
  for (int i = 0; i < 100'000; ++i)
    engine.addScene(u"scene-" + std::u16string(20, u'x'), u"n", kNine, 1.0f);
  // The standin closes right after reading the command code, so both large sends fail partway
  // through.
  standin->setScript({.fault = zelk::standin::Fault::CloseEarly});
  EXPECT_FALSE(engine.sendCameraAnimations());
  EXPECT_FALSE(engine.sendScenes(u"m"));
  EXPECT_EQ(engine.entities().cameraAnimationCount(), 1u);
  EXPECT_EQ(engine.sceneViewCount(), 100'000u);
  EXPECT_FALSE(RenderSocket::instance().isOpen());

  // An empty script restores normal replies for the retry.
  standin->setScript({});
  EXPECT_TRUE(engine.sendCameraAnimations());
  EXPECT_TRUE(engine.sendScenes(u"m"));
  // Two partial records from the failed attempts, then two whole ones: animations first, scenes
  // second.
  ASSERT_TRUE(standin->waitForRecords(4, 5s));
  const auto records = standin->records();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_TRUE(records[2].complete && records[3].complete);
  // No frames were added, so FrameData is empty.
  EXPECT_TRUE(records[2].bytes ==
              textCommandBytes(
                  18, u"{\"CameraAnimations\":[{\"FrameData\":[],\"Name\":\"" + name + u"\"}]}"));
  EXPECT_TRUE((engine.entities().cameraAnimationCount() == 0));
  EXPECT_TRUE((engine.sceneViewCount() == 0));
}

// A frame property named "T" collides with the frame's own time key, which is also written as "T",
// so building the document throws.
TEST_F(EntityCommandsTest, ACameraAnimationDocumentThatCannotBeBuiltSendsNothing) {
  startRenderer();
  ZelkSync engine;
  addConsumables(engine);
  ZelkAnimationEntity& bad = engine.entities().addCameraAnimation(u"Bad");
  setAnim(*bad.frame(bad.addFrame(1)), u"T", {1, 1, 1, 1, 1});

  EXPECT_THROW((void)engine.sendCameraAnimations(), std::invalid_argument);
  // The document is built before connecting, so the throw leaves no connection and nothing sent.
  EXPECT_EQ(standin->acceptedConnections(), 0u) << "the document is built before connecting";
  EXPECT_FALSE(RenderSocket::instance().isOpen());
  EXPECT_FALSE(RenderSocket::instance().holdsConnection());
  // Both Cam1 and Bad are kept, because nothing was sent.
  EXPECT_EQ(engine.entities().cameraAnimationCount(), 2u);

  // The link is not stuck: every other command goes out, and so do the animations once
  // the bad key is gone.
  EXPECT_TRUE(engine.sendCamera());
  EXPECT_TRUE(engine.sendScenes(u"m"));
  bad.frames[0].removeProperty(u"T");
  EXPECT_TRUE(engine.sendCameraAnimations());
  // Records so far are camera, scenes and animations, so the animations are the third. Each frame
  // now carries only its time.
  EXPECT_EQ(
      lastRecord(3).bytes,
      textCommandBytes(18,
                       u"{\"CameraAnimations\":[{\"FrameData\":[{\"T\":0.0}],\"Name\":\"Cam1\"},"
                       u"{\"FrameData\":[{\"T\":1.0}],\"Name\":\"Bad\"}]}"));
}

// The engine's documents are its entity store's with the engine's model path, which the
// camera and metadata records carry too.
TEST(EntityRecordJson, EngineTablesAndTheirDocuments) {
  // Without a model path, both documents hold only the empty path.
  ZelkSync engine;
  EXPECT_EQ(engine.sceneEntitiesJson(), u"{\"model_file_path\":\"\"}");
  EXPECT_EQ(engine.lightsJson(), u"{\"model_file_path\":\"\"}");

  engine.entities().addLight(u"L1").entity.setIntProperty(u"kind", 3);
  engine.entities().setPathElementName(u"g1", u"Group A");
  engine.entities().addSceneEntity(u"s1");
  engine.setModelFilePath(u"/m.zelkmesh", false);
  EXPECT_EQ(engine.lightsJson(), engine.entities().lightsJson(u"/m.zelkmesh"));
  // A scene entity with no properties serialises as null inside "scenes".
  EXPECT_EQ(engine.sceneEntitiesJson(), u"{\"model_file_path\":\"/m.zelkmesh\",\"scenes\":[null]}");
  const std::u16string withPath = u"{\"model_file_path\":\"/m.zelkmesh\"}";
  // Once the engine has a model path, the metadata and camera records carry it too.
  EXPECT_EQ(engine.entities().metaData().toJsonString(), withPath);
  EXPECT_EQ(engine.entities().camera().toJsonString(), withPath);
}

}  // namespace
