#pragma once
// Copying one regular file's bytes; the layer a Windows CopyFileW backend would replace.
#include <filesystem>
#include <string>

#include "platform/FileWrite.h"

namespace platform {

// Copies the content of the regular file `source` to `target` (created, or truncated and
// overwritten). "" only when every byte was written, else the cause.
// - A source that is missing, unreadable or not a regular file (folder, fifo, device) fails
//   and `target` is left untouched.
// - When `target` is the same file as `source` (also through a link), nothing is written and
//   the result is "": the content stays intact.
// - Anything but a regular file as `target` (a folder, fifo or device) fails, writing nothing.
// - The copy replaces `target` only when complete (see writeFileSafely): a failed write (disk
//   full, I/O error) fails and leaves `target` as it was. A new `target` gets the bits
//   `newFile` says.
[[nodiscard]] std::string copyRegularFile(const std::filesystem::path& source,
                                          const std::filesystem::path& target,
                                          NewFile newFile = NewFile::AsCreated);

}  // namespace platform
