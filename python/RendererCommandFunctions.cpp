// Direct renderer commands and the renderer's window size. Each command opens a connection
// of its own and closes it; none reports whether the renderer got it (see RenderCommands.h).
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

// The commands that need the engine's model path, or none of the session's state. These two
// return nothing to the host, which has no failure of theirs to act on: their results are
// dropped.
void sendCameraTransformFov(ZelkSync& engine,
                            const HostFixed<float, 9, "cameraTransform">& cameraTransform,
                            HostFloat<"fov"> fov) {
  (void)sendCameraTransformFovCommand(cameraTransform, fov, engine.modelFilePath());
}
void sendLightsDataXml(ZelkSync&, Text modelFileName, Text xml) {
  (void)sendLightsDataXmlCommand(modelFileName, xml);
}
[[nodiscard]] Text metaData(ZelkSync& engine) { return queryMetaData(engine.modelFilePath()); }
[[nodiscard]] std::int32_t sendModelType(ZelkSync&, Text modelFileName) {
  return querySendModelType(modelFileName);
}

}  // namespace

void registerRendererCommandFunctions(py::module_& m) {
  m.def("SendCameraTransformFov", onLiveSession<&sendCameraTransformFov>(), py::arg("session"),
        py::arg("cameraTransform"), py::arg("fov"));
  m.def("SendLightsDataXml", onLiveSession<&sendLightsDataXml>(), py::arg("session"),
        py::arg("modelFileName"), py::arg("xml"));
  m.def("SendScenes", onLiveSession<&ZelkSync::sendScenes>(), py::arg("session"),
        py::arg("modelFileName"));
  m.def("ZelkSendMetaData", onLiveSession<&ZelkSync::sendMetaData>(), py::arg("session"));
  m.def("ZelkSendCamera", onLiveSession<&ZelkSync::sendCamera>(), py::arg("session"));
  m.def("ZelkSendSolarPosition", onLiveSession<&ZelkSync::sendSolarPosition>(), py::arg("session"));
  m.def("ZelkSendScenes", onLiveSession<&ZelkSync::sendSceneEntities>(), py::arg("session"));
  m.def("ZelkSendLights", onLiveSession<&ZelkSync::sendLights>(), py::arg("session"));
  // A key frame property named "T" makes the document unbuildable: ValueError, nothing sent,
  // and the animations stay for the script to mend and send again.
  m.def("ZelkSendCameraAnims", onLiveSession<&ZelkSync::sendCameraAnimations>(),
        py::arg("session"));
  m.def("ZelkGetMetaData", onLiveSession<&metaData>(Text()), py::arg("session"));
  m.def("GetSendModelType", onLiveSession<&sendModelType>(std::int32_t{0}), py::arg("session"),
        py::arg("modelFileName"));
  m.def("ZelkRenderWindowSize", [] { return rendererViewportSize(); });
}
