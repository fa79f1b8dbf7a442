// Aligned storage and the borrowing array. Run under the Sanitize build, these also show that
// no borrow outlives its bytes and that nothing is released twice or leaked.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <numeric>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "ku/aligned.h"
#include "ku/aligned_array.h"
#include "ku/aligned_vector.h"
#include "ku/types.h"

namespace {

using Array = ku::AlignedArray<int32_t>;

// True when the address is a multiple of 64, the alignment that alignedMalloc and the arrays'
// blocks are checked for.
bool aligned64(const void* p) { return reinterpret_cast<uintptr_t>(p) % 64 == 0; }

// An owning array holding 0, 1, ..., n-1, with room for `capacity` elements.
Array iota(size_t n, size_t capacity = 0) {
  // Reserving first fixes the capacity, and resizeDiscard within capacity keeps that block. For
  // example, iota(5, 9) gives size 5, capacity 9, holding 0 to 4. With capacity 0 the block is
  // exactly n elements.
  Array a;
  a.reserve(capacity > n ? capacity : n);
  a.resizeDiscard(n);
  std::iota(a.begin(), a.end(), 0);
  return a;
}

// The sizes are compared first, so a shorter array fails before any element past its end is read.
bool holdsIota(const Array& a, size_t n) {
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != int32_t(i)) return false;
  }
  return true;
}

// The state a moved-from array is left in: no block, no borrow, size and capacity 0.
void expectEmpty(const Array& a) {
  EXPECT_EQ(a.data(), nullptr);
  EXPECT_EQ(a.size(), 0u);
  EXPECT_EQ(a.capacity(), 0u);
  EXPECT_FALSE(a.isBorrowed());
}

// A 12-byte request at alignment 64 yields a block whose whole 64 rounded bytes may be written.
// alignedFree must accept both the result of a zero-size request and a null pointer.
TEST(AlignedMalloc, RoundsUpToTheAlignment) {
  auto* block = static_cast<uint8_t*>(ku::alignedMalloc(12, 64));
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(aligned64(block));
  std::memset(block, 0xAB, 64);  // the whole rounded block is usable (AddressSanitizer checks)
  ku::alignedFree(block);
  ku::alignedFree(ku::alignedMalloc(0, 64));
  ku::alignedFree(nullptr);
}

// Rounding up to a multiple of 64 adds up to 63. (SIZE_MAX - 62) + 63 is 2^64, which wraps to 0.
// alignedMalloc must return null here rather than a tiny block.
TEST(AlignedMalloc, SizeThatWrapsWhenRoundedGivesNull) {
  EXPECT_EQ(ku::alignedMalloc(SIZE_MAX, 64), nullptr);
  EXPECT_EQ(ku::alignedMalloc(SIZE_MAX - 62, 64), nullptr);
}

// A copy shares the source's block, and its capacity reports the source's size, 10, not its 16. A
// borrower has no claim on the owner's spare room. The first write gives the copy an exact
// 10-element block, and the source keeps its block and values.
TEST(AlignedArrayCopy, BorrowsAndCopiesOnFirstWrite) {
  Array source = iota(10, 16);
  const int32_t* block = source.data();
  EXPECT_TRUE(aligned64(block));

  Array copy(source);
  EXPECT_TRUE(copy.isBorrowed());
  EXPECT_EQ(copy.data(), block);
  EXPECT_EQ(copy.capacity(), 10u);  // the source's size, not its capacity
  EXPECT_TRUE(copy == source);

  copy.mutableData()[3] = 99;  // first write: the copy gets its own exact-size block
  EXPECT_FALSE(copy.isBorrowed());
  EXPECT_NE(copy.data(), block);
  EXPECT_TRUE(aligned64(copy.data()));
  EXPECT_EQ(copy.capacity(), 10u);
  EXPECT_EQ(copy[3], 99);
  EXPECT_TRUE(holdsIota(source, 10));
  EXPECT_EQ(source.data(), block);
  EXPECT_FALSE(copy == source);
}

