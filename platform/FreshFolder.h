#pragma once
// Private working folders: the layer a Windows backend (GetTempFileName + CreateDirectory)
// would replace.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Creates a new, empty folder inside the existing folder `parent`, named `prefix` followed by
// six random characters, open to this user alone (0700, whatever the umask, so that its owner
// can always fill, read and remove it). The name is chosen and created in one step, so it
// never reuses a folder that is already there (stale, another writer's, or a link planted in a
// shared folder). Nothing when it cannot be created, with errno telling why.
[[nodiscard]] std::optional<std::filesystem::path> createFreshFolder(
    const std::filesystem::path& parent, std::string_view prefix);

// Creates the folder `path` inside a folder of createFreshFolder's, open to this user alone
// (0700, whatever the umask). "" or the cause; an existing folder or file there fails.
[[nodiscard]] std::string createOwnerOnlyFolder(const std::filesystem::path& path);

}  // namespace platform
