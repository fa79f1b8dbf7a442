/*
 * Locates the renderer's installation from the folder of the registry's DisplayIcon path, checks
 * that it holds the expected executables, reads the installed version from its config.ini and
 * starts its launcher. The folder lives in zelkLinkState().installDir. setInstallDir and
 * startRenderer store the registry's folder there. readInstalledVersion falls back to that folder
 * without storing it. Registry, launcher and process-list access all go through rendererSystem().
 */
#include "bridge/renderer/RendererDiscovery.h"

#include "bridge/base/FileOps.h"
#include "bridge/renderer/Processes.h"
#include "bridge/renderer/RendererSystem.h"
#include "platform/TextCodec.h"
#include "bridge/link/ZelkLinkState.h"
#include "platform/Diagnostics.h"
#include "platform/IniFile.h"
#include "platform/NativePath.h"

namespace {

// Installation files, relative to the installation folder; the first is the launcher.
constexpr const char16_t* kInstallationFiles[] = {
    u"/zelk_launcher.exe",
    u"/zelk_view.exe",
    u"/zelk_halvo/Binaries/Win64/zelk_halvo.exe",
};
constexpr std::u16string_view kVersionFile = u"/config.ini";
constexpr std::string_view kVersionSection = "Version";
constexpr std::string_view kVersionKey = "InstallerVersion";
constexpr std::u16string_view kPluginFileArgument = u"-pluginFile=";

// The value "\"C:/z/a.exe\"" loses both quotes. A lone '"' or a text quoted on one side only is
// returned unchanged, because both ends must be quotes and the size must be at least two.
std::string withoutSurroundingQuotes(std::string text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    return text.substr(1, text.size() - 2);
  return text;
}

}  // namespace

std::u16string readDisplayIconFolder(platform::RegistryRoot root) {
  const auto value = rendererSystem().registry->readString(root, kUninstallKey, kDisplayIconValue);
  if (!value) return {};
  // Going through c_str() cuts the text at its first zero byte before conversion.
  const std::u16string icon =
      platform::utf8ToUtf16(std::string_view(withoutSurroundingQuotes(*value).c_str()));
  // Only '/' counts as a separator. A value written with backslashes alone has none, so the whole
  // text is returned as the folder.
  const auto separator = icon.rfind(u'/');
  return separator == std::u16string::npos ? icon : icon.substr(0, separator);
}

std::u16string findInstallDir() {
  std::u16string folder = readDisplayIconFolder(platform::RegistryRoot::CurrentUser);
  // The machine's value is read only when the current user's gives no folder.
  if (folder.empty()) folder = readDisplayIconFolder(platform::RegistryRoot::LocalMachine);
  return folder;
}

bool isValidInstallDir(const std::u16string& folder) {
  // An empty folder would put the files at the filesystem root.
  if (folder.empty()) return false;
  for (const char16_t* file : kInstallationFiles) {
    if (!fileExists(folder + file)) return false;
  }
  return true;
}

bool setInstallDir(const std::u16string& folder) {
  std::u16string& installDir = zelkLinkState().installDir;
  // A folder that fails the check, "" included, is replaced by the registry's, even when
  // installDir held a valid folder before.
  installDir = isValidInstallDir(folder) ? folder : findInstallDir();
  return !installDir.empty();
}

std::u16string launcherPath() {
  const std::u16string& installDir = zelkLinkState().installDir;
  // The launcher entry already starts with '/', so it is appended directly.
  return installDir.empty() ? std::u16string() : installDir + kInstallationFiles[0];
}

std::u16string readInstalledVersion() {
  std::u16string folder = zelkLinkState().installDir;
  // The registry's folder serves this read only and is not stored in installDir.
  if (folder.empty()) folder = findInstallDir();
  if (folder.empty()) return {};
  const auto file = platform::nativePath(folder + std::u16string(kVersionFile));
  if (!file) return {};
  const auto version = platform::readIniValue(file->string(), kVersionSection, kVersionKey);
  return version ? platform::utf8ToUtf16(std::string_view(version->c_str())) : std::u16string();
}

bool isRendererVersionSupported() {
  const std::u16string version = readInstalledVersion();
  platform::diagLine(platform::DiagStream::Out, platform::utf16ToUtf8(version));
  // This is a text comparison. An empty version never passes. u"1.7.2" passes, while u"1.10.0"
  // fails because '1' < '7'.
  return version > kMinLauncherVersion;
}

StartRendererResult startRenderer() {
  ZelkLinkState& state = zelkLinkState();
  if (state.installDir.empty()) state.installDir = findInstallDir();
  if (state.installDir.empty()) return StartRendererResult::NoInstallation;
  if (!isRendererVersionSupported()) return StartRendererResult::UnsupportedVersion;
  platform::diagLine(platform::DiagStream::Out, "StartZelkRender");
  platform::diagLine(platform::DiagStream::Out, "");  // the line the launch has always ended with
  // When linkFilePath is empty, the argument is just "-pluginFile=".
  const std::u16string parameters = std::u16string(kPluginFileArgument) + state.linkFilePath;
  return shellOpen(*rendererSystem().launcher, launcherPath(), parameters, state.installDir)
             ? StartRendererResult::Started
             : StartRendererResult::LaunchFailed;
}

bool isRendererUpdating() {
  const platform::IProcessList& processes = *rendererSystem().processes;
  // The updater alone means an update. When the launcher also runs, this is not reported as
  // updating.
  return processes.isRunning(kUpdaterProcess) && !processes.isRunning(kLauncherProcess);
}
