// libFuzzer target: the scene and set-message readers over untrusted bytes, on each kind of
// input stream. A read either succeeds or fails with one of the fixed texts. Whatever a scene
// holds afterwards (read whole, read whole with a wrong hash, or partly read) writes, reads
// back without error and writes the same bytes again with the same hash, also once detached
// from the input and the input freed. Nothing reads past the input (an exactly sized heap
// copy, checked by AddressSanitizer) or allocates for counts the input cannot hold.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "kv/scene/Scene.h"
#include "kv/scene/SetMessage.h"
#include "tests/kv/wire/WireStreams.h"

namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

std::string written(kv::Scene& scene) {
  std::ostringstream out;
  scene.serialize(out);
  return out.str();
}

bool knownText(const std::string& text) {
  for (const char* known : {"Unexpected end of data", "Entity::create() failed",
                            "Asset::create() failed", "Constraint::create() failed",
                            "[Korvo] scene hash doesn't match", "Protocol version doesn't match"}) {
    if (text == known) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const auto kind = kvtest::kStreamKinds[data[0] % 3];
  const bool asMessage = data[0] & 4;
  const bool detach = data[0] & 8;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  auto input = std::make_unique<kvtest::Input>(kind, bytes);

  std::shared_ptr<kv::Scene> scene;
  if (asMessage) {
    kv::SetMessage message;
    const std::shared_ptr<kv::Scene> fresh = message.scene;
    try {
      message.deserialize(**input);
    } catch (const std::runtime_error& e) {
      check(knownText(e.what()));
      check(message.scene == fresh);  // a failed read keeps the message's scene
      return 0;
    }
    scene = message.scene;
  } else {
    // Read in place, so that a scene whose hash does not match (read whole) or that failed
    // part way is checked below as well.
    scene = kv::Scene::create();
    try {
      scene->deserialize(**input);
    } catch (const std::runtime_error& e) {
      check(knownText(e.what()));
    }
  }
  if (detach) {
    scene->detach();
    input.reset();  // the block is gone: the detached scene must not read it below
  }
  const std::string once = written(*scene);
  ku::MemoryStream again(once.data(), once.size());
  std::shared_ptr<kv::Scene> back = kv::Scene::create(again);  // a written scene reads back
  check(again.peek() == std::char_traits<char>::eof());
  check(written(*back) == once);
  check(back->hash() == scene->hash());
  return 0;
}
