#pragma once
// Finding the renderer's installation, reading its version and starting it through its
// launcher. Works on zelkLinkState().installDir and .linkFilePath and on rendererSystem().
#include <string>
#include <string_view>

#include "platform/Registry.h"

// The renderer's uninstall key and the value naming its main executable.
inline constexpr std::string_view kUninstallKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zelk Render";
inline constexpr std::string_view kDisplayIconValue = "DisplayIcon";
// The installed version must be greater than this, compared as text, before the launcher starts.
inline constexpr std::u16string_view kMinLauncherVersion = u"1.7.1";
// Running without the launcher, this program means the renderer is being updated.
inline constexpr std::string_view kUpdaterProcess = "yorp.exe";
inline constexpr std::string_view kLauncherProcess = "zelk_launcher.exe";

// The folder of the "DisplayIcon" value under the uninstall key of `root`: one pair of
// surrounding double quotes dropped, then the text before its last '/' (the whole text when it
// has none). Empty when the value cannot be read.
[[nodiscard]] std::u16string readDisplayIconFolder(platform::RegistryRoot root);

// The installation folder the registry names: the current user's, else the machine's, else "".
[[nodiscard]] std::u16string findInstallDir();

// True when `folder` holds the launcher, the viewer and the engine executable (checked in that
// order) as readable regular files. An empty folder is never an installation.
bool isValidInstallDir(const std::u16string& folder);

// installDir = `folder` when it is an installation, else the registry's folder (which replaces
// any folder set before, and may be empty). True when installDir is not empty afterwards.
// Not [[nodiscard]]: false is a normal outcome (no installation); callers go by installDir.
bool setInstallDir(const std::u16string& folder);

// installDir + "/zelk_launcher.exe"; "" while installDir is empty.
std::u16string launcherPath();

// The "InstallerVersion" of section "Version" in config.ini of the folder in use (installDir,
// else the registry's folder); "" when there is no folder, file, section or entry.
[[nodiscard]] std::u16string readInstalledVersion();

// Prints the installed version on standard output and tells whether it is greater than
// kMinLauncherVersion as plain UTF-16 text (so 1.7.10 passes and 1.10.0 does not).
bool isRendererVersionSupported();

enum class StartRendererResult {
  Started = 0,
  NoInstallation = 1,
  UnsupportedVersion = 2,
  LaunchFailed = 3,
};

// Starts the launcher (taking the registry's folder when installDir is empty) in the
// installation folder with the one argument "-pluginFile=" + linkFilePath, whatever
// characters the path holds; no shell is involved. Prints "StartZelkRender" before launching.
[[nodiscard]] StartRendererResult startRenderer();

// True when the updater runs and the launcher does not (a fresh look at the process list).
bool isRendererUpdating();
