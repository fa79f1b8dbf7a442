#pragma once
// The zipped project package the renderer imports: a folder holding the scene file (or a
// scene file the host made elsewhere), the material collection, the info file and the
// textures of the template materials, packed into one zip file.
#include <string>

class ZelkSync;

// Name of the package's working folder (plus a random suffix), made in the target's folder.
inline constexpr char kPackageTempPrefix[] = "__zelk_export_temp_";

// Builds the package `target` of the engine's scene: "textures/" (the textures of the template
// materials, see ZelkSync::copyMaterialTextures), "1.zelkmesh" (saveProcessedToFile when
// `processed`, else saveRawToFile), "zelkmaterial.xml" and "info.json". The files are made in
// a fresh working folder beside the target (the current folder for a bare name), which is
// removed on every path, so nothing from an earlier package ever enters this one.
// True when the zip was written. On failure prints one line on standard error ("create
// texture dir fail!", "copy texture fail!", "write <file name> fail!" or "compress file
// fail!"), returns false and leaves whatever was at `target` as it was.
bool saveToZelka(ZelkSync& engine, const std::u16string& target, bool processed);

// As saveToZelka, but the package holds a copy of the regular file `extFile` as "1." + the
// text after the last '.' of its file name (the whole name when it has none) instead of the
// scene file, and no info file. A missing or unreadable scene file prints "copy file fail!".
bool saveExtToZelka(ZelkSync& engine, const std::u16string& extFile, const std::u16string& target);
