// The live send: scene preparation around one or two transfers through the transfer block.
#include <algorithm>
#include <exception>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "bridge/material/IZelkMaterial.h"
#include "bridge/scene/MergeByMaterial.h"
#include "bridge/scene/PreparationGuard.h"
#include "bridge/link/RenderSocket.h"
#include "bridge/live/TransferBlock.h"
#include "bridge/format/WirePrimitives.h"
#include "bridge/session/ZelkSync.h"
#include "platform/Diagnostics.h"
#include "platform/TextCodec.h"

namespace {

void reportFailure(const std::string& why) {
  platform::diagLine(platform::DiagStream::Err, "live send fail! " + why);
}

// The connection and the block as one transfer sees them. Every step after a failure does
// nothing, so the transfer reads as a straight sequence and still stops at the first fault.
class TransferLink {
public:
  TransferLink(std::uint8_t* base, std::uint64_t size) : base_(base), end_(base + size) {}

  // Writes one section at the start of the block.
  template <class Write>
  void section(Write&& write) {
    if (!ok()) return;
    std::uint8_t* cursor = base_;
    write(ZelkSync::toShareMem(cursor, end_));
  }
  void sendInt(std::int32_t value) {
    if (ok()) socket_.sendInt(value);
  }
  void sendString(const std::u16string& text) {
    if (ok()) socket_.sendString(text);
  }
  void ack() {
    if (ok()) socket_.receiveAcknowledgement();
  }
  // Announces the section just written by its count and waits for its acknowledgement.
  void announce(std::int32_t count) {
    sendInt(count);
    ack();
  }
  // A mesh array written raw (its count goes on the connection); an array too long for the
  // int32 count throws before any of it is written.
  template <class T>
  void rawArray(const std::vector<T>& values) {
    const std::int32_t count = wireCount(values.size());
    section([&](const ByteWriter& write) { write(values.data(), values.size() * sizeof(T)); });
    announce(count);
  }
  // A failed send or acknowledgement closes the connection.
  bool ok() const { return socket_.holdsConnection(); }

private:
  RenderSocket& socket_ = RenderSocket::instance();
  std::uint8_t* base_;
  const std::uint8_t* end_;
};

// What both variants send: everything up to the last mesh's acknowledgement.
void transferModel(const ZelkSync& engine, const ExportData& model, TransferLink& link) {
  link.sendInt(model.header);
  link.sendString(engine.infoJson(model, ZelkSync::triangleCount(model)));
  link.section([&](const ByteWriter& write) {
    for (const auto& [name, material] : model.materials) writeMaterialRecord(*material, write);
  });
  link.announce(wireCount(model.materials.size()));
  link.section([&](const ByteWriter& write) {
    for (const auto& instance : model.instances) writeInstanceRecord(*instance, write);
  });
  link.announce(wireCount(model.instances.size()));
  const OrderedSet<Mesh*> used = model.usedMeshes();
  link.sendInt(wireCount(used.size()));
  for (const Mesh* mesh : used) {
    if (!link.ok()) return;
    link.sendString(mesh->name);
    link.rawArray(mesh->positions);
    link.rawArray(mesh->normals);
    link.rawArray(mesh->uvs);
    link.announce(0);  // the extra bytes are not sent
    link.rawArray(mesh->indices);
  }
}

}  // namespace

std::u16string ZelkSync::instancePathsJson(const ExportData& model) {
  if (model.instances.empty()) return u"null";
  nlohmann::json paths = nlohmann::json::array();
  for (const auto& instance : model.instances) {
    const std::u16string materialName = instance->material ? instance->material->name() : u"";
    paths.push_back(platform::utf16ToUtf8(instance->path + u"/" + materialName));
  }
  nlohmann::json document;
  document["instance_paths"] = std::move(paths);
  return platform::utf8ToUtf16(document.dump());
}

std::uint64_t ZelkSync::dataBlockSize(const ExportData& model) {
  TransferSectionSizes sizes;
  for (const auto& [name, material] : model.materials) {
    sizes.materials += materialRecordBytes(material->name().size(), material->xml().size());
  }
  for (const auto& instance : model.instances) {
    sizes.instances += instanceRecordBytes(instance->mesh ? instance->mesh->name.size() : 0,
                                           instance->material ? instance->material->name().size() : 0);
  }
  for (const auto& [name, mesh] : model.meshes) {
    sizes.largestArray = std::max({sizes.largestArray, arrayBytes(mesh->positions.size(), sizeof(float)),
                                   arrayBytes(mesh->normals.size(), sizeof(float)),
                                   arrayBytes(mesh->uvs.size(), sizeof(float)),
                                   arrayBytes(mesh->extra.size(), 1),
                                   arrayBytes(mesh->indices.size(), sizeof(int32_t))});
  }
  sizes.paths = pathSectionBytes(instancePathsJson(model).size());
  return transferBlockSize(sizes);
}

