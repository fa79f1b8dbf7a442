#pragma once
// The transfer of a live send: a scene model, prepared by the engine, handed to the renderer
// on the connection a successful sync connect left open. Records and arrays go through the
// transfer block (KeptTransferBlock.h), one section at a time from offset 0; each section is
// announced on the connection by its count and stays unchanged until the renderer's 4-byte
// acknowledgement. The engine's sendRaw, sendRawWithInstancePaths and sendProcessed prepare
// the model around these calls.
#include <cstdint>
#include <string>

#include "bridge/live/TransferBlock.h"
#include "bridge/scene/ExportData.h"

// How a live send ended.
enum class LiveSendResult {
  Sent,            // every section acknowledged
  NothingToSend,   // no instance in the scene model
  NotConnected,    // no sync connection: nothing reached the renderer, no block was made
  NotStarted,      // the scene could not be prepared or the transfer block made: nothing was
                   // sent and the connection stays in step
  TransferFailed,  // a send, an acknowledgement or the serialising failed, or the block lost
                   // its name to another process's; connection closed
};

// One transfer of `model`, with `info` as its info JSON, on the session's sync connection:
// `connected` and `connectionId` are the session's (connectionId as RenderSocket numbers its
// connections). NothingToSend without an instance; NotConnected (nothing made or sent, its
// block removed, `connected` cleared) unless `connected` and that connection is held now. The
// block is the connection's kept one, made or grown when missing or too small (NotStarted when
// it cannot be). A failed transfer, serialiser exceptions and a block that lost its name
// included, closes the connection (the renderer cannot be left half-way through a transfer),
// clears `connected`, removes the block (its name only while it still holds it) and prints one
// line. Throws only while sizing the block, before anything is sent.
[[nodiscard]] LiveSendResult sendThroughDataBlock(const ExportData& model,
                                                  const std::u16string& info, bool& connected,
                                                  std::uint64_t connectionId);
// The same with the instance-path section after the meshes (renderers of version 2.4 on).
[[nodiscard]] LiveSendResult sendThroughDataBlockWithPaths(const ExportData& model,
                                                           const std::u16string& info,
                                                           bool& connected,
                                                           std::uint64_t connectionId);

// How a transfer ended.
enum class TransferEnd {
  Acknowledged,     // every acknowledgement arrived, the block under its name at each
  NotAcknowledged,  // a send or an acknowledgement failed; the connection is closed
  BlockReplaced,    // after an acknowledgement the name referred to another process's block,
                    // which the renderer may have read in place of this one
};

// The transfer itself into `block`: header and info JSON, the material and instance
// sections, then each used mesh's positions, normals, uvs, a zero in place of the extra
// bytes, and indices, each announced with its count and acknowledged (a mesh's name goes out
// in one write with its positions' count, once they are in the block), then the final
// acknowledgement. After each acknowledgement the block must still hold its name. Stops at
// the first failure. Throws std::length_error for a section that would pass the block's end,
// or an array too long for the wire's int32 counts.
[[nodiscard]] TransferEnd transferScene(const ExportData& model, const std::u16string& info,
                                        const TransferBlock& block);
// As transferScene, but in place of the final acknowledgement the instance-path JSON as a
// string in the block, the int 1 and two acknowledgements.
[[nodiscard]] TransferEnd transferSceneWithPaths(const ExportData& model,
                                                 const std::u16string& info,
                                                 const TransferBlock& block);

// The block size `model` needs (see TransferSectionSizes): every material record, every
// instance record, the largest array of any mesh (used or not), the instance-path section.
std::uint64_t dataBlockSize(const ExportData& model);
// {"instance_paths":[path + "/" + material name per instance, in list order]} printed
// compactly as UTF-16; "null" without instances.
std::u16string instancePathsJson(const ExportData& model);

// The one diagnostic line of a failed live send: "live send fail! " + why, on standard error.
void reportLiveSendFailure(const std::string& why);
