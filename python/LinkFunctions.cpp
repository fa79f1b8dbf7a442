// Renderer link, status and version functions.
#include <string>

#include "bridge/link/LinkTiming.h"
#include "bridge/renderer/ClientId.h"
#include "bridge/renderer/RendererDiscovery.h"
#include "bridge/renderer/RendererLink.h"
#include "bridge/renderer/RendererLogDir.h"
#include "platform/TextCodec.h"
#include "bridge/renderer/VersionCompare.h"
#include "bridge/link/ZelkLinkState.h"
#include "python/ModuleParts.h"

namespace py = pybind11;

namespace {

// The docstring host scripts have always been shown; its L"..." is text of the example, not
// a wide string of ours.
constexpr const char* kSetZelkRenderPathDoc =
    R"(Set the installation path of the Zelk render. E.g. SetZelkRenderPath(L"D:\\ZelkRender"))"
    "\n"
    "* ZelkPlugin will use this path to start Zelk render.If the path was not set or error, "
    "ZelkPlugin will\n"
    "* look for the Zelk Render installation path through the windows registry.\n"
    "* @param [in] path Absolute path of the Zelk render. \n"
    "* @return Return true if successful.";

constexpr const char* kPluginVersion = "0.5.7.0";

// The bridge's waits end when the person at the host interrupts: a signal handler that has
// something to run (Ctrl+C's KeyboardInterrupt, or the script's own) is run between sleeps, and
// its exception ends the wait. Bound functions hold the interpreter lock while they wait; a
// wait without it (none today) is never interrupted rather than touching the interpreter.
bool pythonSignalPending() { return PyGILState_Check() != 0 && PyErr_CheckSignals() != 0; }

// The interrupted call raises the exception the signal handler left pending.
void translateWaitInterrupted(std::exception_ptr thrown) {
  try {
    if (thrown) std::rethrow_exception(thrown);
  } catch (const zelk::WaitInterrupted&) {
    if (PyErr_Occurred() == nullptr) PyErr_SetNone(PyExc_KeyboardInterrupt);
  }
}

}  // namespace

void registerLinkFunctions(py::module_& m) {
  zelk::setStopCheck(&pythonSignalPending);
  py::register_exception_translator(&translateWaitInterrupted);
  m.def(
      "SetZelkRenderPath", [](const std::u16string& path) { return setInstallDir(path); },
      kSetZelkRenderPathDoc, py::arg("path"));
  m.def("VersionEqHigher", &versionEqHigher, " ", py::arg("currentVersion"), py::arg("version"));
  // The caller's flag is not used: the renderer's cancel is read and cleared in its block.
  m.def(
      "GetZelkRenderStatus", [](bool /*userCancel*/) { return refreshRenderStatus(); },
      py::arg("userCancel"));
  m.def("StartLinkZelkRender", &startLinkZelkRender, py::arg("filePath"));
  m.def(
      "SetSyncMode", [](SyncMode mode) { zelkLinkState().syncMode = mode; }, py::arg("mode"));
  m.def("ZelkGetRenderVersion", &readInstalledVersion);
  m.def("ZelkGetPluginVersion", [] { return std::string(kPluginVersion); });
  m.def(
      "ZelkSetDccPluginInfo", [](const std::u16string& info) { dccPluginInfo() = info; },
      py::arg("info"));
  m.def("ZelkGetCid", [] {
    // Computed once per process; a later change of the client-id file is not seen.
    static const std::string clientId = [] {
      getClientId();
      return cachedClientId();
    }();
    // A damaged id file must not make the call raise: bad bytes become U+FFFD.
    return platform::utf8ToUtf16(std::string_view(clientId.c_str()));
  });
  m.def("ZelkGetLogDir", &getRendererLogDir);
}
