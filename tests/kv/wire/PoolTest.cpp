// Pools: reuse order, shared owners, several threads at once, and objects still held when the
// process exits.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "kv/wire/Pool.h"

namespace {

// A pooled type per test, so each starts from an empty pool. Counts constructions, resets
// and destructions, and notices being handed to two owners at once.
template <int Tag>
struct Probe {
  Probe() { ++constructed; }
  ~Probe() { ++destroyed; }
  void clear() {
    value = 0;
    ++resets;
    inUse = false;
  }
  static std::shared_ptr<Probe> create() {
    auto p = kv::createPooled<Probe>();
    if (p->inUse.exchange(true)) std::abort();  // handed out twice
    return p;
  }

  int value = 0;
  std::atomic<bool> inUse{false};
  static inline std::atomic<int> constructed{0}, destroyed{0}, resets{0};
};

TEST(Pool, ReleasedObjectsComeBackResetLastInFirstOut) {
  using P = Probe<1>;
  auto& pool = kv::Pool<P>::instance();
  P* first;
  {
    auto a = P::create();
    a->value = 42;
    first = a.get();
  }
  EXPECT_EQ(P::resets, 1);
  auto again = P::create();
  EXPECT_EQ(again.get(), first);
  EXPECT_EQ(again->value, 0);
  again.reset();

  auto a = P::create(), b = P::create();
  P *pa = a.get(), *pb = b.get();
  EXPECT_EQ(P::constructed, 2);
  a.reset();
  b.reset();
  EXPECT_EQ(pool.freeCount(), 2u);
  auto c = P::create(), d = P::create();
  EXPECT_EQ(c.get(), pb);
  EXPECT_EQ(d.get(), pa);
  EXPECT_EQ(P::constructed, 2) << "nothing new while free objects remain";
  EXPECT_EQ(pool.freeCount(), 0u);
  auto e = P::create();
  EXPECT_EQ(P::constructed, 3);
  EXPECT_EQ(P::destroyed, 0) << "pooled objects are never freed while the process runs";
}

TEST(Pool, SharedOwnersReturnTheObjectOnce) {
  using P = Probe<2>;
  auto& pool = kv::Pool<P>::instance();
  auto owner = P::create();
  std::vector<std::shared_ptr<P>> owners(3, owner);
  owner.reset();
  owners.pop_back();
  owners.pop_back();
  EXPECT_EQ(pool.freeCount(), 0u);
  EXPECT_EQ(P::resets, 0);
  owners.clear();
  EXPECT_EQ(pool.freeCount(), 1u);
  EXPECT_EQ(P::resets, 1);
}

// A type that keeps its state across reuse, as a record whose only producer sets every field.
struct Unreset {
  int value = 0;
};

}  // namespace

template <>
struct kv::PoolReset<Unreset> {
  void operator()(Unreset&) const {}
};

namespace {

TEST(Pool, ATypeMayKeepItsStateAcrossReuse) {
  std::shared_ptr<Unreset> a(kv::Pool<Unreset>::instance().acquire(), kv::releaser<Unreset>{});
  a->value = 5;
  Unreset* object = a.get();
  a.reset();
  auto b = kv::createPooled<Unreset>();
  EXPECT_EQ(b.get(), object);
  EXPECT_EQ(b->value, 5);
  kv::releaser<Unreset>{}(nullptr);  // a null pointer is ignored
}

TEST(Pool, ManyThreadsCreateAndRelease) {
  using P = Probe<3>;
  constexpr int kThreads = 8, kRounds = 3000;
  std::mutex exchangeMutex;
  std::vector<std::shared_ptr<P>>
      exchange;  // objects released by another thread than their creator
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        auto mine = P::create();
        if (mine->value != 0) std::abort();  // not reset
        mine->value = t + 1;
        auto passed = P::create();
        passed->value = -1;
        std::shared_ptr<P> other;
        {
          std::lock_guard<std::mutex> lock(exchangeMutex);
          exchange.push_back(std::move(passed));
          if (exchange.size() > 4) {
            other = std::move(exchange.front());
            exchange.erase(exchange.begin());
          }
        }
        if (mine->value != t + 1) std::abort();  // another thread got it too
      }
    });
  }
  for (auto& thread : threads) thread.join();
  exchange.clear();
  EXPECT_EQ(kv::Pool<P>::instance().freeCount(), size_t(P::constructed.load()));
  EXPECT_EQ(P::resets, 2 * kThreads * kRounds);
  EXPECT_LE(P::constructed, 3 * kThreads + 5);
}

// At exit the pool frees its free list and every object released later. Destructors report
// on standard error, which the death test matches; the Sanitize build checks that no release
// touches freed memory and nothing leaks.
struct ExitProbe {
  ~ExitProbe() { std::fprintf(stderr, "freed %d\n", id); }
  void clear() {}
  int id = 0;
};

struct Holder {
  std::shared_ptr<ExitProbe> held;
};

TEST(PoolDeathTest, ObjectsStillHeldAtExitAreFreed) {
  EXPECT_EXIT(
      {
        static Holder early;  // destroyed after its pool's exit step
        auto make = [](int id) {
          auto p = kv::createPooled<ExitProbe>();
          p->id = id;
          return p;
        };
        early.held = make(3);
        auto spare = make(1);
        static Holder late;  // destroyed before
        late.held = make(2);
        spare.reset();  // on the free list at exit
        std::exit(0);
      },
      testing::ExitedWithCode(0), "freed 1\nfreed 2\nfreed 3\n");
}

}  // namespace
