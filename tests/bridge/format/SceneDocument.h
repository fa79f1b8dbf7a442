#pragma once
// The scene document of a model as a session with the default settings writes it (no plug-in
// info, material version 1): what a save or a live send of that model must produce.
#include <cstdint>
#include <string>
#include <vector>

#include "bridge/format/SceneFile.h"
#include "tests/bridge/scene/SceneFixtures.h"

namespace scene_fixtures {

inline std::u16string plainInfoJson(const ExportData& model) {
  return sceneInfoJson(model, u"", MAT_V1, triangleCount(model));
}

inline std::vector<std::uint8_t> sceneDocument(const ExportData& model) {
  ByteRecorder recorder;
  writeSceneDocument(model, plainInfoJson(model), recorder.writer());
  return recorder.bytes;
}

}  // namespace scene_fixtures
