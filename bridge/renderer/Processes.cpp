#include "bridge/renderer/Processes.h"

#include <vector>

#include "platform/Launcher.h"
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
  std::vector<std::string> arguments;
  if (!parameters.empty()) arguments.push_back(platform::utf16ToUtf8(parameters));
  return launcher.launch(platform::utf16ToUtf8(file), arguments, platform::utf16ToUtf8(folder));
}
