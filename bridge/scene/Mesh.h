#pragma once
// One mesh of the scene model: vertex arrays and triangle indices, owned by the record.
#include <cstdint>
#include <string>
#include <vector>

struct Mesh {
  std::u16string name;           // equal to its key in the scene model's mesh table
  std::vector<float> positions;  // x, y, z per vertex
  std::vector<float> normals;    // x, y, z per vertex, or empty
  std::vector<float> uvs;        // u, v per vertex
  std::vector<uint8_t> extra;    // carried along unchanged into files and merges
  std::vector<int32_t> indices;  // three vertex indices per triangle
};
