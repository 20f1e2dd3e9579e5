// The handoff between a reader and the thread that fills its blocks ahead: the blocks come in
// turn and whole, a block that holds the statement keeps the thread from filling the next one
// until it is handed back, more than two blocks are filled ahead only while those out hold few
// long values, and a stop request ends a thread that waits for a free block.
#include "db/FetchHandoff.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>
#include <vector>

namespace rowhaul {
namespace {

// In one thread: two blocks may be filled before the reader takes any; the third waits for
// the first to come back.
TEST(FetchHandoffTest, BlocksComeInTurnAndAreFilledAgainOnlyOnceHandedBack) {
  FetchHandoff handoff;
  handoff.start();
  ASSERT_TRUE(handoff.waitToFill());
  handoff.filled(0, false);
  ASSERT_TRUE(handoff.waitToFill());
  handoff.filled(1, false);
  EXPECT_EQ(handoff.next(FetchHandoff::kNoBlock), 0u);
  EXPECT_EQ(handoff.next(0), 1u);
  ASSERT_TRUE(handoff.waitToFill());
  handoff.filled(0, false);
  EXPECT_EQ(handoff.next(1), 0u);
  handoff.stop();
  EXPECT_FALSE(handoff.waitToFill());
}

// A thread fills numbered blocks as a fetching thread does, every third one holding the
// statement; the reader sees every number once, in order, from the block it was written into,
// and the thread never passes waitToFill while the reader has a block that holds the statement.
TEST(FetchHandoffTest, ThreadAndReaderHandOverEveryBlockInOrder) {
  constexpr int kFills = 2000;
  constexpr size_t kValues = 64;
  FetchHandoff handoff;
  std::vector<int> blocks[FetchHandoff::kBlocks];
  for (std::vector<int>& block : blocks) block.assign(kValues, -1);
  std::atomic<bool> readerHoldsStatement{false};
  std::atomic<int> fillsWhileHeld{0};
  handoff.start();
  std::thread filler([&] {
    size_t index = 0;
    for (int fill = 0; fill < kFills && handoff.waitToFill(); ++fill) {
      if (readerHoldsStatement) ++fillsWhileHeld;
      for (int& value : blocks[index]) value = fill;
      handoff.filled(index, fill % 3 == 0);
      index = (index + 1) % FetchHandoff::kBlocks;
    }
  });
  size_t block = FetchHandoff::kNoBlock;
  for (int fill = 0; fill < kFills; ++fill) {
    readerHoldsStatement = false;
    block = handoff.next(block);
    readerHoldsStatement = fill % 3 == 0;
    ASSERT_EQ(block, static_cast<size_t>(fill) % FetchHandoff::kBlocks);
    for (int value : blocks[block]) ASSERT_EQ(value, fill);
  }
  readerHoldsStatement = false;
  handoff.stop();
  filler.join();
  EXPECT_EQ(fillsWhileHeld, 0);
}

// The reader stops a thread that has filled both blocks and waits for one to come back.
TEST(FetchHandoffTest, StopEndsAThreadThatWaitsForAFreeBlock) {
  FetchHandoff handoff;
  handoff.start();
  std::atomic<int> filled{0};
  std::thread filler([&] {
    for (size_t index = 0; handoff.waitToFill(); index = (index + 1) % FetchHandoff::kBlocks) {
      handoff.filled(index, false);
      ++filled;
    }
  });
  EXPECT_EQ(handoff.next(FetchHandoff::kNoBlock), 0u);
  handoff.stop();
  filler.join();
  EXPECT_LE(filled, 3);
}

// With four blocks, the thread fills as many as the long values of the blocks out allow before
// the reader takes any, and no more until the reader hands one back; the next one it fills is
// the first block again.
TEST(FetchHandoffTest, FillsFurtherBlocksAheadOnlyWhileTheirLongValuesAreFew) {
  constexpr size_t kAhead = 1000;
  const struct {
    const char* what;
    size_t longBytes;  // of every block
    int filledAhead;
  } cases[] = {
      {"short rows only", 0, 4},
      {"a few long values", 300, 4},  // 900 bytes out before the fourth
      {"some long values", 400, 3},   // 1200 bytes out before the fourth
      {"large values", 2000, 2},      // as with two blocks
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FetchHandoff handoff;
    handoff.start(FetchHandoff::kMaxBlocks, kAhead);
    std::atomic<int> filled{0};
    std::thread filler([&] {
      for (size_t index = 0; handoff.waitToFill(); index = (index + 1) % FetchHandoff::kMaxBlocks) {
        handoff.filled(index, false, c.longBytes);
        ++filled;
      }
    });
    while (filled < c.filledAhead) std::this_thread::yield();
    // A thread that may not fill another stays where it is, however long it is given.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(filled, c.filledAhead);
    EXPECT_EQ(handoff.next(FetchHandoff::kNoBlock), 0u);
    EXPECT_EQ(handoff.next(0), 1u);
    while (filled < c.filledAhead + 1) std::this_thread::yield();
    for (size_t block = 2; block < static_cast<size_t>(c.filledAhead); ++block) {
      EXPECT_EQ(handoff.next(block - 1), block);
    }
    // The block the thread filled once the first came back comes next, in turn.
    EXPECT_EQ(handoff.next(static_cast<size_t>(c.filledAhead) - 1),
              static_cast<size_t>(c.filledAhead) % FetchHandoff::kMaxBlocks);
    handoff.stop();
    filler.join();
  }
}

// A thread fills four blocks in turn with long values of every size, as a fetching thread
// does; whenever it may fill one, the blocks out of its hands are at most three, and beyond one
// their long values at most the bytes allowed ahead. The reader sees every fill once, in order.
TEST(FetchHandoffTest, ThreadRunsAheadWithinItsBlocksAndBytes) {
  constexpr int kFills = 3000;
  constexpr size_t kAhead = 1000;
  const size_t longBytes[] = {0, 0, 700, 0, 300, 2500, 0, 0, 0, 100, 400};
  const size_t sizes = sizeof longBytes / sizeof longBytes[0];
  FetchHandoff handoff;
  int blocks[FetchHandoff::kMaxBlocks] = {-1, -1, -1, -1};
  // Counted by the reader before it hands a block back, so the thread never counts a block out
  // that the handoff has taken back already: what it sees out is never more than is.
  std::atomic<int> handedBack{0};
  std::atomic<int> beyondBlocks{0}, beyondBytes{0};
  handoff.start(FetchHandoff::kMaxBlocks, kAhead);
  std::thread filler([&] {
    size_t index = 0;
    for (int fill = 0; fill < kFills && handoff.waitToFill(); ++fill) {
      const int back = handedBack;
      size_t bytesOut = 0;
      for (int out = back; out < fill; ++out) bytesOut += longBytes[out % sizes];
      if (fill - back >= static_cast<int>(FetchHandoff::kMaxBlocks)) ++beyondBlocks;
      if (fill - back >= 2 && bytesOut > kAhead) ++beyondBytes;
      blocks[index] = fill;
      handoff.filled(index, false, longBytes[fill % sizes]);
      index = (index + 1) % FetchHandoff::kMaxBlocks;
    }
  });
  size_t block = FetchHandoff::kNoBlock;
  for (int fill = 0; fill < kFills; ++fill) {
    if (block != FetchHandoff::kNoBlock) ++handedBack;
    block = handoff.next(block);
    ASSERT_EQ(block, static_cast<size_t>(fill) % FetchHandoff::kMaxBlocks);
    ASSERT_EQ(blocks[block], fill);
  }
  handoff.stop();
  filler.join();
  EXPECT_EQ(beyondBlocks, 0);
  EXPECT_EQ(beyondBytes, 0);
}

}  // namespace
}  // namespace rowhaul
