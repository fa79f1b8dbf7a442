// Sessions and geometry.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <span>
#include <string>
#include <vector>

#include "bridge/session/HostMeshNode.h"
#include "bridge/session/MaxAdapter.h"
#include "python/ModuleParts.h"
#include "python/SessionAccess.h"

namespace py = pybind11;

namespace {

// A one-dimensional view of a numpy array in place, strides included. The dimension check
// raises ValueError "array has incorrect number of dimensions: N; expected 1".
template <class T, ArgName Name>
StridedArray<T> view(const HostArray<T, Name>& argument) {
  // The Name template argument only labels the parameter; the body reads nothing but the wrapped
  // numpy array.
  const py::array_t<T>& array = argument.array;
  // The unchecked view is used only for shape(0). Creating it is what checks that the array is
  // one-dimensional, so this must come before the pointer and stride are taken.
  const auto checked = array.template unchecked<1>();
  // The data pointer is handed over as bytes because numpy strides count bytes, not elements. For
  // example, a float32 array of 10 sliced with [::2] gives a size of 5 and a stride of 8.
  return {reinterpret_cast<const std::byte*>(array.data()),
          static_cast<std::size_t>(checked.shape(0)), array.strides(0)};
}

// Runs body(adapter) on the live session's adapter; nothing for a dead handle.
template <class Body>
void withAdapter(const Session& session, Body&& body) {
  withLiveSession(session, [&](SessionState& state) { body(state.adapter()); });
}

// One triangle in the host's own coordinate order.
void addTriangle(MaxAdapter& adapter, const std::u16string& materialName,
                 const HostFixed<float, 9, "posData">& posData,
                 const HostFixed<float, 9, "normalData">& normalData,
                 const HostFixed<float, 6, "uvData">& uvData) {
  // The single-triangle call always passes XYZ order, while MaxAddTriangles and
  // MaxAddIndexTriangles take the order from the caller.
  adapter.addTriangle(materialName, posData, normalData, uvData, XYZ);
}

// A node's transform: a list of 16 numbers.
using NodeTransform = HostFixed<float, 16, "transform">;

// The engine's node beginnings, with the transform converted as every host list is.
void beginNode(MaxAdapter& adapter, const std::u16string& nodeId, const NodeTransform& transform,
               bool visible) {
  adapter.beginNode(nodeId, transform, visible);
}
// This is the hint form of beginNode: it also forwards triangleCount to the adapter.
void beginNodeHint(MaxAdapter& adapter, const std::u16string& nodeId,
                   const NodeTransform& transform, uint32_t triangleCount, bool visible) {
  adapter.beginNodeHint(nodeId, transform, triangleCount, visible);
}
// The path forms also forward a node path string. They back the Zelk* functions, while the plain
// forms back the Max* functions.
void beginPathNode(MaxAdapter& adapter, const std::u16string& nodeId,
                   const NodeTransform& transform, const std::u16string& path, bool visible) {
  adapter.beginPathNode(nodeId, transform, path, visible);
}
void beginPathNodeHint(MaxAdapter& adapter, const std::u16string& nodeId,
                       const NodeTransform& transform, uint32_t triangleCount,
                       const std::u16string& path, bool visible) {
  adapter.beginPathNodeHint(nodeId, transform, triangleCount, path, visible);
}

}  // namespace

