#include "bridge/format/ZipFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

#include "bridge/format/ParallelDeflate.h"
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

// Reads the whole regular file at `path` (following links) and its modification time; false
// for anything else (a fifo put there since the folder was walked would block the reader).
bool readRegularFile(const fs::path& path, std::vector<unsigned char>& content, time_t& modified) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (ok) {
    modified = info.st_mtime;
    content.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    for (;;) {
      if (done == content.size()) content.resize(done + 65536);  // the file grew since fstat
      const ssize_t n = ::read(fd, content.data() + done, content.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = n == 0;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    content.resize(done);
  }
  ::close(fd);
  return ok;
}

// A file handed to the archive already deflated: read and compressed on all cores when the
// archive first asks for it, held only until the archive has copied it. libzip stores data
// that a source reports as deflated as it is, so its own single-threaded compressor stays idle.
class DeflatedFileSource {
public:
  explicit DeflatedFileSource(fs::path path) : path_(std::move(path)) { zip_error_init(&error_); }
  ~DeflatedFileSource() { zip_error_fini(&error_); }

  static zip_int64_t callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    return static_cast<DeflatedFileSource*>(state)->handle(data, length, command);
  }

private:
  zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
    switch (command) {
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_GET_FILE_ATTRIBUTES, -1);
      case ZIP_SOURCE_STAT: {
        if (!prepare(false)) return -1;
        auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error_);
        if (stat == nullptr) return -1;
        zip_stat_init(stat);
        stat->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD |
                      ZIP_STAT_ENCRYPTION_METHOD | ZIP_STAT_MTIME;
        stat->size = size_;
        stat->comp_size = compressedSize_;
        stat->crc = crc_;
        stat->comp_method = ZIP_CM_DEFLATE;
        stat->encryption_method = ZIP_EM_NONE;
        stat->mtime = modified_;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_GET_FILE_ATTRIBUTES: {
        auto* attributes = ZIP_SOURCE_GET_ARGS(zip_file_attributes_t, data, length, &error_);
        if (attributes == nullptr) return -1;
        // Bits 1-2 of the flags tell readers the deflate level: "maximum compression".
        attributes->valid |= ZIP_FILE_ATTRIBUTES_GENERAL_PURPOSE_BIT_FLAGS | ZIP_FILE_ATTRIBUTES_HOST_SYSTEM |
                             ZIP_FILE_ATTRIBUTES_EXTERNAL_FILE_ATTRIBUTES;
        attributes->general_purpose_bit_flags = 0x0002;
        attributes->general_purpose_bit_mask = 0x0006;
        attributes->host_system = ZIP_OPSYS_UNIX;
        attributes->external_file_attributes = static_cast<zip_uint32_t>(S_IFREG | 0644) << 16;
        return sizeof(zip_file_attributes_t);
      }
      case ZIP_SOURCE_OPEN:
        if (!prepare(true)) return -1;
        offset_ = 0;
        return 0;
      case ZIP_SOURCE_READ: {
        const std::size_t n = std::min<std::size_t>(length, deflated_.size() - offset_);
        std::copy_n(deflated_.data() + offset_, n, static_cast<unsigned char*>(data));
        offset_ += n;
        return static_cast<zip_int64_t>(n);
      }
      case ZIP_SOURCE_CLOSE:
        std::vector<unsigned char>().swap(deflated_);
        return 0;
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&error_, data, length);
      case ZIP_SOURCE_FREE:
        delete this;
        return 0;
      default:
        zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }

  // Reads and deflates the file once for its figures, and again when its bytes are wanted
  // after they were let go.
  bool prepare(bool needBytes) {
    if (prepared_ && (!needBytes || !deflated_.empty())) return true;
    try {
      std::vector<unsigned char> content;
      if (!readRegularFile(path_, content, modified_)) {
        zip_error_set(&error_, ZIP_ER_READ, errno);
        return false;
      }
      DeflatedBytes deflated = deflateParallel(content);
      if (prepared_ && (deflated.crc != crc_ || content.size() != size_)) {
        zip_error_set(&error_, ZIP_ER_CHANGED, 0);  // changed between two reads
        return false;
      }
      size_ = content.size();
      crc_ = deflated.crc;
      compressedSize_ = deflated.data.size();
      deflated_ = std::move(deflated.data);
      prepared_ = true;
      return true;
    } catch (const std::exception&) {
      zip_error_set(&error_, ZIP_ER_MEMORY, 0);
      return false;
    }
  }

  fs::path path_;
  zip_error_t error_;
  bool prepared_ = false;
  zip_uint64_t size_ = 0, compressedSize_ = 0;
  zip_uint32_t crc_ = 0;
  time_t modified_ = 0;
  std::vector<unsigned char> deflated_;
  std::size_t offset_ = 0;
};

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
      auto* state = new DeflatedFileSource(entry.source);
      zip_source_t* source = zip_source_function(archive, DeflatedFileSource::callback, state);
      if (source == nullptr) {
        delete state;
        ok = false;
        break;
      }
      // The archive's default method keeps the source's deflate stream as it is.
      ok = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8) >= 0;
      if (!ok) zip_source_free(source);  // not taken over by the archive; frees the state too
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