// The write happens through the pointer or reference after the accessor returns. So each writable
// accessor must detach before returning. end()[-5] reaches element 0 of the five.
TEST(AlignedArrayCopy, EveryWritableAccessDetaches) {
  const Array source = iota(5);
  struct Access {
    const char* what;
    void (*write)(Array&);
  };
  const Access accesses[] = {
      {"operator[]", [](Array& a) { a[0] = -1; }},
      {"begin", [](Array& a) { *a.begin() = -1; }},
      {"end", [](Array& a) { a.end()[-5] = -1; }},
      {"mutableData", [](Array& a) { a.mutableData()[0] = -1; }},
  };
  for (const Access& access : accesses) {
    Array copy = source;
    access.write(copy);
    EXPECT_FALSE(copy.isBorrowed()) << access.what;
    EXPECT_EQ(copy[0], -1) << access.what;
    EXPECT_TRUE(holdsIota(source, 5)) << access.what;
  }
}

// A borrowing array's destructor must leave the block alone. Reading source afterwards lets
// AddressSanitizer catch a block freed by a copy.
TEST(AlignedArrayCopy, DestroyingABorrowingArrayReleasesNothing) {
  Array source = iota(8);
  { Array copy(source); }
  { Array copy = source; }
  EXPECT_TRUE(holdsIota(source, 8));  // read after the copies are gone
}

// The view points into a's own block. So assigning from it, like self-assignment, must not release
// that block; a stays its owner with capacity 12.
TEST(AlignedArrayAssign, SelfAndOwnElementsChangeNothing) {
  Array a = iota(6, 12);
  const int32_t* block = a.data();
  Array& alias = a;
  a = alias;
  EXPECT_EQ(a.data(), block);
  EXPECT_FALSE(a.isBorrowed());
  EXPECT_EQ(a.capacity(), 12u);

  Array view(a);
  a = view;  // a copy borrowing a's own elements
  EXPECT_EQ(a.data(), block);
  EXPECT_FALSE(a.isBorrowed());
  EXPECT_EQ(a.capacity(), 12u);
  EXPECT_TRUE(holdsIota(a, 6));
}

// Copy assignment from an owner frees the target's own block and then borrows the source's
// elements, as the copy constructor does.
TEST(AlignedArrayAssign, CopyAssignmentReleasesTheOwnBlockAndBorrows) {
  Array target = iota(4);
  const Array source = iota(7);
  target = source;  // target's old block must not leak (LeakSanitizer)
  EXPECT_TRUE(target.isBorrowed());
  EXPECT_EQ(target.data(), source.data());
  EXPECT_EQ(target.size(), 7u);
}

// Moves must be noexcept so std::vector moves rather than copies on reallocation. A move hands
// over the block and leaves the source as expectEmpty describes. Assigning from a temporary must
// take its block, because a borrow would dangle once the temporary dies.
TEST(AlignedArrayMove, ConstructionAndAssignmentTakeOverTheBlock) {
  static_assert(std::is_nothrow_move_constructible_v<Array>);
  static_assert(std::is_nothrow_move_assignable_v<Array>);

  Array source = iota(5, 9);
  const int32_t* block = source.data();
  Array moved(std::move(source));
  expectEmpty(source);
  EXPECT_EQ(moved.data(), block);
  EXPECT_EQ(moved.capacity(), 9u);

  Array target = iota(3);
  target = iota(20);  // from a temporary: must own, not borrow the dying temporary
  EXPECT_FALSE(target.isBorrowed());
  EXPECT_TRUE(holdsIota(target, 20));

  Array& alias = target;
  target = std::move(alias);
  EXPECT_TRUE(holdsIota(target, 20));
}

// The view borrows owner's block. Moving it into owner must keep that block alive, since the
// view's pointer is the block owner already holds. Afterwards owner owns six elements and the view
// is empty.
TEST(AlignedArrayMove, MovingABorrowOfItsOwnBlockIntoTheOwnerKeepsTheBlock) {
  Array owner = iota(6);
  Array view(owner);
  owner = std::move(view);
  EXPECT_FALSE(owner.isBorrowed());
  EXPECT_TRUE(holdsIota(owner, 6));
  expectEmpty(view);
}

TEST(AlignedArrayMove, ElementsSurviveVectorReallocation) {
  // A throwing move would make the vector copy, i.e. borrow from elements it then destroys.
  std::vector<Array> arrays;
  // Forty push_backs force the vector to reallocate several times, moving every earlier array each
  // time.
  for (size_t i = 0; i < 40; ++i) arrays.push_back(iota(i + 1));
  for (size_t i = 0; i < arrays.size(); ++i) {
    EXPECT_FALSE(arrays[i].isBorrowed());
    EXPECT_TRUE(holdsIota(arrays[i], i + 1)) << i;
  }
}

