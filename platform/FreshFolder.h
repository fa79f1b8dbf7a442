#pragma once
// Private working folders: the layer a Windows backend (GetTempFileName + CreateDirectory)
// would replace.
#include <filesystem>
#include <optional>
#include <string_view>

namespace platform {

// Creates a new, empty folder inside the existing folder `parent`, named `prefix` followed by
// six random characters, readable only by this user. The name is chosen and created in one
// step, so it never reuses a folder that is already there (stale, another writer's, or a link
// planted in a shared folder). Nothing when it cannot be created, with errno telling why.
std::optional<std::filesystem::path> createFreshFolder(const std::filesystem::path& parent,
                                                       std::string_view prefix);

}  // namespace platform
