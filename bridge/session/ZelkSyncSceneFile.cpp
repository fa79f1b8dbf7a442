// The scene file: the document writer, its info JSON, the writer factories and the saves.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "bridge/material/IZelkMaterial.h"
#include "bridge/scene/MergeByMaterial.h"
#include "bridge/link/RenderSocket.h"
#include "bridge/format/WirePrimitives.h"
#include "bridge/link/ZelkLinkState.h"
#include "bridge/session/ZelkSync.h"
#include "platform/Diagnostics.h"
#include "platform/NativePath.h"
#include "platform/TextCodec.h"

uint64_t ZelkSync::triangleCount(const ExportData& model) {
  uint64_t count = 0;
  for (const auto& instance : model.instances) {
    if (instance->mesh) count += instance->mesh->indices.size() / 3;
  }
  return count;
}

std::u16string ZelkSync::infoJson(const ExportData& model, uint64_t triangles) const {
  // nlohmann's default object keeps its keys sorted by byte value, the order the file needs.
  nlohmann::json info;
  info["dccPluginInfo"] = platform::utf16ToUtf8(dccPluginInfo());
  info["materialVersion"] = static_cast<uint64_t>(materialVersion_) + 1;
  info["textureFolder"] = platform::utf16ToUtf8(model.textureFolder);
  info["triangleCount"] = triangles;
  return platform::utf8ToUtf16(info.dump());
}

void ZelkSync::writeExportData(const ExportData& model, const ByteWriter& writer) const {
  writeInt(model.header, writer);
  writeString(infoJson(model, triangleCount(model)), writer);
  writeInt(wireCount(model.materials.size()), writer);
  for (const auto& [name, material] : model.materials) writeMaterialRecord(*material, writer);
  writeInt(wireCount(model.instances.size()), writer);
  for (const auto& instance : model.instances) writeInstanceRecord(*instance, writer);
  writeInt(wireCount(model.meshes.size()), writer);
  for (const auto& [name, mesh] : model.meshes) writeMeshRecord(*mesh, writer);
}

ByteWriter ZelkSync::toFile(std::FILE* file) {
  return [file](const void* data, std::size_t length) {
    if (length != 0) std::fwrite(data, 1, length, file);
  };
}

ByteWriter ZelkSync::toShareMem(uint8_t*& cursor, const uint8_t* end) {
  return [&cursor, end](const void* data, std::size_t length) {
    if (length > static_cast<std::size_t>(end - cursor)) {
      throw std::length_error("transfer block too small");
    }
    if (length != 0) std::memcpy(cursor, data, length);
    cursor += length;
  };
}

ByteWriter ZelkSync::toSocket() {
  return [](const void* data, std::size_t length) {
    RenderSocket::instance().sendBytes(data, length);
  };
}

ExportData ZelkSync::savedModel() const {
  ExportData model = *exportData_;
  model.removeInstances(deletedInstances_);
  return model;
}

int ZelkSync::writeSceneFile(const std::u16string& path, const ExportData& model) const {
  const std::optional<std::filesystem::path> native = platform::nativePath(path);
  if (!native) return 0;
  // O_NONBLOCK: a fifo without a reader fails here instead of blocking the host. Writing
  // blocks again, so a fifo that has a reader gets the whole document.
  const int fd = ::open(native->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return 0;
  const int flags = ::fcntl(fd, F_GETFL);
  std::FILE* file = flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0 ? nullptr : ::fdopen(fd, "wb");
  if (!file) {
    ::close(fd);
    return 0;
  }
  std::string failure;
  try {
    writeExportData(model, toFile(file));
    if (std::ferror(file)) failure = std::strerror(errno);
  } catch (const std::exception& error) {
    failure = error.what();
  }
  if (std::fclose(file) != 0 && failure.empty()) failure = std::strerror(errno);
  if (failure.empty()) return 1;
  // Only a regular file is ours to remove: a path may name a device or a pipe.
  std::error_code ignored;
  if (std::filesystem::is_regular_file(*native, ignored)) {
    std::filesystem::remove(*native, ignored);
  }
  platform::diagLine(platform::DiagStream::Err, "write scene file fail! " + failure);
  return 0;
}

int ZelkSync::saveRawToFile(const std::u16string& path) {
  if (!exportData_) return 0;
  if (deletedInstances_.empty()) return writeSceneFile(path, *exportData_);
  return writeSceneFile(path, savedModel());
}

int ZelkSync::saveProcessedToFile(const std::u16string& path) {
  if (!exportData_) return 0;
  ExportData copy = savedModel();
  mergeByMaterial(copy);
  return writeSceneFile(path, copy);
}
