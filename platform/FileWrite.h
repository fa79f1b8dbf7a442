#pragma once
// Writing files whole: the one place that decides how a file the plug-in saves reaches disk.
// A save either leaves the complete new file or, on any failure, what was there before.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// How long a write in place waits for a reader that takes nothing: 60 s (tests shorten it).
std::chrono::milliseconds& stalledReaderLimit();

// Writes all of `data` to `fd`, retrying short writes and EINTR. A descriptor that takes
// nothing now (a non-blocking fifo whose reader is behind) is waited for in pauses that ask the
// stop check (StopCheck.h: WaitInterrupted ends the wait), until its reader has taken nothing
// for stalledReaderLimit(). False at the first failed write (errno tells why; ETIMEDOUT for a
// reader that stopped).
[[nodiscard]] bool writeAll(int fd, std::string_view data);

// Writes everything the descriptor `in` holds from its offset on to `out`, as writeAll does;
// "" when all of it was written, else the cause.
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

// The bits a file that a save makes new gets (a file it replaces keeps its own).
enum class NewFile {
  AsCreated,  // the caller's file: what a plain create gives under the process's umask
  OwnerOnly,  // a working file of the product's own: 0600 whatever the umask, so that the
              // product can always read it back and remove it, and nobody else sees it
};

// Fills an open descriptor; returns "" when all of the content was written, else the cause.
// May throw: the exception's text becomes the cause.
using FileContent = std::function<std::string(int fd)>;

// Writes the whole file `target` with `content`; "" when it is complete, else the cause in a
// few words (the system's text for the failing call: "No such file or directory", ...).
// - Links are followed through any chain (a relative one from its own folder, up to the
//   system's limit of 40) to the file they finally name; a link is never replaced.
// - A regular file, or a file that does not exist yet (where the last link points, as an open
//   would make it), is written to a temporary file in its folder, which replaces or becomes it
//   only when complete. A new file gets the bits `newFile` says. A replaced file's permission bits are kept, and its owner and group
//   where the system allows (as root always); its setuid and setgid bits only when both were
//   kept. Any failure removes the temporary file and leaves `target` as it was. (A rename
//   replaces one name: other hard links to the file keep its old content.)
// - A fifo, device or socket is written in place, never replaced. The open does not block (a
//   fifo nobody reads fails at once); the writes wait for a slow reader, which gets
//   everything, but end when the reader has taken nothing for stalledReaderLimit() ("the
//   reader took nothing for 60 s"), and on an interrupt (WaitInterrupted is thrown).
// - A folder, an unusable path, a link loop or a name too long fails before anything is
//   written; so does a link into a folder that does not exist.
[[nodiscard]] std::string writeFileSafely(const std::filesystem::path& target,
                                          const FileContent& content,
                                          NewFile newFile = NewFile::AsCreated);

// writeFileSafely with `bytes` as the content.
[[nodiscard]] std::string writeFileSafely(const std::filesystem::path& target,
                                          std::string_view bytes,
                                          NewFile newFile = NewFile::AsCreated);

// For writers that want a path rather than a descriptor (an archive library, which seeks):
// `write(temp)` fills `temp`, a new empty file under a short name of our own, and returns ""
// or the cause. The complete file then reaches `target` as writeFileSafely's content would:
// renamed over a regular file or as a new one (links followed, owner and bits kept), or its
// bytes written into a fifo or device in place. `temp` is made in workingFolderOf(target) and
// is removed on every path but a rename; any failure leaves a regular `target` as it was.
// Result as writeFileSafely.
[[nodiscard]] std::string replaceFileThrough(
    const std::filesystem::path& target,
    const std::function<std::string(const std::filesystem::path& temp)>& write);

// The folder where a save of `target` keeps its working files: the folder of the file it
// finally names (links followed, as writeFileSafely follows them), or the system's temporary
// folder (TMPDIR, else /tmp) when that is a fifo, device or socket. For a target nothing can be
// written to, the folder `target` names, so that the save reports the target's own cause.
std::filesystem::path workingFolderOf(const std::filesystem::path& target);

// The system's folder for temporary files: TMPDIR, else /tmp.
std::filesystem::path systemTemporaryFolder();

}  // namespace platform
