/*
 * Builds the scene document in three steps: the info JSON is made from the model and a triangle
 * total, then the header, the info and the three counted record sections go to any ByteWriter.
 * saveSceneFile points that writer at a file descriptor through platform::writeFileSafely.
 */
#include "bridge/format/SceneFile.h"

#include <nlohmann/json.hpp>

#include "bridge/format/WirePrimitives.h"
#include "bridge/material/IZelkMaterial.h"
#include "platform/FileWrite.h"
#include "platform/NativePath.h"
#include "platform/TextCodec.h"

uint64_t triangleCount(const ExportData& model) {
  uint64_t count = 0;
  for (const auto& instance : model.instances) {
    // An instance without a mesh adds nothing, and a mesh shared by three instances counts three
    // times; 7 indices give 2 triangles, with the remainder dropped.
    if (instance->mesh) count += instance->mesh->indices.size() / 3;
  }
  return count;
}

std::u16string sceneInfoJson(const ExportData& model, const std::u16string& pluginInfo,
                             MaterialVersion version, uint64_t triangles) {
  // nlohmann's default object keeps its keys sorted by byte value, the order the file needs.
  nlohmann::json info;
  info["dccPluginInfo"] = platform::utf16ToUtf8(pluginInfo);
  // The file numbers versions from 1, so the enum's first value is written as 1.
  info["materialVersion"] = static_cast<uint64_t>(version) + 1;
  info["textureFolder"] = platform::utf16ToUtf8(model.textureFolder);
  info["triangleCount"] = triangles;
  return platform::utf8ToUtf16(info.dump());
}

void writeSceneDocument(const ExportData& model, const std::u16string& infoJson,
                        const ByteWriter& writer) {
  writeInt(model.header, writer);
  writeString(infoJson, writer);
  // Each count passes wireCount before its section starts, so an oversized collection throws
  // before any of its records are written.
  writeInt(wireCount(model.materials.size()), writer);
  for (const auto& [name, material] : model.materials) writeMaterialRecord(*material, writer);
  writeInt(wireCount(model.instances.size()), writer);
  for (const auto& instance : model.instances) writeInstanceRecord(*instance, writer);
  writeInt(wireCount(model.meshes.size()), writer);
  for (const auto& [name, mesh] : model.meshes) writeMeshRecord(*mesh, writer);
}

std::string saveSceneFile(const std::u16string& path, const ExportData& model,
                          const std::u16string& infoJson, platform::NewFile newFile) {
  const auto native = platform::nativePath(path);
  // A path with no native form fails before any file is touched.
  if (!native) return "not a usable path";
  return platform::writeFileSafely(
      *native,
      [&](int fd) {
        platform::FdWriter out(fd);
        writeSceneDocument(model, infoJson, [&out](const void* data, std::size_t length) {
          out.write(data, length);
        });
        // What flush returns is handed back to writeFileSafely as the outcome of the writing step.
        return out.flush();
      },
      newFile);
}
