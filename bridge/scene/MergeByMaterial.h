#pragma once
// Merging of single-use meshes per material into one world-space mesh, so that the renderer
// receives one mesh per material instead of many small ones (the processed sends and saves).
#include "bridge/scene/ExportData.h"

// Suffix of the merged mesh's name, after the material's name.
inline constexpr char16_t kMergedMeshSuffix[] = u"_zelk_merged";

// For every material used by at least two instances whose meshes no other instance uses:
// adds the mesh "<material name>_zelk_merged" with those meshes in world space (positions and
// normals through the instance transforms, unchanged for an identity transform; uvs and extra
// bytes appended; indices shifted by the vertices before them), adds one identity instance of
// it with an empty path, and removes the group's instances. Groups come in the order of their
// first instance in the instance list, and their instances in list order.
// A group whose merged mesh or instance cannot be added (arrays that fail the mesh checks,
// such as some meshes with normals and some without; a name already taken; a material whose
// name is not its table key; more vertices than int32 indices reach) keeps its instances and
// adds nothing. The source meshes are never changed and stay in the mesh table, so a copy of
// a scene model can be merged without touching the model it was copied from.
void mergeByMaterial(ExportData& model);
