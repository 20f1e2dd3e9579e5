// The handoff between a reader and the thread that fills its blocks ahead: the blocks come in
// turn and whole, a block that holds the statement keeps the thread from filling the next one
// until it is handed back, and a stop request ends a thread that waits for a free block.
#include "db/FetchHandoff.h"

#include <gtest/gtest.h>

#include <atomic>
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

}  // namespace
}  // namespace rowhaul
