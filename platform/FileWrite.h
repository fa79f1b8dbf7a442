#pragma once
// Writing files whole: the one place that decides how a file the plug-in saves reaches disk.
// A save either leaves the complete new file or, on any failure, what was there before.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Writes all of `data` to the blocking descriptor `fd`, retrying short writes and EINTR.
// False at the first failed write (errno tells why).
[[nodiscard]] bool writeAll(int fd, std::string_view data);

// Writes everything the descriptor `in` holds from its offset on to the blocking descriptor
// `out`; "" when all of it was written, else the cause.
[[nodiscard]] std::string copyAll(int in, int out);

// Buffers small writes to a descriptor; remembers the first failure and writes nothing after
// it. The owner closes the descriptor.
class FdWriter {
public:
  explicit FdWriter(int fd) : fd_(fd) { buffer_.reserve(kBufferSize); }
  FdWriter(const FdWriter&) = delete;
  FdWriter& operator=(const FdWriter&) = delete;

  void write(const void* data, std::size_t size);
  // Writes what is buffered. "" when everything so far reached the descriptor, else the cause.
  [[nodiscard]] std::string flush();

private:
  static constexpr std::size_t kBufferSize = std::size_t{1} << 20;
  int fd_;
  std::string buffer_;
  int error_ = 0;
};

// Fills an open descriptor; returns "" when all of the content was written, else the cause.
// May throw: the exception's text becomes the cause.
using FileContent = std::function<std::string(int fd)>;

// Writes the whole file `target` with `content`; "" when it is complete, else the cause in a
// few words (the system's text for the failing call: "No such file or directory", ...).
// - A regular file (or a new one) is written to a temporary file in the same folder, which
//   replaces `target` only when complete (keeping an existing file's permission bits); any
//   failure removes the temporary file and leaves `target` as it was. A link is followed: the
//   file it names is replaced, never the link.
// - A fifo, device or socket is written in place, never replaced. The open does not block (a
//   fifo nobody reads fails at once); the writes do, so a slow reader still gets everything.
// - A folder, an unusable path or a name too long fails before anything is written.
[[nodiscard]] std::string writeFileSafely(const std::filesystem::path& target,
                                          const FileContent& content);

// writeFileSafely with `bytes` as the content.
[[nodiscard]] std::string writeFileSafely(const std::filesystem::path& target,
                                          std::string_view bytes);

// For writers that want a path rather than a descriptor (an archive library, which seeks):
// `write(temp)` fills `temp`, a new empty file under a short name of our own, and returns ""
// or the cause. The complete file then reaches `target` as writeFileSafely's content would:
// renamed over a regular file (links followed, permission bits kept), or its bytes written
// into a fifo or device in place. `temp` is made in the folder of the file it replaces (of
// `target` itself for a fifo or device) and is removed on every path but a rename; any
// failure leaves a regular `target` as it was. Result as writeFileSafely.
[[nodiscard]] std::string replaceFileThrough(
    const std::filesystem::path& target,
    const std::function<std::string(const std::filesystem::path& temp)>& write);

}  // namespace platform
