/*
 * Builds the renderer's log folder path under the application-data folder and, on request, creates
 * it; "" when either step fails.
 */
#include "bridge/renderer/RendererLogDir.h"

#include "bridge/base/FileOps.h"
#include "bridge/base/Paths.h"

std::u16string rendererLogDirPath() {
  const std::u16string logs = appDataSubfolder(u"zelk_halvo/Saved/Logs");
  // Keeps a missing application-data folder from becoming a bare "/" path.
  return logs.empty() ? std::u16string() : logs + u"/";
}

std::u16string getRendererLogDir() {
  const std::u16string path = rendererLogDirPath();
  if (path.empty() || !createFolderTree(path)) return {};
  return path;
}
