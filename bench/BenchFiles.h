#pragma once
// What a benchmark makes on disk or in /dev/shm goes when its owner does, however the benchmark
// ends: a run that skips itself with an error cleans up as a finished one does. Folders of
// their own come from zelktest::ScratchFolder (tests/fixtures/ScratchFolder.h).
#include <filesystem>
#include <system_error>
#include <utility>

namespace zelkbench {

// Removes `path` (a file, or a folder with everything in it) when it goes out of scope. An
// empty path removes nothing.
class RemoveOnExit {
public:
  explicit RemoveOnExit(std::filesystem::path path) : path_(std::move(path)) {}
  ~RemoveOnExit() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  RemoveOnExit(const RemoveOnExit&) = delete;
  RemoveOnExit& operator=(const RemoveOnExit&) = delete;

  const std::filesystem::path& path() const { return path_; }

private:
  std::filesystem::path path_;
};

// The size of `path` in MB, 0 when it cannot be read (a run that failed before writing it).
inline double megabytes(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? 0.0 : static_cast<double>(size) / 1e6;
}

}  // namespace zelkbench
