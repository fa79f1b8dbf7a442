#pragma once
// Running programs and starting the renderer's launcher.
#include <string>

namespace platform {
class ILauncher;
}

// True when a running process has the executable name `exeName` (a bare file name; letter
// case is ignored, as on the renderer's home platform). False for "" or when the process list
// cannot be read.
bool isProcessRunning(const std::string& exeName);

// Starts the program `file` with `parameters` as its one argument (none when empty) in the
// working folder `folder` (the caller's when empty), without a shell: spaces, quotes or
// shell characters in either text reach the program unchanged. `file` and `folder` reach the
// system as the host's paths do (platform::nativePath); one that names no file starts
// nothing. Does not wait for it. True when the program was started, false when it could not
// be executed.
[[nodiscard]] bool shellOpen(const std::u16string& file, const std::u16string& parameters,
                             const std::u16string& folder);

// shellOpen through `launcher` instead of the system's.
[[nodiscard]] bool shellOpen(const platform::ILauncher& launcher, const std::u16string& file,
                             const std::u16string& parameters, const std::u16string& folder);
