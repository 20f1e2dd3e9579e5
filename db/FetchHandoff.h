// The handoff between ResultReader and the thread that fetches its rows ahead: which of the
// reader's two blocks of rows the thread may fill, which are filled and waiting for the
// reader, and the reader's request to stop. The blocks themselves need no lock: a block
// belongs to the thread from waitToFill to filled, and to the reader from next until the next
// call of next hands it back. Everything else of the reader stays on the reader's thread.
#pragma once

#include <cstddef>

#include "support/Mutex.h"

namespace rowhaul {

class FetchHandoff {
 public:
  static constexpr size_t kBlocks = 2;
  static constexpr size_t kNoBlock = kBlocks;

  FetchHandoff() = default;
  FetchHandoff(const FetchHandoff&) = delete;
  FetchHandoff& operator=(const FetchHandoff&) = delete;

  // Before the thread starts: every block free, none filled, block 0 the first to come.
  void start() EXCLUDES(mutex_);

  // The reader's side. Hands back usedUp, the block whose rows the reader has used up
  // (kNoBlock before the first), then waits for the next filled block and returns it. The
  // blocks come in turn: 0, 1, 0, ...
  size_t next(size_t usedUp) EXCLUDES(mutex_);
  // Asks the thread to stop: its next waitToFill, or the one it waits in, returns false.
  void stop() EXCLUDES(mutex_);

  // The thread's side. Waits until the thread may fill its next block (it fills them in
  // turn, as the reader takes them); false when the reader asked it to stop.
  bool waitToFill() EXCLUDES(mutex_);
  // The thread has filled block. holdsStatement: the reader reads some of its rows where the
  // statement stands, so no further block is fetched until the reader hands this one back.
  void filled(size_t block, bool holdsStatement) EXCLUDES(mutex_);

 private:
  Mutex mutex_;
  CondVar changed_;
  size_t freeBlocks_ GUARDED_BY(mutex_) = kBlocks;  // blocks the thread may fill
  size_t filledBlocks_ GUARDED_BY(mutex_) = 0;      // filled and not yet taken by next
  size_t taken_ GUARDED_BY(mutex_) = 0;             // the block next takes next
  size_t held_ GUARDED_BY(mutex_) = kNoBlock;       // a filled block that holds the statement
  bool stop_ GUARDED_BY(mutex_) = false;
};

}  // namespace rowhaul
