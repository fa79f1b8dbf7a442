// Direct renderer commands and the renderer's window size. Each command opens a connection
// of its own and closes it; none reports whether the renderer got it (see RenderCommands.h).
#include <array>
#include <cstdint>
#include <string>

#include <pybind11/stl.h>

#include "bridge/link/RenderCommands.h"
#include "bridge/renderer/RendererWindow.h"
#include "python/ModuleParts.h"
#include "python/SessionAccess.h"

namespace py = pybind11;

namespace {

using Text = std::u16string;

// Registers a command that takes only the session and runs `send` on its engine.
template <class Send>
void defEngineCommand(py::module_& m, const char* name, Send send) {
  m.def(
      name, [send](Session session) { withLiveSession(session, [&](SessionState& s) { send(*s.sync); }); },
      py::arg("session"));
}

}  // namespace

void registerRendererCommandFunctions(py::module_& m) {
  m.def(
      "SendCameraTransformFov",
      [](Session session, std::array<float, 9> cameraTransform, float fov) {
        withLiveSession(session, [&](SessionState& s) {
          sendCameraTransformFovCommand(cameraTransform, fov, s.sync->modelFilePath);
        });
      },
      py::arg("session"), py::arg("cameraTransform"), py::arg("fov"));
  m.def(
      "SendLightsDataXml",
      [](Session session, Text modelFileName, Text xml) {
        withLiveSession(session, [&](SessionState&) { sendLightsDataXmlCommand(modelFileName, xml); });
      },
      py::arg("session"), py::arg("modelFileName"), py::arg("xml"));
  m.def(
      "SendScenes",
      [](Session session, Text modelFileName) {
        withLiveSession(session, [&](SessionState& s) { s.sync->sendScenes(modelFileName); });
      },
      py::arg("session"), py::arg("modelFileName"));
  defEngineCommand(m, "ZelkSendMetaData", [](ZelkSync& e) { e.sendMetaData(); });
  defEngineCommand(m, "ZelkSendCamera", [](ZelkSync& e) { e.sendCamera(); });
  defEngineCommand(m, "ZelkSendSolarPosition", [](ZelkSync& e) { e.sendSolarPosition(); });
  defEngineCommand(m, "ZelkSendScenes", [](ZelkSync& e) { e.sendSceneEntities(); });
  defEngineCommand(m, "ZelkSendLights", [](ZelkSync& e) { e.sendLights(); });
  // A key frame property named "T" makes the document unbuildable: ValueError, nothing sent,
  // and the animations stay for the script to mend and send again.
  defEngineCommand(m, "ZelkSendCameraAnims", [](ZelkSync& e) { e.sendCameraAnimations(); });
  m.def(
      "ZelkGetMetaData",
      [](Session session) {
        return withLiveSession(session, Text(),
                               [](SessionState& s) { return queryMetaData(s.sync->modelFilePath); });
      },
      py::arg("session"));
  m.def(
      "GetSendModelType",
      [](Session session, Text modelFileName) {
        return withLiveSession(session, std::int32_t{0},
                               [&](SessionState&) { return querySendModelType(modelFileName); });
      },
      py::arg("session"), py::arg("modelFileName"));
  m.def("ZelkRenderWindowSize", [] { return rendererViewportSize(); });
}
