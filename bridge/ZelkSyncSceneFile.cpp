// The scene file: the document writer, its info JSON, the writer factories and the saves.
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "bridge/IZelkMaterial.h"
#include "bridge/RenderSocket.h"
#include "bridge/WirePrimitives.h"
#include "bridge/ZelkLinkState.h"
#include "bridge/ZelkSync.h"

namespace {

// TODO(merge): switch to the shared text conversions once they are on main.
// UTF-8 of UTF-16 text; lone surrogates become U+FFFD so the JSON printer never sees bad text.
std::string utf8Of(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// TODO(merge): switch to the shared text conversions once they are on main.
// UTF-16 of well-formed UTF-8 (the JSON printer's output); a bad byte becomes U+FFFD.
std::u16string utf16Of(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    uint32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
    bool ok = extra >= 0 && i + extra < text.size();
    for (int k = 1; ok && k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      ok = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    if (!ok) {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    i += extra + 1;
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

// One diagnostic line on standard error.
void diagnostic(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace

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
  info["dccPluginInfo"] = utf8Of(dccPluginInfo());
  info["materialVersion"] = static_cast<uint64_t>(materialVersion) + 1;
  info["textureFolder"] = utf8Of(model.textureFolder);
  info["triangleCount"] = triangles;
  return utf16Of(info.dump());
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
  ExportData model = *exportData;
  model.removeInstances(deletedInstances);
  return model;
}

int ZelkSync::writeSceneFile(const std::u16string& path, const ExportData& model) const {
  // TODO(merge): open through the shared native-path conversion once it is on main.
  if (path.empty() || path.find(u'\0') != std::u16string::npos) return 0;
  const std::string nativePath = utf8Of(path);
  std::FILE* file = std::fopen(nativePath.c_str(), "wb");
  if (!file) return 0;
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
  if (std::filesystem::is_regular_file(nativePath, ignored)) std::filesystem::remove(nativePath, ignored);
  diagnostic("write scene file fail! " + failure);
  return 0;
}

int ZelkSync::saveRawToFile(const std::u16string& path) {
  if (!exportData) return 0;
  if (deletedInstances.empty()) return writeSceneFile(path, *exportData);
  return writeSceneFile(path, savedModel());
}
