// Host mesh arrays of any sizes, strides and index values: the gather either refuses them with
// its documented exceptions or returns exactly 9/9/6 floats per triangle, never reading outside
// an array (AddressSanitizer watches every read).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "bridge/session/HostMeshGather.h"

namespace {

// Takes bytes from the front of the input; zeros once it runs out.
struct Input {
  const uint8_t* data;
  std::size_t size;
  uint8_t byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  int32_t small() { return static_cast<int32_t>(byte() % 24) - 4; }  // mostly in range, some not
};

// An array of `count` elements at `stride` elements apart, in its own exact-size allocation.
template <class T>
struct Owned {
  std::unique_ptr<T[]> storage;
  StridedArray<T> view;
};

template <class T>
Owned<T> makeArray(Input& in, bool indices) {
  const std::size_t count = in.byte() % 40;
  const std::size_t stride = 1 + in.byte() % 2;
  Owned<T> out;
  const std::size_t cells = count == 0 ? 0 : (count - 1) * stride + 1;
  out.storage = std::make_unique<T[]>(cells == 0 ? 1 : cells);
  for (std::size_t i = 0; i < cells; ++i) {
    out.storage[i] = indices ? static_cast<T>(in.small()) : static_cast<T>(in.byte()) / T(7);
  }
  out.view = {reinterpret_cast<const std::byte*>(out.storage.get()), count,
              static_cast<std::ptrdiff_t>(stride * sizeof(T))};
  return out;
}

void serial(std::size_t count, const std::function<void(std::size_t, std::size_t)>& body) {
  body(0, count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Input in{data, size};
  const std::size_t materials = in.byte() % 4;
  auto corners = makeArray<int32_t>(in, true);
  auto loops = makeArray<int32_t>(in, true);
  auto positions = makeArray<float>(in, false);
  auto normals = makeArray<float>(in, false);
  auto uvs = makeArray<float>(in, false);
  auto slots = makeArray<int32_t>(in, true);
  auto numbers = makeArray<int32_t>(in, true);
  const HostMeshArrays mesh{corners.view, loops.view, positions.view, normals.view,
                            uvs.view,     slots.view, numbers.view};
  try {
    const auto groups = gatherHostMesh(mesh, materials, 2.0f, serial);
    if (!groups) return 0;
    std::size_t total = 0;
    for (const MaterialTriangles& group : *groups) {
      if (group.positions.size() != 9 * group.count || group.normals.size() != 9 * group.count ||
          group.uvs.size() != 6 * group.count) {
        std::abort();
      }
      total += group.count;
    }
    if (groups->size() != materials || total != numbers.view.size) std::abort();
  } catch (const std::invalid_argument&) {
  } catch (const std::length_error&) {
  }
  return 0;
}
