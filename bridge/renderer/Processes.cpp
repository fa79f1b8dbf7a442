#include "bridge/renderer/Processes.h"

#include <filesystem>
#include <optional>
#include <vector>

#include "platform/Launcher.h"
#include "platform/NativePath.h"
#include "platform/ProcessList.h"
#include "platform/TextCodec.h"

bool isProcessRunning(const std::string& exeName) {
  return platform::systemProcessList().isRunning(exeName);
}

bool shellOpen(const std::u16string& file, const std::u16string& parameters,
               const std::u16string& folder) {
  return shellOpen(platform::systemLauncher(), file, parameters, folder);
}

bool shellOpen(const platform::ILauncher& launcher, const std::u16string& file,
               const std::u16string& parameters, const std::u16string& folder) {
  // The file and folder reach the system byte for byte as the host named them; a path that
  // names no file starts nothing. The parameters are text for the program.
  const auto nativeFile = platform::nativePath(file);
  const auto nativeFolder = folder.empty() ? std::filesystem::path() : platform::nativePath(folder);
  if (!nativeFile || !nativeFolder) return false;
  std::vector<std::string> arguments;
  if (!parameters.empty()) arguments.push_back(platform::utf16ToUtf8(parameters));
  return launcher.launch(nativeFile->native(), arguments, nativeFolder->native());
}
