#pragma once
// One placement of a mesh with a material. The pointers are non-owning: they point into
// the tables of the scene model that holds the instance (or of the one it was copied from).
#include <array>
#include <string>

class IZelkMaterial;
struct Mesh;

// A 4x4 matrix, column-major: elements 0-3 are the first column, 12-14 the translation.
using Transform = std::array<float, 16>;

struct Instance {
  IZelkMaterial* material = nullptr;
  Mesh* mesh = nullptr;
  Transform transform{};
  std::u16string path;  // the host node's path; carrier instances use a fixed marker
};
