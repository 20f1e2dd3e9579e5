#include "db/FetchHandoff.h"

#include <algorithm>
#include <iterator>

namespace rowhaul {

void FetchHandoff::start(size_t blocks, size_t aheadBytes) {
  MutexLock lock(mutex_);
  blocks_ = std::clamp(blocks, kBlocks, kMaxBlocks);
  aheadBytes_ = aheadBytes;
  freeBlocks_ = blocks_;
  filledBlocks_ = 0;
  taken_ = 0;
  held_ = kNoBlock;
  std::fill(std::begin(longBytes_), std::end(longBytes_), 0);
  longBytesOut_ = 0;
  stop_ = false;
}

size_t FetchHandoff::next(size_t usedUp) {
  MutexLock lock(mutex_);
  if (usedUp != kNoBlock) {
    // The thread may fill the block again, and fetch on.
    ++freeBlocks_;
    if (held_ == usedUp) held_ = kNoBlock;
    longBytesOut_ -= longBytes_[usedUp];
    longBytes_[usedUp] = 0;
    changed_.notifyAll();
  }
  while (filledBlocks_ == 0) changed_.wait(mutex_);
  --filledBlocks_;
  const size_t block = taken_;
  taken_ = (taken_ + 1) % blocks_;
  return block;
}

void FetchHandoff::stop() {
  MutexLock lock(mutex_);
  stop_ = true;
  changed_.notifyAll();
}

bool FetchHandoff::roomAhead() const {
  if (freeBlocks_ == 0) return false;
  return blocks_ - freeBlocks_ < kBlocks || longBytesOut_ <= aheadBytes_;
}

bool FetchHandoff::waitToFill() {
  MutexLock lock(mutex_);
  // A block that is read where the statement stands keeps the statement there.
  while (!stop_ && (!roomAhead() || held_ != kNoBlock)) changed_.wait(mutex_);
  if (stop_) return false;
  --freeBlocks_;
  return true;
}

void FetchHandoff::filled(size_t block, bool holdsStatement, size_t longBytes) {
  MutexLock lock(mutex_);
  ++filledBlocks_;
  if (holdsStatement) held_ = block;
  longBytes_[block] = longBytes;
  longBytesOut_ += longBytes;
  changed_.notifyAll();
}

}  // namespace rowhaul