// A case starts either from an owner with size and capacity, or from a borrow of size elements. It
// calls resizeDiscard(n), then checks the capacity and whether the data pointer stayed the same.
struct ResizeCase {
  const char* what;
  size_t size, capacity;  // owning start, or borrowing `size` elements when capacity is 0
  size_t n;
  size_t expectCapacity;
  bool keepsBlock;
};

// An owner within capacity keeps its block. Past it, the new capacity is max(n, 2 * size): 10/10
// to 11 gives 20, 11/20 to 25 gives max(25, 22) = 25, and 10/100 to 101 gives max(101, 20) = 101.
// A borrow always detaches to exactly n elements.
TEST(AlignedArrayResizeDiscard, CapacityFollowsTheSizeNotTheCapacity) {
  const ResizeCase cases[] = {
      {"borrowing 100 -> 5: exactly 5", 100, 0, 5, 5, false},
      {"borrowing 100 -> 0: empty", 100, 0, 0, 0, false},
      {"borrowing 10 -> 15: no doubling of a forgotten borrow", 10, 0, 15, 15, false},
      {"owning 10/10 -> 3: block stays", 10, 10, 3, 10, true},
      {"owning 10/10 -> 10: block stays", 10, 10, 10, 10, true},
      {"owning 10/10 -> 11: twice the size", 10, 10, 11, 20, false},
      {"owning 11/20 -> 25: n wins", 11, 20, 25, 25, false},
      {"owning 10/100 -> 101: size doubled is less", 10, 100, 101, 101, false},
  };
  for (const ResizeCase& c : cases) {
    const Array owner = iota(c.size);
    Array a;
    if (c.capacity == 0) {
      // Copy assignment makes a borrow of owner's elements.
      a = owner;
    } else {
      a = iota(c.size, c.capacity);
    }
    const int32_t* before = a.data();
    a.resizeDiscard(c.n);
    EXPECT_EQ(a.size(), c.n) << c.what;
    EXPECT_EQ(a.capacity(), c.expectCapacity) << c.what;
    EXPECT_FALSE(a.isBorrowed()) << c.what;
    EXPECT_EQ(a.data() == before, c.keepsBlock) << c.what;
    if (c.n != 0) {
      EXPECT_TRUE(aligned64(a.data())) << c.what;
    }
    std::fill(a.begin(), a.end(), -7);  // every element is writable (AddressSanitizer)
    // Writing the whole detached block must not have reached owner's elements.
    EXPECT_TRUE(holdsIota(owner, c.size)) << c.what;
  }
}

// 10 to 11 gives max(11, 2 * 10) = 20. Then, at size 11, 25 gives max(25, 22) = 25.
TEST(AlignedArrayResizeDiscard, TheSequenceFromTheGrowthRule) {
  Array a = iota(10);
  a.resizeDiscard(11);
  EXPECT_EQ(a.capacity(), 20u);
  a.resizeDiscard(25);
  EXPECT_EQ(a.capacity(), 25u);
}

// Growth keeps the values. reserve on a borrow always detaches: 4 below the size gives exactly the
// size, 10. reserve(12) gives max(12, 2 * 10) = 20 in a block of its own.
TEST(AlignedArrayReserve, KeepsContentsAndDetaches) {
  Array a = iota(10, 100);
  a.reserve(101);
  EXPECT_EQ(a.capacity(), 101u);
  EXPECT_TRUE(holdsIota(a, 10));

  const Array owner = iota(10);
  Array small(owner);
  small.reserve(4);  // no growth, but the borrow ends
  EXPECT_FALSE(small.isBorrowed());
  EXPECT_EQ(small.capacity(), 10u);
  EXPECT_TRUE(holdsIota(small, 10));

  Array big(owner);
  big.reserve(12);
  EXPECT_FALSE(big.isBorrowed());
  EXPECT_EQ(big.capacity(), 20u);
  EXPECT_TRUE(holdsIota(big, 10));
  EXPECT_EQ(owner.data() == big.data(), false);
}

// Appending one value at a time doubles the capacity: 1, 2, 4, and so on to 1024, which is 11
// distinct values. Each growth is max(needed, 2 * size).
TEST(AlignedArrayAppend, GrowsByDoublingAndKeepsContents) {
  Array a;
  std::vector<size_t> capacities;
  for (int32_t i = 0; i < 1000; ++i) {
    a.append(&i, 1);
    if (capacities.empty() || capacities.back() != a.capacity()) capacities.push_back(a.capacity());
  }
  EXPECT_TRUE(holdsIota(a, 1000));
  EXPECT_EQ(capacities.size(), 11u);  // 1, 2, 4, ..., 1024: amortised constant time
  EXPECT_EQ(capacities.back(), 1024u);
}

