#pragma once
// Per-user folders the plug-in shares with the renderer and its launcher.
#include <string>
#include <string_view>

namespace platform {

// The current user's local application-data folder as a native (UTF-8) path, read from the
// environment on every call: $XDG_DATA_HOME when it is an absolute path, else
// $HOME/.local/share when $HOME is absolute; no trailing '/'.
// Empty when neither is usable or the result is "/": callers must treat that as a failure
// and never fall back to the filesystem root.
std::string localAppDataFolder();

// localAppDataFolder() + "/" + `relative` (a relative path such as "zelk_launcher"); empty
// when there is no application-data folder.
std::string appDataSubfolder(std::string_view relative);

}  // namespace platform
