#include "bridge/renderer/RendererLogDir.h"

#include "bridge/base/FileOps.h"
#include "bridge/base/Paths.h"

std::u16string rendererLogDirPath() {
  const std::u16string appData = localAppDataFolder();
  return appData.empty() ? std::u16string() : appData + u"/zelk_halvo/Saved/Logs/";
}

std::u16string getRendererLogDir() {
  const std::u16string path = rendererLogDirPath();
  if (path.empty() || !createFolderTree(path)) return {};
  return path;
}
