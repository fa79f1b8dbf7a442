#pragma once
// The text files of a project package: the material collection ("zelkmaterial.xml") and the
// package info ("info.json").
#include <string>

#include "bridge/base/ZelkEnums.h"
#include "bridge/scene/ExportData.h"
#include "platform/FileWrite.h"

// Every material's XML section in table order; with MAT_V2 wrapped in the lines
// "<ZelkMaterials_2>\n" and "</ZelkMaterials_2>\n".
std::u16string materialsXml(const ExportData& model, MaterialVersion version);

// Writes `xml` as UTF-8 (no byte-order mark) with every "\n" stored as "\r\n", the line ends
// the renderer reads, as the whole file `path` (see platform::writeFileSafely; a new file gets
// the bits `newFile` says). "" when complete, else the cause.
[[nodiscard]] std::string saveMaterialFile(
    const std::u16string& path, const std::u16string& xml,
    platform::NewFile newFile = platform::NewFile::AsCreated);

// The package info: one compact object, keys in byte order: "instanceIdArray" (each
// instance's path + "/" + its material's name, in list order; absent when there is no
// instance) and "productID" (a new GUID, 32 upper-case hexadecimal digits). Empty when no
// GUID could be made.
std::string packageInfoJson(const ExportData* model);

// Writes `json` as the whole file `path`, a working file of the package (owner-only when new);
// "" when complete, else the cause.
[[nodiscard]] std::string savePackageInfoFile(const std::u16string& path, const std::string& json);
