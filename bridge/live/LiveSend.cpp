#include "bridge/live/LiveSend.h"

#include <algorithm>
#include <exception>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/format/WirePrimitives.h"
#include "bridge/link/RenderSocket.h"
#include "bridge/live/BlockCopy.h"
#include "bridge/live/KeptTransferBlock.h"
#include "bridge/material/IZelkMaterial.h"
#include "platform/Diagnostics.h"
#include "platform/TextCodec.h"

namespace {

// The connection and the block as one transfer sees them. Every step after a failure does
// nothing, so the transfer reads as a straight sequence and still stops at the first fault.
// Words for the connection are held until they are flushed or an acknowledgement is awaited,
// and leave in one write: each write to a waiting renderer costs it a wake-up.
class TransferLink {
public:
  explicit TransferLink(const TransferBlock& block) : block_(block) {}

  // Writes one section at the start of the block.
  template <class Write>
  void section(Write&& write) {
    if (!ok()) return;
    std::uint8_t* cursor = block_.data();
    write(blockWriter(cursor, block_.data() + block_.size()));
  }
  void queueInt(std::int32_t value) { writeInt(value, append_); }
  void queueString(const std::u16string& text) { writeString(text, append_); }
  void flush() {
    if (ok() && !words_.empty()) socket_.sendBytes(words_.data(), words_.size());
    words_.clear();
  }
  // Sends what is queued and waits for one acknowledgement. The renderer opens the block by
  // its name, which is one per machine: when another process's send has put a block of its own
  // under it meanwhile, the renderer may have read that block's bytes for this section.
  void ack() {
    flush();
    if (ok() && socket_.receiveAcknowledgement() && !block_.holdsName()) blockReplaced_ = true;
  }
  // Announces the section just written by its count and waits for its acknowledgement.
  void announce(std::int32_t count) {
    queueInt(count);
    ack();
  }
  // A mesh array written raw (its count goes on the connection); an array too long for the
  // int32 count throws before any of it is written.
  template <class T>
  void rawArray(const std::vector<T>& values) {
    const std::int32_t count = wireCount(values.size());
    if (ok()) copyIntoBlock(block_.data(), block_.size(), values.data(), values.size() * sizeof(T));
    announce(count);
  }
  // A failed send or acknowledgement closes the connection, and the kept block goes with it
  // (KeptTransferBlock.h); a block that lost its name fails the transfer too: nothing is
  // written into the block or sent once this is false.
  bool ok() const { return !blockReplaced_ && socket_.holdsConnection(); }
  TransferEnd end() const {
    if (blockReplaced_) return TransferEnd::BlockReplaced;
    return ok() ? TransferEnd::Acknowledged : TransferEnd::NotAcknowledged;
  }

private:
  RenderSocket& socket_ = RenderSocket::instance();
  const TransferBlock& block_;
  bool blockReplaced_ = false;
  std::vector<std::uint8_t> words_;
  const ByteWriter append_ = [this](const void* data, std::size_t length) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    words_.insert(words_.end(), bytes, bytes + length);
  };
};

// What both variants send: everything up to the last mesh's acknowledgement.
void transferModel(const ExportData& model, const std::u16string& info, TransferLink& link) {
  // The transfer has begun (a failure from here on closes the connection) before the first
  // section is written.
  link.queueInt(model.header);
  link.queueString(info);
  link.flush();
  link.section([&](const ByteWriter& write) {
    for (const auto& [name, material] : model.materials) writeMaterialRecord(*material, write);
  });
  link.announce(wireCount(model.materials.size()));
  link.section([&](const ByteWriter& write) {
    for (const auto& instance : model.instances) writeInstanceRecord(*instance, write);
  });
  link.announce(wireCount(model.instances.size()));
  const OrderedSet<Mesh*> used = model.usedMeshes();
  // Leaves with the first mesh's name and positions count.
  link.queueInt(wireCount(used.size()));
  for (const Mesh* mesh : used) {
    if (!link.ok()) return;
    link.queueString(mesh->name);
    link.rawArray(mesh->positions);
    link.rawArray(mesh->normals);
    link.rawArray(mesh->uvs);
    link.announce(0);  // the extra bytes are not sent
    link.rawArray(mesh->indices);
  }
}

