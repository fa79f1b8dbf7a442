#pragma once
// Files and folders named by UTF-16 paths. Failures are results: nothing throws (except
// std::bad_alloc) and nothing prints. Where a result says only whether it failed, `cause`
// (when given) receives why.
#include <string>
#include <string_view>

#include "platform/FileWrite.h"

// True when `path` names a regular file that can be opened for reading (following links).
// Folders, fifos, devices, missing and unreadable files give false.
bool fileExists(const std::u16string& path);

// Creates the folder `path` and every missing folder above it. True when the whole tree is a
// folder afterwards (also when it already was); "" creates nothing and gives true. False when
// a part of the path is a file or a folder cannot be created.
[[nodiscard]] bool createFolderTree(const std::u16string& path, std::string* cause = nullptr);

// Copies the regular file `source` over `target` (created or truncated). True only when the
// whole content was written; a failed write removes the partial target. A source that is not
// a readable regular file fails without touching `target`; copying a file onto itself gives
// true and leaves it intact. A new `target` gets the bits `newFile` says.
[[nodiscard]] bool copyFile(const std::u16string& source, const std::u16string& target,
                            std::string* cause = nullptr,
                            platform::NewFile newFile = platform::NewFile::AsCreated);

// Copies `source` into the existing folder `folder` (with or without a trailing '/') under
// its own file name. False, copying nothing, when `source` does not exist as a file or
// `folder` is not an existing folder; otherwise the result of `copyFile`.
[[nodiscard]] bool copyFileIntoFolder(const std::u16string& source, const std::u16string& folder,
                                      std::string* cause = nullptr,
                                      platform::NewFile newFile = platform::NewFile::AsCreated);

// Removes the file or the whole folder tree `path`, taken literally (no wildcards; a link is
// removed, not followed). True when it existed and is gone; false, removing nothing, for a
// missing path, for "", for the filesystem root and for a path ending in "." or "..";
// false also when something could not be removed.
[[nodiscard]] bool deleteTree(const std::u16string& path);
