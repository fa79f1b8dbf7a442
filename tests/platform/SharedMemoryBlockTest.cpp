// Named shared-memory blocks: readers never create, sizes are checked before mapping, and a
// block tells whether a name still refers to it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/SharedMemoryBlock.h"

namespace {

using platform::SharedMemoryBlock;
using Status = SharedMemoryBlock::OpenStatus;
using Access = SharedMemoryBlock::Access;

// Each name carries the process id, so separate test runs on one host do not meet in the same
// block; the tag keeps each test's blocks apart.
std::string uniqueName(const char* tag) { return "zelkshmtest" + std::to_string(::getpid()) + tag; }

TEST(SharedMemoryBlockTest, OpenExistingNeverCreatesAndRefusesOddNames) {
  SharedMemoryBlock out;
  const std::string missing = uniqueName("missing");
  for (Access a : {Access::ReadOnly, Access::ReadWrite})
    EXPECT_EQ(SharedMemoryBlock::openExisting(missing, 1, a, out), Status::Missing);
  // The object would appear under /dev/shm on Linux, so this shows that neither failed open,
  // read-only or read-write, created it.
  EXPECT_FALSE(std::filesystem::exists("/dev/shm/" + missing));
  EXPECT_FALSE(SharedMemoryBlock::unlink(missing));

  // Empty, slash-holding, 300-byte and embedded-NUL names all come back as Missing from
  // openExisting, and create refuses each of them.
  for (const std::string& bad :
       {std::string(), std::string("a/b"), std::string(300, 'x'), std::string("a\0b", 3)}) {
    EXPECT_EQ(SharedMemoryBlock::openExisting(bad, 1, Access::ReadOnly, out), Status::Missing);
    EXPECT_FALSE(SharedMemoryBlock::create(bad, 4).valid());
  }
  EXPECT_FALSE(SharedMemoryBlock::create(uniqueName("empty"), 0).valid());
}

TEST(SharedMemoryBlockTest, SizeIsCheckedAndWritesAreShared) {
  const std::string name = uniqueName("shared");
  SharedMemoryBlock writer = SharedMemoryBlock::create(name, 6);
  ASSERT_TRUE(writer.valid());
  EXPECT_EQ(writer.size(), 6u);
  writer.data()[5] = 0x5a;

  SharedMemoryBlock reader;
  // Asking for 7 bytes of a 6-byte block gives Unusable and leaves reader invalid, so the size is
  // checked before mapping.
  EXPECT_EQ(SharedMemoryBlock::openExisting(name, 7, Access::ReadOnly, reader), Status::Unusable);
  EXPECT_FALSE(reader.valid());
  ASSERT_EQ(SharedMemoryBlock::openExisting(name, 6, Access::ReadWrite, reader), Status::Ok);
  EXPECT_EQ(reader.size(), 6u) << "the whole block is mapped";
  EXPECT_EQ(reader.data()[5], 0x5a);
  // A write through the ReadWrite reader shows up in writer's mapping, so both map the same
  // memory.
  reader.data()[0] = 0x11;
  EXPECT_EQ(writer.data()[0], 0x11);

  SharedMemoryBlock moved = std::move(reader);
  EXPECT_FALSE(reader.valid());
  EXPECT_EQ(moved.data()[5], 0x5a);

  // Unlinking removes only the name: writer still reads its byte, while a later openExisting
  // reports Missing and leaves the passed block invalid even though it held a mapping.
  EXPECT_TRUE(SharedMemoryBlock::unlink(name));
  EXPECT_EQ(writer.data()[5], 0x5a) << "a mapping outlives the name";
  EXPECT_EQ(SharedMemoryBlock::openExisting(name, 1, Access::ReadOnly, moved), Status::Missing);
  EXPECT_FALSE(moved.valid());
}

TEST(SharedMemoryBlockTest, ANameRefersToTheBlockUntilItIsRemovedOrGivenToAnother) {
  const std::string name = uniqueName("named");
  SharedMemoryBlock first = SharedMemoryBlock::create(name, 8);
  ASSERT_TRUE(first.valid());
  SharedMemoryBlock reader;
  ASSERT_EQ(SharedMemoryBlock::openExisting(name, 8, Access::ReadOnly, reader), Status::Ok);
  EXPECT_TRUE(first.isNamed(name));
  EXPECT_TRUE(reader.isNamed(name)) << "the same block, opened";
  EXPECT_FALSE(first.isNamed(uniqueName("other")));
  EXPECT_FALSE(first.isNamed("a/b"));

  // As another process does: the name removed and a block of the same size made under it.
  ASSERT_TRUE(SharedMemoryBlock::unlink(name));
  // The answer is false as soon as the name is removed, before anything else takes it.
  EXPECT_FALSE(first.isNamed(name));
  // The same size of 8 means size alone cannot tell the new block from the old one.
  SharedMemoryBlock second = SharedMemoryBlock::create(name, 8);
  ASSERT_TRUE(second.valid());
  EXPECT_FALSE(first.isNamed(name));
  EXPECT_FALSE(reader.isNamed(name));
  EXPECT_TRUE(second.isNamed(name));

  SharedMemoryBlock moved = std::move(second);
  EXPECT_TRUE(moved.isNamed(name));
  // Both a moved-from block and one after reset answer false.
  EXPECT_FALSE(second.isNamed(name)) << "an empty block has no name";
  moved.reset();
  EXPECT_FALSE(moved.isNamed(name));
  EXPECT_TRUE(SharedMemoryBlock::unlink(name));
}

}  // namespace
