/*
 * Writes the message header and then its scene, and reads by replacing the scene with a freshly
 * read pooled one.
 */
#include "kv/scene/SetMessage.h"

namespace kv {

SetMessage::SetMessage() : scene(Scene::create()) {}

void SetMessage::serialize(std::ostream& out) const {
  Message::serialize(out);
  scene->serialize(out);
}

void SetMessage::deserialize(std::istream& in) {
  Message::deserialize(in);
  scene = Scene::create(in);
}

}  // namespace kv