bool ZelkSync::transferScene(const ExportData& model, std::uint8_t* base, std::uint64_t size) const {
  TransferLink link(base, size);
  transferModel(*this, model, link);
  link.ack();  // the final acknowledgement
  return link.ok();
}

bool ZelkSync::transferSceneWithPaths(const ExportData& model, std::uint8_t* base,
                                      std::uint64_t size) const {
  TransferLink link(base, size);
  transferModel(*this, model, link);
  const std::u16string paths = instancePathsJson(model);
  link.section([&](const ByteWriter& write) { writeString(paths, write); });
  link.announce(1);
  link.ack();
  return link.ok();
}

namespace {

using Transfer = bool (ZelkSync::*)(const ExportData&, std::uint8_t*, std::uint64_t) const;

LiveSendResult sendThrough(ZelkSync& engine, const ExportData& model, Transfer transfer) {
  if (model.instances.empty()) return LiveSendResult::NothingToSend;
  RenderSocket& socket = RenderSocket::instance();
  // Only the session that connected sends, and only on its own connection: another session's
  // connect may have replaced it.
  if (!engine.connection().connected() || !socket.holdsConnection() ||
      socket.connectionId() != engine.connection().id()) {
    engine.connection().markLost();
    return LiveSendResult::NotConnected;
  }
  // Nothing has been sent yet: a failure up to here leaves the connection in step.
  TransferBlock block = TransferBlock::create(ZelkSync::dataBlockSize(model));
  if (!block.valid()) {
    reportFailure("cannot create the transfer block");
    return LiveSendResult::NotStarted;
  }
  std::string failure;
  try {
    if ((engine.*transfer)(model, block.data(), block.size())) return LiveSendResult::Sent;
    failure = "the renderer did not acknowledge";
  } catch (const std::exception& error) {
    failure = error.what();
  }
  // Whatever the renderer has read so far, the rest of this transfer will never come: a
  // closed connection is the only state both sides agree on.
  socket.close();
  engine.connection().markLost();
  reportFailure(failure);
  return LiveSendResult::TransferFailed;
}

}  // namespace

LiveSendResult ZelkSync::sendThroughDataBlock(const ExportData& model) {
  return sendThrough(*this, model, &ZelkSync::transferScene);
}

LiveSendResult ZelkSync::sendThroughDataBlockWithPaths(const ExportData& model) {
  return sendThrough(*this, model, &ZelkSync::transferSceneWithPaths);
}

namespace {

using BlockSend = LiveSendResult (ZelkSync::*)(const ExportData&);

// The steps the three sends share: deleted instances out first; the model to send (the
// engine's own, or a merged copy) prepared under a guard that undoes the preparation on every
// exit path; then the meshes no instance of the engine's model uses dropped.
LiveSendResult liveSend(ZelkSync& engine, bool processed, bool genMatInstances, BlockSend send) {
  std::optional<LiveSendResult> result;
  try {
    engine.applyDeletedInstances();
    if (engine.instanceCount() == 0) return LiveSendResult::NothingToSend;
    std::optional<ExportData> copy;
    if (processed) copy.emplace(*engine.model());
    ExportData& model = copy ? *copy : *engine.model();
    {
      // Declared after the copy, which must outlive the restore of the instances it shares.
      PreparationGuard guard(engine.preparation(), model);
      if (processed) mergeByMaterial(model);
      engine.preparation().fixTransforms(model);
      if (genMatInstances) engine.preparation().addGeneratedInstances(model);
      result = (engine.*send)(model);
    }
    engine.model()->pruneMeshes();
  } catch (const std::exception& error) {
    // Only the preparation or the pruning gets here (the transfer absorbs its own); when the
    // preparation failed nothing was sent and the connection is still in step.
    reportFailure(error.what());
    if (!result) result = LiveSendResult::NotStarted;
  }
  return *result;
}

}  // namespace

LiveSendResult ZelkSync::sendRaw(bool genMatInstances) {
  return liveSend(*this, false, genMatInstances, &ZelkSync::sendThroughDataBlock);
}

LiveSendResult ZelkSync::sendRawWithInstancePaths(bool genMatInstances) {
  return liveSend(*this, false, genMatInstances, &ZelkSync::sendThroughDataBlockWithPaths);
}

LiveSendResult ZelkSync::sendProcessed(bool genMatInstances) {
  return liveSend(*this, true, genMatInstances, &ZelkSync::sendThroughDataBlock);
}
