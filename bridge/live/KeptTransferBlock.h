#pragma once
// The transfer block kept between the live sends of one sync connection. Making a block costs
// the system a fresh, zeroed page for every byte, many times the copy into it; so the block a
// connection's first send makes stays mapped and its later sends copy into memory already
// mapped. The renderer opens the block by name at each send and reads only what is announced,
// so it sees the same name, announcements and bytes as with a fresh block.
//
// The block's name is one per machine and the process holds one renderer connection at a
// time, so the process keeps at most one block, tagged with the connection it serves. It goes
// as soon as that connection ends (RenderSocket tells it): its session's DisConnect or
// destruction, a failed send, or any later connect that replaces it (another session's, its
// own again, the link command's), answered or refused. It also goes at unload.
//
// Other host processes on the machine use the same name: a send of theirs removes the name and
// makes a block of its own under it. A kept block is therefore reused only while the name still
// refers to it (else the send makes a fresh one, as a first send does), and its name is removed
// only while it still does, so no process reads or removes another's block. Sends of two
// processes at the very same moment can still meet under the one name, as fresh blocks would:
// the send whose block lost its name then fails (LiveSend.h) rather than report bytes the
// renderer may have read from the other block.
#include <cstdint>

#include "bridge/live/TransferBlock.h"

// The block for a send of `size` bytes on the connection `connectionId` (non-zero): the kept
// block when it serves that connection, holds `size` bytes and still holds the current name;
// otherwise the kept block is removed first and a fresh one made and kept (grown by a quarter
// over a block that only was too small, so a mesh that grows a little at each edit does not
// make a fresh block at every send). Null, keeping nothing, when no block can be made.
[[nodiscard]] TransferBlock* keptTransferBlock(std::uint64_t connectionId, std::uint64_t size);

// Removes the kept block when it serves `connectionId` (its name only while the name still
// refers to it); else nothing.
void releaseTransferBlock(std::uint64_t connectionId);

// The kept block's size, 0 when none is kept.
std::uint64_t keptTransferBlockSize();
