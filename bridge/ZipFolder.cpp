#include "bridge/ZipFolder.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/NativePath.h"
#include "platform/TextCodec.h"

namespace fs = std::filesystem;

namespace {

struct Entry {
  std::string name;  // relative, '/' separated, folders end with '/'
  fs::path source;   // empty for folders
  time_t modified;   // folders only: files take theirs from the file when it is read
};

// Collects the entries below `root`; false when the folder cannot be walked completely.
bool collectEntries(const fs::path& root, std::vector<Entry>& entries) {
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
  if (ec) return false;
  for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return false;
    const fs::path& path = it->path();
    // Flagged UTF-8, so bytes that are not UTF-8 are replaced rather than stored as they are.
    const std::string name =
        platform::utf16ToUtf8(platform::fromNativePath(path.lexically_relative(root).generic_string()));
    const fs::file_status linkStatus = it->symlink_status(ec);
    if (ec) return false;
    if (fs::is_directory(linkStatus)) {
      struct stat info {};
      entries.push_back({name + "/", {}, ::stat(path.c_str(), &info) == 0 ? info.st_mtime : 0});
    } else if (fs::is_regular_file(it->status(ec))) {
      entries.push_back({name, path, 0});
    }
    // Anything else (a fifo would block the reader, a dangling link has nothing) is left out.
  }
  if (ec) return false;
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return true;
}

// libzip writes nothing for an archive without entries; an empty folder still gets a valid,
// empty archive (just the end-of-central-directory record), published by rename.
bool writeEmptyArchive(const fs::path& zipPath) {
  static constexpr char kEmptyZip[22] = {'P', 'K', 5, 6};
  fs::path temp = zipPath;
  temp += ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out.write(kEmptyZip, sizeof kEmptyZip) || !out.flush()) {
      out.close();
      std::error_code ec;
      fs::remove(temp, ec);
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temp, zipPath, ec);
  if (ec) fs::remove(temp, ec);
  return !ec;
}

}  // namespace

bool zipFolder(const std::u16string& folder, const std::u16string& zipPath) {
  const auto nativeFolder = platform::nativePath(folder);
  const auto nativeZip = platform::nativePath(zipPath);
  std::error_code ec;
  if (!nativeFolder || !nativeZip || !fs::is_directory(*nativeFolder, ec) || fs::is_directory(*nativeZip, ec)) return false;
  const fs::path& root = *nativeFolder;
  const fs::path& target = *nativeZip;

  std::vector<Entry> entries;
  if (!collectEntries(root, entries)) return false;
  if (entries.empty()) return writeEmptyArchive(target);

  // ZIP_TRUNCATE starts a new archive; libzip builds it in a temporary file beside the target
  // and renames it over the target only in zip_close, so a failure keeps the old file.
  int error = 0;
  zip_t* archive = zip_open(target.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) return false;

  bool ok = true;
  for (const Entry& entry : entries) {
    if (entry.source.empty()) {
      // Stamped with the folder's own time rather than the clock, so archives are repeatable.
      const zip_int64_t index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
      ok = index >= 0 && zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), entry.modified, 0) == 0;
    } else {
      zip_source_t* source = zip_source_file(archive, entry.source.c_str(), 0, -1);
      if (source == nullptr) {
        ok = false;
        break;
      }
      const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
      if (index < 0) {
        zip_source_free(source);  // not taken over by the archive
        ok = false;
      } else {
        ok = zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9) == 0;
      }
    }
    if (!ok) break;
  }
  if (!ok) {
    zip_discard(archive);  // leaves the target untouched
    return false;
  }
  if (zip_close(archive) != 0) {
    zip_discard(archive);  // on a failed close the archive is still open and must be freed
    return false;
  }
  return true;
}
