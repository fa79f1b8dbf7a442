#pragma once
// The bridge's little-endian wire primitives and the records built from them, shared by the
// scene file, the live send and the renderer commands.
//   int32        4 bytes, two's complement
//   string       int32 count of UTF-16 units, then the units; no terminator
//   float array  int32 count of floats, then the float32 values
// Every count must fit an int32: a larger container throws std::length_error before any of
// its bytes reach the writer, so a stream is never left with a wrapped count.
#include <cstdint>
#include <string>
#include <vector>

#include "bridge/format/ByteWriter.h"

class IZelkMaterial;
struct Instance;
struct Mesh;

// One writer call of 4 bytes.
void writeInt(int32_t value, const ByteWriter& writer);
// Two writer calls: the count (4 bytes), then 2 x count bytes (a call of length 0 when empty).
void writeString(const std::u16string& text, const ByteWriter& writer);
// Two writer calls: the count (4 bytes), then 4 x count bytes.
void writeFloatArray(const std::vector<float>& values, const ByteWriter& writer);

// Material record: name string, then XML string.
void writeMaterialRecord(const IZelkMaterial& material, const ByteWriter& writer);
// Instance record: mesh name string, material name string, then the 16 transform floats
// (64 bytes, column-major as stored). The instance's mesh and material must be set.
void writeInstanceRecord(const Instance& instance, const ByteWriter& writer);
// Mesh record: name string; positions, normals and uvs as float arrays; int32 byte count and
// the extra bytes; int32 index count and the int32 indices.
void writeMeshRecord(const Mesh& mesh, const ByteWriter& writer);

// The int32 count for a container of `size` elements; std::length_error when it does not fit.
int32_t wireCount(std::size_t size);