using Transfer = TransferEnd (*)(const ExportData&, const std::u16string&, const TransferBlock&);

[[nodiscard]] LiveSendResult sendThrough(const ExportData& model, const std::u16string& info,
                                         bool& connected, std::uint64_t connectionId,
                                         Transfer transfer) {
  if (model.instances.empty()) return LiveSendResult::NothingToSend;
  RenderSocket& socket = RenderSocket::instance();
  // Only the session that connected sends, and only on its own connection: another session's
  // connect may have replaced it.
  if (!connected || !socket.holdsConnection() || socket.connectionId() != connectionId) {
    connected = false;
    return LiveSendResult::NotConnected;
  }
  // Nothing has been sent yet: a failure up to here leaves the connection in step.
  TransferBlock* block = keptTransferBlock(connectionId, dataBlockSize(model));
  if (block == nullptr) {
    reportLiveSendFailure("cannot create the transfer block");
    return LiveSendResult::NotStarted;
  }
  std::string failure;
  try {
    switch (transfer(model, info, *block)) {
      case TransferEnd::Acknowledged: return LiveSendResult::Sent;
      case TransferEnd::NotAcknowledged: failure = "the renderer did not acknowledge"; break;
      case TransferEnd::BlockReplaced:
        failure = "another process replaced the transfer block";
        break;
    }
  } catch (const std::exception& error) {
    failure = error.what();
  }
  // Whatever the renderer has read so far, the rest of this transfer will never come: a
  // closed connection is the only state both sides agree on. The kept block goes with it, and
  // a name another process's block holds now stays that process's.
  socket.close();
  connected = false;
  reportLiveSendFailure(failure);
  return LiveSendResult::TransferFailed;
}

}  // namespace

void reportLiveSendFailure(const std::string& why) {
  platform::diagLine(platform::DiagStream::Err, "live send fail! " + why);
}

std::u16string instancePathsJson(const ExportData& model) {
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

std::uint64_t dataBlockSize(const ExportData& model) {
  TransferSectionSizes sizes;
  for (const auto& [name, material] : model.materials) {
    sizes.materials += materialRecordBytes(material->name().size(), material->xml().size());
  }
  for (const auto& instance : model.instances) {
    sizes.instances +=
        instanceRecordBytes(instance->mesh ? instance->mesh->name.size() : 0,
                            instance->material ? instance->material->name().size() : 0);
  }
  for (const auto& [name, mesh] : model.meshes) {
    sizes.largestArray =
        std::max({sizes.largestArray, arrayBytes(mesh->positions.size(), sizeof(float)),
                  arrayBytes(mesh->normals.size(), sizeof(float)),
                  arrayBytes(mesh->uvs.size(), sizeof(float)), arrayBytes(mesh->extra.size(), 1),
                  arrayBytes(mesh->indices.size(), sizeof(int32_t))});
  }
  sizes.paths = pathSectionBytes(instancePathsJson(model).size());
  return transferBlockSize(sizes);
}

TransferEnd transferScene(const ExportData& model, const std::u16string& info,
                          const TransferBlock& block) {
  TransferLink link(block);
  transferModel(model, info, link);
  link.ack();  // the final acknowledgement
  return link.end();
}

TransferEnd transferSceneWithPaths(const ExportData& model, const std::u16string& info,
                                   const TransferBlock& block) {
  TransferLink link(block);
  transferModel(model, info, link);
  const std::u16string paths = instancePathsJson(model);
  link.section([&](const ByteWriter& write) { writeString(paths, write); });
  link.announce(1);
  link.ack();
  return link.end();
}

LiveSendResult sendThroughDataBlock(const ExportData& model, const std::u16string& info,
                                    bool& connected, std::uint64_t connectionId) {
  return sendThrough(model, info, connected, connectionId, &transferScene);
}

LiveSendResult sendThroughDataBlockWithPaths(const ExportData& model, const std::u16string& info,
                                             bool& connected, std::uint64_t connectionId) {
  return sendThrough(model, info, connected, connectionId, &transferSceneWithPaths);
}
