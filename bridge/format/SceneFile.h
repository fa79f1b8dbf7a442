#pragma once
// The scene file (".zelkmesh"): the scene model as one binary document. The live send hands
// the renderer the same records, but split between the connection and the transfer block,
// each count after its section, used meshes only and without their extra bytes
// (live/LiveSend.h): for a scene whose meshes are all used and carry none, what the renderer
// rebuilds equals this file.
//   int32 header, string info JSON,
//   int32 material count, material records; int32 instance count, instance records;
//   int32 mesh count, mesh records (all meshes, used or not)
// Records and primitives as in WirePrimitives.h.
#include <cstdint>
#include <string>

#include "bridge/base/ZelkEnums.h"
#include "bridge/format/ByteWriter.h"
#include "bridge/scene/ExportData.h"
#include "platform/FileWrite.h"

// Sum over the instances of (index count of the instance's mesh) / 3, rounded down.
uint64_t triangleCount(const ExportData& model);

// The info JSON as UTF-16: one compact object with the keys "dccPluginInfo" (`pluginInfo`),
// "materialVersion" (`version` + 1), "textureFolder" and "triangleCount", in that order.
std::u16string sceneInfoJson(const ExportData& model, const std::u16string& pluginInfo,
                             MaterialVersion version, uint64_t triangles);

// Writes `model` as a scene document with `infoJson`. Throws std::length_error for an array
// too long for the wire's int32 counts; what was written by then stays written.
void writeSceneDocument(const ExportData& model, const std::u16string& infoJson,
                        const ByteWriter& writer);

// Writes the scene document as the whole file `path` (see platform::writeFileSafely: a failed
// write keeps the file that was there; a new file gets the bits `newFile` says). "" when
// complete, else the cause.
[[nodiscard]] std::string saveSceneFile(const std::u16string& path, const ExportData& model,
                                        const std::u16string& infoJson,
                                        platform::NewFile newFile = platform::NewFile::AsCreated);
