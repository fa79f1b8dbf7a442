#pragma once
// Packing a folder into a zip archive.
#include <string>

// Writes the zip archive `zipPath` holding everything below `folder`: entry names relative to
// `folder` (the folder itself is not an entry), '/' separated and flagged UTF-8, one entry per
// sub-folder ("textures/") and per regular file, in byte order of their names; files deflated
// at level 9 on all cores (see ParallelDeflate.h), no encryption; each file is held in memory,
// deflated, only while it is being written. Links to files are stored as the files they name; links to
// folders are not followed; fifos, sockets and devices are left out.
// An existing file at `zipPath` is replaced only when the new archive is complete: on failure
// (folder missing, a file unreadable, `zipPath` not writable) the result is false and whatever
// was at `zipPath` stays as it was.
bool zipFolder(const std::u16string& folder, const std::u16string& zipPath);
