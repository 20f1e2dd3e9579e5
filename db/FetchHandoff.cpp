#include "db/FetchHandoff.h"

namespace rowhaul {

void FetchHandoff::start() {
  MutexLock lock(mutex_);
  freeBlocks_ = kBlocks;
  filledBlocks_ = 0;
  taken_ = 0;
  held_ = kNoBlock;
  stop_ = false;
}

size_t FetchHandoff::next(size_t usedUp) {
  MutexLock lock(mutex_);
  if (usedUp != kNoBlock) {
    // The thread may fill the block again, and fetch on.
    ++freeBlocks_;
    if (held_ == usedUp) held_ = kNoBlock;
    changed_.notifyAll();
  }
  while (filledBlocks_ == 0) changed_.wait(mutex_);
  --filledBlocks_;
  const size_t block = taken_;
  taken_ = (taken_ + 1) % kBlocks;
  return block;
}

void FetchHandoff::stop() {
  MutexLock lock(mutex_);
  stop_ = true;
  changed_.notifyAll();
}

bool FetchHandoff::waitToFill() {
  MutexLock lock(mutex_);
  // A block that is read where the statement stands keeps the statement there.
  while (!stop_ && (freeBlocks_ == 0 || held_ != kNoBlock)) changed_.wait(mutex_);
  if (stop_) return false;
  --freeBlocks_;
  return true;
}

void FetchHandoff::filled(size_t block, bool holdsStatement) {
  MutexLock lock(mutex_);
  ++filledBlocks_;
  if (holdsStatement) held_ = block;
  changed_.notifyAll();
}

}  // namespace rowhaul
