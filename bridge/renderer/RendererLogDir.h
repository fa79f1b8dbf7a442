#pragma once
// The folder where the renderer writes its logs, reported to host scripts.
#include <string>

// The application-data folder + "/zelk_halvo/Saved/Logs/" (with the trailing separator); ""
// when there is no application-data folder.
std::u16string rendererLogDirPath();

// `rendererLogDirPath()`, created first when it is not a folder yet; "" when there is no
// application-data folder or the folder cannot be created.
[[nodiscard]] std::u16string getRendererLogDir();