TEST(AlignedArrayAppend, FromItsOwnElements) {
  // Growing: the values live in the block being replaced.
  Array a = iota(6);
  a.append(a.data(), a.size());
  ASSERT_EQ(a.size(), 12u);
  for (size_t i = 0; i < 12; ++i) EXPECT_EQ(a[i], int32_t(i % 6)) << i;

  // Not growing: the values stay in the same block.
  Array b = iota(4, 16);
  b.append(b.data() + 1, 3);
  const int32_t expect[] = {0, 1, 2, 3, 1, 2, 3};
  ASSERT_EQ(b.size(), 7u);
  EXPECT_EQ(std::memcmp(b.data(), expect, sizeof expect), 0);

  // Borrowing: the values are the borrowed elements; the owner is untouched.
  const Array owner = iota(3);
  Array c(owner);
  c.append(c.data(), 3);
  EXPECT_FALSE(c.isBorrowed());
  const int32_t expectC[] = {0, 1, 2, 0, 1, 2};
  ASSERT_EQ(c.size(), 6u);
  EXPECT_EQ(std::memcmp(c.data(), expectC, sizeof expectC), 0);
  EXPECT_TRUE(holdsIota(owner, 3));
}

TEST(AlignedArrayShrinkAndClear, StateTransitions) {
  // shrinkToFit at size 0 frees the block and leaves the empty state.
  Array zero = iota(0, 8);
  zero.shrinkToFit();
  expectEmpty(zero);

  // Spare room is dropped by moving to an exact 5-element aligned block. A second call on an exact
  // block keeps it.
  Array spare = iota(5, 32);
  spare.shrinkToFit();
  EXPECT_EQ(spare.capacity(), 5u);
  EXPECT_TRUE(holdsIota(spare, 5));
  EXPECT_TRUE(aligned64(spare.data()));
  const int32_t* exact = spare.data();
  spare.shrinkToFit();
  EXPECT_EQ(spare.data(), exact);

  // shrinkToFit leaves a borrow as it is, since a borrow has no spare room of its own.
  const Array owner = iota(7);
  Array view(owner);
  view.shrinkToFit();
  EXPECT_TRUE(view.isBorrowed());
  EXPECT_EQ(view.data(), owner.data());

  // clear only sets the size to 0. mutableData on an empty borrow then detaches to no block at
  // all, so it returns null and the capacity becomes 0.
  view.clear();  // keeps the borrow
  EXPECT_TRUE(view.isBorrowed());
  EXPECT_EQ(view.size(), 0u);
  EXPECT_EQ(view.mutableData(), nullptr);  // detaches zero elements
  EXPECT_FALSE(view.isBorrowed());
  EXPECT_EQ(view.capacity(), 0u);

  // Clearing an owner keeps its block and capacity for reuse.
  Array own = iota(7);
  const int32_t* block = own.data();
  own.clear();
  EXPECT_EQ(own.data(), block);
  EXPECT_EQ(own.capacity(), 7u);
}

// borrow frees the array's own block and then views three foreign floats starting at foreign[1],
// so a[2] is 4. The capacity equals the count borrowed. Null with a count of 3 throws
// invalid_argument, while null with 0 is accepted.
TEST(AlignedArrayBorrow, ViewsForeignElementsWithoutOwningThem) {
  alignas(4) static const float foreign[5] = {1, 2, 3, 4, 5};
  ku::AlignedArray<float> a;
  a.resizeDiscard(100);  // this block must be released by borrow (LeakSanitizer)
  a.borrow(foreign + 1, 3);
  EXPECT_TRUE(a.isBorrowed());
  EXPECT_EQ(a.data(), foreign + 1);
  EXPECT_EQ(a.capacity(), 3u);
  EXPECT_EQ(a[2], 4.0f);
  a.mutableData()[0] = 9;  // copies; never writes the foreign bytes
  EXPECT_EQ(foreign[1], 2.0f);

  ku::AlignedArray<float> none;
  EXPECT_THROW(none.borrow(nullptr, 3), std::invalid_argument);
  none.borrow(nullptr, 0);
  EXPECT_EQ(none.size(), 0u);
  // Destroying `a` after a borrow must not free the static bytes.
  ku::AlignedArray<float> b;
  b.borrow(foreign, 5);
}

