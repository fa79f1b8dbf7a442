// The two info records on their own: every truncation fails and gives the half-read record
// back to its pool, and what each pool hands out again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "kv/scene/InstanceInfo.h"
#include "kv/scene/PropertyInfo.h"
#include "kv/wire/Pool.h"
#include "tests/kv/scene/SceneFixtures.h"
#include "tests/kv/wire/WireStreams.h"

namespace {

using namespace kvtest;

TEST(InfoRecords, EveryTruncationFailsAndReturnsTheRecord) {
  // For each record, every prefix on every stream kind has to fail with the end-of-data text.
  // Afterwards the pool must hold the record again.
  auto scene = everyKindScene(17, 4);
  const struct {
    std::string wire;
    std::function<void(std::istream&)> read;
    std::function<size_t()> freeCount;
  } cases[] = {
      {wireOf(*scene->instanceInfos[1]), [](std::istream& in) { kv::InstanceInfo::create(in); },
       [] { return kv::Pool<kv::InstanceInfo>::instance().freeCount(); }},
      {wireOf(*scene->propertyInfos[0]), [](std::istream& in) { kv::PropertyInfo::create(in); },
       [] { return kv::Pool<kv::PropertyInfo>::instance().freeCount(); }},
  };
  for (const auto& c : cases) {
    for (StreamKind kind : kStreamKinds) {
      for (size_t length = 0; length < c.wire.size(); ++length) {
        Input in(kind, c.wire.substr(0, length));
        // Measured before each attempt, so a record that is not returned to the pool shows up as a
        // drop.
        const size_t before = c.freeCount();
        ASSERT_EQ(errorOf([&] { c.read(*in); }), "Unexpected end of data")
            << name(kind) << ", " << length << " of " << c.wire.size();
        // The record taken for the read (a new one when the pool was empty) is back.
        EXPECT_EQ(c.freeCount(), std::max<size_t>(before, 1));
      }
    }
  }
}

TEST(InfoRecords, PoolsResetInstanceInfosAndKeepPropertyInfoValues) {
  auto scene = everyKindScene(19, 4);
  const std::string instanceWire = wireOf(*scene->instanceInfos[1]);
  const std::string propertyWire = wireOf(*scene->propertyInfos[0]);
  scene.reset();

  ku::MemoryStream instanceIn(instanceWire.data(), instanceWire.size());
  // The pointer returned by create is a temporary, so the record goes back to the pool at the end
  // of the statement. Only its address is kept, for the identity check below.
  kv::InstanceInfo* instance = kv::InstanceInfo::create(instanceIn).get();  // read, released
  // The pool hands back the record that was released just before, so the two addresses match.
  kv::InstanceInfo& reused = *kv::Pool<kv::InstanceInfo>::instance().acquire();
  EXPECT_EQ(&reused, instance);
  EXPECT_TRUE(reused.path.empty() && reused.parentPath.empty() && reused.transforms.empty());
  EXPECT_FALSE(reused.transforms.isBorrowed()) << "a view of the stream is not kept";
  // Returns the record taken by hand, so the pool is back where it was before the property checks.
  kv::releaser<kv::InstanceInfo>{}(&reused);

  ku::MemoryStream propertyIn(propertyWire.data(), propertyWire.size());
  kv::PropertyInfo* property = kv::PropertyInfo::create(propertyIn).get();
  std::shared_ptr<kv::PropertyInfo> again = kv::PropertyInfo::create();
  // The same record comes back from the pool with its strings, ints and fixed-size values from the
  // read intact; only its data array is emptied.
  ASSERT_EQ(again.get(), property);
  EXPECT_EQ(again->stringA, "a");
  EXPECT_EQ(again->stringD, "dddd");
  EXPECT_EQ(again->intA, -7);
  EXPECT_EQ(std::memcmp(again->valueB, "valueB??", 8), 0);
  EXPECT_TRUE(again->data.empty() && !again->data.isBorrowed())
      << "a view of the stream is not kept";
}

}  // namespace
