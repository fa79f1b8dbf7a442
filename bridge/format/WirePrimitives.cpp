/*
 * Encodes the wire primitives by handing raw memory straight to the ByteWriter. Each counted item
 * is its int32 count followed by one block of its elements. The material, instance and mesh
 * records chain these items, and wireCount is the one range check every count passes through.
 */
#include "bridge/format/WirePrimitives.h"

#include <bit>
#include <limits>
#include <stdexcept>

#include "bridge/material/IZelkMaterial.h"
#include "bridge/scene/Instance.h"
#include "bridge/scene/Mesh.h"

// Values are handed to the writer in memory order; the wire is little-endian.
static_assert(std::endian::native == std::endian::little);

int32_t wireCount(std::size_t size) {
  // For example, a size of 2^31 exceeds INT32_MAX (2147483647) and throws, while 2^31 - 1 passes.
  if (size > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
    throw std::length_error("count does not fit the wire's int32");
  }
  return static_cast<int32_t>(size);
}

namespace {

// The count, then the elements as one block.
template <class T>
void writeCounted(const T* data, std::size_t count, const ByteWriter& writer) {
  // The count is checked first, so a container that is too long throws before its count or
  // elements reach the writer.
  const int32_t wire = wireCount(count);
  writer(&wire, sizeof wire);
  // The byte length is count times element size: a string of 5 UTF-16 units gives 10 bytes.
  writer(data, count * sizeof(T));
}

}  // namespace

void writeInt(int32_t value, const ByteWriter& writer) { writer(&value, sizeof value); }

void writeString(const std::u16string& text, const ByteWriter& writer) {
  writeCounted(text.data(), text.size(), writer);
}

void writeFloatArray(const std::vector<float>& values, const ByteWriter& writer) {
  writeCounted(values.data(), values.size(), writer);
}

void writeMaterialRecord(const IZelkMaterial& material, const ByteWriter& writer) {
  writeString(material.name(), writer);
  writeString(material.xml(), writer);
}

void writeInstanceRecord(const Instance& instance, const ByteWriter& writer) {
  writeString(instance.mesh->name, writer);
  writeString(instance.material->name(), writer);
  // No count precedes the transform, so the reader must know its fixed length: 16 floats give 64
  // bytes.
  writer(instance.transform.data(), sizeof(float) * instance.transform.size());
}

void writeMeshRecord(const Mesh& mesh, const ByteWriter& writer) {
  writeString(mesh.name, writer);
  writeFloatArray(mesh.positions, writer);
  writeFloatArray(mesh.normals, writer);
  writeFloatArray(mesh.uvs, writer);
  writeCounted(mesh.extra.data(), mesh.extra.size(), writer);
  // Extra bytes and indices use writeCounted directly because they are not float arrays.
  writeCounted(mesh.indices.data(), mesh.indices.size(), writer);
}