// Not a constant, so the compiler does not warn about the copy the throw prevents.
volatile size_t hugeCount = SIZE_MAX - 1;

// SIZE_MAX / 4 + 1 int32 elements is 2^64 bytes, which wraps to 0. reserve(SIZE_MAX / 2) wraps the
// same way. 4 + hugeCount wraps the size to 2. Each must throw bad_alloc before changing anything,
// so an owner keeps block, capacity 8 and values, and a borrow stays a borrow.
TEST(AlignedArrayFailure, OverflowingSizesThrowAndLeaveTheArrayAsItWas) {
  const Array owner = iota(4);
  struct Op {
    const char* what;
    void (*run)(Array&);
  };
  const Op ops[] = {
      {"resizeDiscard(SIZE_MAX)", [](Array& a) { a.resizeDiscard(SIZE_MAX); }},
      {"resizeDiscard(bytes wrap)", [](Array& a) { a.resizeDiscard(SIZE_MAX / 4 + 1); }},
      {"reserve(bytes wrap)", [](Array& a) { a.reserve(SIZE_MAX / 2); }},
      {"append(count wraps size)", [](Array& a) { a.append(a.data(), hugeCount); }},
  };
  for (const Op& op : ops) {
    Array own = iota(4, 8);
    const int32_t* block = own.data();
    EXPECT_THROW(op.run(own), std::bad_alloc) << op.what;
    EXPECT_EQ(own.data(), block) << op.what;
    EXPECT_EQ(own.capacity(), 8u) << op.what;
    EXPECT_TRUE(holdsIota(own, 4)) << op.what;

    Array view(owner);
    EXPECT_THROW(op.run(view), std::bad_alloc) << op.what;
    EXPECT_TRUE(view.isBorrowed()) << op.what;
    EXPECT_TRUE(holdsIota(view, 4)) << op.what;
  }
}

TEST(AlignedArrayEquality, SizeThenPointerThenBytes) {
  const Array a = iota(9);
  Array b = iota(9);
  EXPECT_TRUE(a == b);
  b[8] = 100;
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a != b);
  EXPECT_FALSE(a == iota(8));
  EXPECT_TRUE(Array() == iota(0, 4));
  const Array view(a);
  EXPECT_TRUE(view == a);

  // Bytes, not values: +0 and -0 differ.
  ku::AlignedArray<float> plus, minus;
  const float p = 0.0f, m = -0.0f;
  plus.append(&p, 1);
  minus.append(&m, 1);
  EXPECT_FALSE(plus == minus);
}

TEST(AlignedArrayVectorTypes, HoldFloat3TightlyPackedAndAligned) {
  ku::AlignedArray<ku::float3> points;
  const ku::float3 p[3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  points.append(p, 3);
  EXPECT_TRUE(aligned64(points.data()));
  // A float3 holds three floats with no padding, so element 2's second float is flat index 2 * 3 +
  // 1 = 7, which is 8.
  EXPECT_EQ(reinterpret_cast<const float*>(points.data())[7], 8.0f);  // flat floats
}

// Resizing within capacity, down or back up, keeps the block. Going to 101 gives a capacity of
// 200, twice the old 100, and index 199 is writable. A failed resize(SIZE_MAX) throws and leaves
// size 101 and capacity 200.
TEST(AlignedVector, ResizeGrowsWithoutKeepingAndReleasesOnDestruction) {
  ku::AlignedVector<uint8_t> v;
  EXPECT_EQ(v.data(), nullptr);
  v.resize(100);
  EXPECT_TRUE(aligned64(v.data()));
  EXPECT_EQ(v.capacity(), 100u);
  std::memset(v.data(), 1, 100);
  const uint8_t* block = v.data();
  v.resize(40);
  EXPECT_EQ(v.data(), block);
  v.resize(100);  // within capacity: same block
  EXPECT_EQ(v.data(), block);
  v.resize(101);
  EXPECT_EQ(v.capacity(), 200u);
  v[200 - 1] = 7;  // whole capacity usable
  EXPECT_THROW(v.resize(SIZE_MAX), std::bad_alloc);
  EXPECT_EQ(v.size(), 101u);
  EXPECT_EQ(v.capacity(), 200u);
}

}  // namespace
