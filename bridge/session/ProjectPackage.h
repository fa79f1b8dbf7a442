#pragma once
// The zipped project package the renderer imports: a folder holding the scene file (or a
// scene file the host made elsewhere), the material collection, the info file and the
// textures of the template materials, packed into one zip file.
#include <string>

class ZelkSync;

// Name of the package's working folder (plus a random suffix), made beside the file the
// package replaces or makes (links followed), or in the system's temporary folder (TMPDIR,
// else /tmp) when the target is a fifo or device.
inline constexpr char kPackageTempPrefix[] = "__zelk_export_temp_";

// Builds the package `target` of the engine's scene: "textures/" (the textures of the template
// materials, see ZelkSync::copyMaterialTextures), "1.zelkmesh" (the processed scene file when
// `processed`, else the raw one), "zelkmaterial.xml" and "info.json". The files are made in
// a fresh working folder (see kPackageTempPrefix; the current folder for a bare name), which is
// removed on every path, interrupts included, so nothing from an earlier package ever enters
// this one. The zip reaches `target` as every file the host names does
// (platform::writeFileSafely): renamed over a regular file or made new (links followed, the
// replaced file's owner and bits kept), written in place into a fifo or device; a link, fifo
// or device is never replaced.
// True when the whole zip was written. On failure prints one line on standard error, the
// failed step's text ("create texture dir fail!", "copy texture fail!", "write <file name>
// fail!" or "compress file fail!"), `target` and the cause, returns false and leaves a
// regular file at `target` as it was.
[[nodiscard]] bool saveToZelka(ZelkSync& engine, const std::u16string& target, bool processed);

// As saveToZelka, but the package holds a copy of the regular file `extFile` as "1." + the
// text after the last '.' of its file name (the whole name when it has none) instead of the
// scene file, and no info file. A scene file that cannot be copied prints "copy file fail!"
// with the cause, which names `extFile`.
[[nodiscard]] bool saveExtToZelka(ZelkSync& engine, const std::u16string& extFile,
                                  const std::u16string& target);