// Every function except CreateSession takes the session handle as its first argument. Those whose
// adapter call fits one wrapper signature go through onLiveSession; the rest use lambdas that
// reach the adapter through withAdapter.
void registerSessionFunctions(py::module_& m) {
  // The new handle is returned by value, and the script holds it until it passes it to
  // DestroySession.
  m.def("CreateSession", [] { return sessions().create(); });
  m.def(
      "DestroySession", [](Session session) { sessions().destroy(session); }, py::arg("session"));
  m.def("ZelkInstanceCount", onLiveSession<&ZelkSync::instanceCount>(0), py::arg("session"));
  // The keyword is spelled "visiable" here and in every node function below. Scripts that pass it
  // by name depend on that exact spelling.
  m.def("MaxBeginNode", onLiveSession<&beginNode>(), py::arg("session"), py::arg("nodeId"),
        py::arg("transform"), py::arg("visiable"));
  m.def("MaxBeginNodeHint", onLiveSession<&beginNodeHint>(), py::arg("session"), py::arg("nodeId"),
        py::arg("transform"), py::arg("triangleCount"), py::arg("visiable"));
  // MaxEndNode and ZelkEndNode bind the same MaxAdapter::endNode, so both end a node in the same
  // way.
  m.def("MaxEndNode", onLiveSession<&MaxAdapter::endNode>(), py::arg("session"));
  m.def("MaxAddTriangle", onLiveSession<&addTriangle>(), py::arg("session"),
        py::arg("materialName"), py::arg("posData"), py::arg("normalData"), py::arg("uvData"));
  // Here count is passed to the adapter separately from the three lists, and nothing in this
  // lambda compares it with their lengths.
  m.def(
      "MaxAddTriangles",
      [](Session session, const std::u16string& materialName, int32_t count,
         const HostList<float, "posData">& posData, const HostList<float, "normalData">& normalData,
         const HostList<float, "uvData">& uvData, CoordOrder order) {
        withAdapter(session, [&](MaxAdapter& a) {
          a.addTriangles(materialName, count, posData, normalData, uvData, order);
        });
      },
      py::arg("session"), py::arg("materialName"), py::arg("count"), py::arg("posData"),
      py::arg("normalData"), py::arg("uvData"), py::arg("order"));
  // The vertex count and the index count both travel beside their lists, unchanged, to
  // addIndexTriangles.
  m.def(
      "MaxAddIndexTriangles",
      [](Session session, const std::u16string& materialName, int32_t vertex_count,
         const HostList<float, "posData">& posData, const HostList<float, "normalData">& normalData,
         const HostList<float, "uvData">& uvData, int32_t index_count,
         const HostList<int32_t, "indexData">& indexData, CoordOrder order) {
        withAdapter(session, [&](MaxAdapter& a) {
          a.addIndexTriangles(materialName, vertex_count, posData, normalData, uvData, index_count,
                              indexData, order);
        });
      },
      py::arg("session"), py::arg("materialName"), py::arg("vertex_count"), py::arg("posData"),
      py::arg("normalData"), py::arg("uvData"), py::arg("index_count"), py::arg("indexData"),
      py::arg("order"));
  // The visiable argument is accepted so the Python signature matches the other node calls, but it
  // is dropped: duplicateNode receives no visibility.
  m.def(
      "MaxDuplicateNode",
      [](Session session, const std::u16string& nodeId, const std::u16string& newNodeId,
         const NodeTransform& transform, bool /*visiable*/) {
        withAdapter(session, [&](MaxAdapter& a) { a.duplicateNode(nodeId, newNodeId, transform); });
      },
      py::arg("session"), py::arg("nodeId"), py::arg("newNodeId"), py::arg("transform"),
      py::arg("visiable"));
  // MaxDeleteNode and ZelkDeleteNode bind the same adapter method and take the same arguments.
  m.def("MaxDeleteNode", onLiveSession<&MaxAdapter::deleteNode>(), py::arg("session"),
        py::arg("nodeId"));
  // The Zelk forms add a nodePath argument, which goes to the path variants of begin and
  // duplicate.
  m.def("ZelkBeginNode", onLiveSession<&beginPathNode>(), py::arg("session"), py::arg("nodeId"),
        py::arg("transform"), py::arg("nodePath"), py::arg("visiable"));
  m.def("ZelkBeginNodeHint", onLiveSession<&beginPathNodeHint>(), py::arg("session"),
        py::arg("nodeId"), py::arg("transform"), py::arg("triangleCount"), py::arg("nodePath"),
        py::arg("visiable"));
  m.def("ZelkEndNode", onLiveSession<&MaxAdapter::endNode>(), py::arg("session"));
  // As with MaxDuplicateNode, visiable is accepted and ignored; only nodePath is added.
  m.def(
      "ZelkDuplicateNode",
      [](Session session, const std::u16string& nodeId, const std::u16string& newNodeId,
         const NodeTransform& transform, const std::u16string& nodePath, bool /*visiable*/) {
        withAdapter(session, [&](MaxAdapter& a) {
          a.duplicatePathNode(nodeId, newNodeId, transform, nodePath);
        });
      },
      py::arg("session"), py::arg("nodeId"), py::arg("newNodeId"), py::arg("transform"),
      py::arg("nodePath"), py::arg("visiable"));
  m.def("ZelkDeleteNode", onLiveSession<&MaxAdapter::deleteNode>(), py::arg("session"),
        py::arg("nodeId"));
  // Unlike the list-based calls, the arrays here are read in place through strided views, and
  // scale_factor and visiable go on to addHostMeshNode.
  m.def(
      "BlenderAddNode",
      [](Session session, const std::u16string& node_id, const std::u16string& node_path,
         const NodeTransform& transform, const std::vector<std::u16string>& material_names,
         const HostArray<int32_t, "tottrisize">& tottrisize,
         const HostArray<int32_t, "loops">& loops,
         const HostArray<float, "vertex_indexes">& vertex_indexes,
         const HostArray<float, "split_coords">& split_coords,
         const HostArray<float, "split_normals">& split_normals,
         const HostArray<int32_t, "split_uvs">& split_uvs,
         const HostArray<int32_t, "material_indices">& material_indices,
         HostFloat<"scale_factor"> scale_factor, bool visiable) {
        withAdapter(session, [&](MaxAdapter& a) {
          // The triangle count comes first: a zero-dimensional array raises IndexError even
          // when there are no material names. The dimension checks follow in parameter order.
          material_indices.array.shape(0);
          // An empty material list returns after the shape probe but before any view is built. In
          // that case arrays of the wrong dimension raise nothing, and no node is added.
          if (material_names.empty()) return;
          // The views point straight into the numpy buffers without copying, so they are valid
          // only while this call runs.
          const HostMeshArrays mesh{
              view(tottrisize),    view(loops),     view(vertex_indexes),  view(split_coords),
              view(split_normals), view(split_uvs), view(material_indices)};
          addHostMeshNode(a, node_id, node_path, transform, material_names, mesh, scale_factor,
                          visiable);
        });
      },
      py::arg("session"), py::arg("node_id"), py::arg("node_path"), py::arg("transform"),
      py::arg("material_names"), py::arg("tottrisize"), py::arg("loops"), py::arg("vertex_indexes"),
      py::arg("split_coords"), py::arg("split_normals"), py::arg("split_uvs"),
      py::arg("material_indices"), py::arg("scale_factor"), py::arg("visiable"));
}
