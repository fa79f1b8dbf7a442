#pragma once
// Packing a folder into a zip archive.
#include <string>

// Writes the zip archive `zipPath` holding everything below `folder`: entry names relative to
// `folder` (the folder itself is not an entry), '/' separated and flagged UTF-8, one entry per
// sub-folder ("textures/") and per regular file, in byte order of their names; files deflated
// at level 9 on all cores (see ParallelDeflate.h), no encryption; each file is held in memory,
// deflated, only while it is being written. Links to files are stored as the files they name; links to
// folders are not followed; fifos, sockets and devices are left out.
// The complete archive reaches `zipPath` as every file the host names does (see
// platform::replaceFileThrough): renamed over a regular file (a link followed, its permission
// bits kept) or written into a fifo or device in place. On failure (folder missing, a file unreadable, `zipPath` not writable) the result
// is false, `cause` (when given) says why, and a regular file at `zipPath` stays as it was.
[[nodiscard]] bool zipFolder(const std::u16string& folder, const std::u16string& zipPath,
                             std::string* cause = nullptr);
