// POST "set": a batch of scene data for the renderer. Body: the scene's wire form (Scene.h).
//
// A message starts with a fresh pooled empty scene, so one never filled still writes a valid
// empty scene. Reading checks the header, then replaces `scene` by a new pooled scene read
// from the stream; when that read fails the message keeps its previous scene.
#pragma once

#include <istream>
#include <memory>
#include <ostream>

#include "kv/scene/Scene.h"
#include "kv/wire/Message.h"

namespace kv {

class SetMessage : public Message {
public:
  SetMessage();

  // Writes the header, then the scene (recomputing its section flags).
  void serialize(std::ostream& out) const override;
  void deserialize(std::istream& in) override;

  // Never empty while the message is written.
  std::shared_ptr<Scene> scene;
};

}  // namespace kv
