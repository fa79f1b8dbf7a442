#include "bridge/format/ZipFolder.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "bridge/format/ParallelDeflate.h"
#include "platform/FileRead.h"
#include "platform/FileWrite.h"
#include "platform/NativePath.h"
#include "platform/TextCodec.h"

namespace fs = std::filesystem;

namespace {

struct Entry {
  std::string name;  // relative, '/' separated, folders end with '/'
  fs::path source;   // empty for folders
  time_t modified;   // folders only: files take theirs from the file when it is read
};

// Collects the entries below `root`; "" or why the folder cannot be walked completely.
[[nodiscard]] std::string collectEntries(const fs::path& root, std::vector<Entry>& entries) {
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
  if (ec) return ec.message();
  for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return ec.message();
    const fs::path& path = it->path();
    // Flagged UTF-8, so bytes that are not UTF-8 are replaced rather than stored as they are.
    const std::string name = platform::utf16ToUtf8(
        platform::fromNativePath(path.lexically_relative(root).generic_string()));
    const fs::file_status linkStatus = it->symlink_status(ec);
    if (ec) return ec.message();
    if (fs::is_directory(linkStatus)) {
      struct stat info {};
      entries.push_back({name + "/", {}, ::stat(path.c_str(), &info) == 0 ? info.st_mtime : 0});
    } else if (fs::is_regular_file(it->status(ec))) {
      entries.push_back({name, path, 0});
    }
    // Anything else (a fifo would block the reader, a dangling link has nothing) is left out.
  }
  if (ec) return ec.message();
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return {};
}

// libzip writes nothing for an archive without entries; an empty folder still gets a valid,
// empty archive: just the end-of-central-directory record.
constexpr char kEmptyZip[22] = {'P', 'K', 5, 6};

// A file handed to the archive already deflated: read and compressed on all cores when the
// archive first asks for it, held only until the archive has copied it. libzip stores data
// that a source reports as deflated as it is, so its own single-threaded compressor stays idle.
class DeflatedFileSource {
public:
  explicit DeflatedFileSource(fs::path path) : path_(std::move(path)) { zip_error_init(&error_); }
  ~DeflatedFileSource() { zip_error_fini(&error_); }

  static zip_int64_t callback(void* state, void* data, zip_uint64_t length,
                              zip_source_cmd_t command) {
    return static_cast<DeflatedFileSource*>(state)->handle(data, length, command);
  }

private:
  zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
    switch (command) {
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              ZIP_SOURCE_GET_FILE_ATTRIBUTES, -1);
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
        attributes->valid |= ZIP_FILE_ATTRIBUTES_GENERAL_PURPOSE_BIT_FLAGS |
                             ZIP_FILE_ATTRIBUTES_HOST_SYSTEM |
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
      case ZIP_SOURCE_CLOSE: std::vector<unsigned char>().swap(deflated_); return 0;
      case ZIP_SOURCE_ERROR: return zip_error_to_data(&error_, data, length);
      case ZIP_SOURCE_FREE: delete this; return 0;
      default: zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
  }

  // Reads and deflates the file once for its figures, and again when its bytes are wanted
  // after they were let go.
  bool prepare(bool needBytes) {
    if (prepared_ && (!needBytes || !deflated_.empty())) return true;
    try {
      // Only a regular file: a fifo put there since the folder was walked would block.
      const auto content =
          platform::readRegularFile(path_, std::numeric_limits<std::size_t>::max(), &modified_);
      if (!content) {
        zip_error_set(&error_, ZIP_ER_READ, errno);
        return false;
      }
      DeflatedBytes deflated = deflateParallel(
          {reinterpret_cast<const unsigned char*>(content->data()), content->size()});
      if (prepared_ && (deflated.crc != crc_ || content->size() != size_)) {
        zip_error_set(&error_, ZIP_ER_CHANGED, 0);  // changed between two reads
        return false;
      }
      size_ = content->size();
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

// libzip's text for the error code `code` of zip_open.
std::string openErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// Writes the archive of `entries` to `path` (an existing, empty file); "" or libzip's text for
// the failure. libzip builds it in a temporary file beside `path` and renames it into place in
// zip_close.
[[nodiscard]] std::string writeArchive(const std::vector<Entry>& entries, const fs::path& path) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) return openErrorText(error);
  bool ok = true;
  for (const Entry& entry : entries) {
    if (entry.source.empty()) {
      // Stamped with the folder's own time rather than the clock, so archives are repeatable.
      const zip_int64_t index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
      ok = index >= 0 &&
           zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), entry.modified, 0) == 0;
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
  if (ok && zip_close(archive) == 0) return {};
  std::string failure = zip_strerror(archive);
  zip_discard(archive);  // leaves the target untouched; after a failed close it is still open
  return failure;
}

}  // namespace

bool zipFolder(const std::u16string& folder, const std::u16string& zipPath, std::string* cause) {
  const std::string failure = [&]() -> std::string {
    const auto nativeFolder = platform::nativePath(folder);
    const auto nativeZip = platform::nativePath(zipPath);
    if (!nativeFolder || !nativeZip) return "not a usable path";
    std::error_code ec;
    if (!fs::is_directory(*nativeFolder, ec)) return "not a folder";
    if (fs::is_directory(*nativeZip, ec)) return std::strerror(EISDIR);
    std::vector<Entry> entries;
    if (std::string walked = collectEntries(*nativeFolder, entries); !walked.empty()) return walked;
    if (entries.empty())
      return platform::writeFileSafely(*nativeZip, std::string_view(kEmptyZip, sizeof kEmptyZip));
    // libzip's own temporary file is the archive's name plus seven characters, too long for a
    // target name near the file-name limit: it writes to a short temporary name instead.
    return platform::replaceFileThrough(
        *nativeZip, [&](const fs::path& temp) { return writeArchive(entries, temp); });
  }();
  if (!failure.empty() && cause != nullptr) *cause = failure;
  return failure.empty();
}
