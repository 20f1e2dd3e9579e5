#include "engine/TargetWriters.h"

#include <sqlext.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "db/Statement.h"
#include "engine/ForeignKeyOrder.h"
#include "support/HeldLines.h"

namespace rowhaul {

namespace {

// How long the front chunk may go without finishing a statement before the chunks behind it
// that hold rows give way: far longer than one statement takes, short enough for a wait
// through the commit order to cost little.
constexpr std::chrono::milliseconds kStall(1000);

// A deadlock or a serialization failure: the server undid the statement (or the whole
// transaction) for the sake of another, and it may go through when written again.
bool mentionsDeadlock(const std::string& lines) {
  return lines.find("SQL error 40001: ") != std::string::npos ||
         lines.find("SQL error 40P01: ") != std::string::npos;
}

// The server gave up waiting for a lock (MariaDB's innodb_lock_wait_timeout, PostgreSQL's
// lock_timeout): the statement is undone, and the lock may be one a chunk behind holds.
bool mentionsLockTimeout(const std::string& lines) {
  return lines.find("SQL error 55P03: ") != std::string::npos ||
         lines.find("Lock wait timeout exceeded") != std::string::npos;
}

}  // namespace

size_t blockBytes(const RowBlock& block, size_t columns) {
  size_t bytes = 0;
  for (size_t k = 0; k < block.rows * columns; ++k) bytes += block.values[k].data.size();
  return bytes;
}

TargetWriters::TargetWriters(const std::string& table, const std::string& sqlTable,
                             const std::string& shownTable,
                             const std::vector<ColumnType>& types,
                             const std::vector<std::string>& columnList,
                             const std::vector<ConnectionHandle>& connections,
                             const MultiRowInserts& known, const WriterLimits& limits)
    : table_(table), columns_(types.size()), limits_(limits) {
  for (const ConnectionHandle& connection : connections) {
    writers_.push_back(
        std::make_unique<Writer>(sqlTable, shownTable, types, connection, known, limits,
                                 columnList));
  }
  for (size_t k = 0; k < writers_.size(); ++k) {
    writers_[k]->thread = std::thread([this, k] { run(k); });
  }
}

void TargetWriters::stop() {
  {
    MutexLock lock(mutex_);
    stopping_ = true;
  }
  changed_.notifyAll();
  for (const auto& writer : writers_) {
    if (writer->thread.joinable()) writer->thread.join();
  }
}

RowBlock TargetWriters::freeBlock() {
  MutexLock lock(mutex_);
  if (free_.empty()) return RowBlock();
  RowBlock block = std::move(free_.back());
  free_.pop_back();
  block.rows = 0;
  return block;
}

bool TargetWriters::submit(RowBlock block, bool endsChunk) {
  const size_t bytes = blockBytes(block, columns_);
  const int64_t rows = static_cast<int64_t>(block.rows);
  MutexLock lock(mutex_);
  while (!failed_ && rowsInFlight_ > 0 &&
         (bytesInFlight_ + bytes > limits_.bytesInFlight ||
          rowsInFlight_ + rows > limits_.rowsInFlight)) {
    changed_.wait(mutex_);
  }
  if (failed_) return reportFailure();
  if (!chunkOpen_) {
    chunks_.emplace_back();
    chunks_.back().id = nextChunk_++;
    chunkOpen_ = true;
  }
  Chunk& chunk = chunks_.back();
  chunk.rows += rows;
  chunk.bytes += bytes;
  bytesInFlight_ += bytes;
  rowsInFlight_ += rows;
  chunk.blocks.push_back(std::move(block));
  if (endsChunk || chunk.rows >= limits_.chunkRows || chunk.bytes >= limits_.chunkBytes) {
    chunk.closed = true;
    chunkOpen_ = false;
  }
  changed_.notifyAll();
  return true;
}

void TargetWriters::closeChunk() {
  if (!chunkOpen_) return;
  chunks_.back().closed = true;
  chunkOpen_ = false;
  changed_.notifyAll();
}

bool TargetWriters::settle() {
  MutexLock lock(mutex_);
  closeChunk();
  while (!failed_ && nextCommit_ != nextChunk_) changed_.wait(mutex_);
  return !failed_ || reportFailure();
}

int64_t TargetWriters::committed() {
  MutexLock lock(mutex_);
  return committedRows_;
}

bool TargetWriters::reportFailure() {
  // Every chunk behind the failing one is rolled back first: what the summary counts and
  // what the target holds agree when the lines appear.
  while (busy_ > 0) changed_.wait(mutex_);
  if (!reported_) printHeld(failureLines_);
  reported_ = true;
  return false;
}

void TargetWriters::run(size_t writer) {
  const int64_t step = static_cast<int64_t>(writers_.size());
  MutexLock lock(mutex_);
  for (int64_t id = static_cast<int64_t>(writer);; id += step) {
    while (!stopping_ && !failed_ && nextChunk_ <= id) changed_.wait(mutex_);
    if (stopping_ || failed_) return;
    ++busy_;
    writeChunk(*writers_[writer], chunks_[static_cast<size_t>(id - nextCommit_)]);
    --busy_;
    changed_.notifyAll();
  }
}

template <typename Ready>
bool TargetWriters::waitFor(const Chunk& chunk, bool holdsRows, Ready ready) {
  using Clock = std::chrono::steady_clock;
  uint64_t seen = frontProgress_;
  Clock::time_point giveUp = Clock::now() + kStall;
  for (;;) {
    if (abandoned(chunk)) return false;
    if (ready()) return true;
    if (!holdsRows || inFront(chunk)) {
      changed_.wait(mutex_);
      continue;
    }
    if (giveWayTo_ == nextCommit_) return false;
    if (frontProgress_ != seen) {
      seen = frontProgress_;
      giveUp = Clock::now() + kStall;
    }
    if (!changed_.waitUntil(mutex_, giveUp) && frontProgress_ == seen && !ready()) {
      return false;
    }
  }
}

TargetWriters::Written TargetWriters::writeBlocks(Writer& writer, Chunk& chunk,
                                                  std::string& lines, int64_t& inserted) {
  inserted = 0;
  for (size_t next = 0;; ++next) {
    const bool arrived =
        waitFor(chunk, next > 0, [&]() REQUIRES(mutex_) {
          return chunk.blocks.size() > next || chunk.closed;
        });
    if (!arrived) return abandoned(chunk) ? Written::Abandoned : Written::Again;
    if (next == chunk.blocks.size()) return Written::All;
    RowBlock& block = chunk.blocks[next];
    // Only a statement that begins in front sees every row before its own.
    const bool front = inFront(chunk);
    writer.holdsRows = true;
    mutex_.unlock();
    const size_t rows = block.rows;
    writer.batch.exchange(block);
    int64_t sent = 0;
    bool ok = false;
    {
      HeldLines held;
      ok = writer.batch.send(sent);
      if (!ok) lines = held.take();
    }
    // The chunk keeps its rows for a commit the database refuses; the batch need not.
    writer.batch.forgetSent();
    writer.batch.exchange(block);
    block.rows = rows;
    mutex_.lock();
    inserted += sent;
    if (front) {
      ++frontProgress_;
      changed_.notifyAll();
    }
    if (ok) continue;
    if (!front || mentionsDeadlock(lines)) return Written::Again;
    // A lock the front chunk waited for too long may be held by a chunk behind, which gives
    // way only after a while without progress in front: those chunks give way now, and the
    // front chunk is written again. A wait on a lock nobody of this table holds is a failure.
    if (mentionsLockTimeout(lines) && othersHoldRows(writer)) {
      giveWayTo_ = chunk.id;
      changed_.notifyAll();
      return Written::Again;
    }
    return Written::Failed;
  }
}

bool TargetWriters::othersHoldRows(const Writer& writer) const {
  for (const auto& other : writers_) {
    if (other.get() != &writer && other->holdsRows) return true;
  }
  return false;
}

void TargetWriters::writeChunk(Writer& writer, Chunk& chunk) {
  for (;;) {
    std::string lines;
    int64_t inserted = 0;
    Written written = writeBlocks(writer, chunk, lines, inserted);
    if (written == Written::All || written == Written::Failed) {
      if (waitFor(chunk, true, [&]() REQUIRES(mutex_) { return inFront(chunk); })) {
        mutex_.unlock();
        // A failing row: the rows in front of it stay, as they would with one connection,
        // unless their commit is refused for one of them, which is then the failure.
        const int64_t rows = written == Written::Failed ? inserted : chunk.rows;
        int64_t committed = 0;
        bool ok = false;
        {
          HeldLines held;
          ok = commitChunk(writer, chunk, rows, committed);
          if (!ok) lines = held.take();
        }
        ok = ok && written == Written::All;
        mutex_.lock();
        writer.holdsRows = false;
        finishFront(chunk, ok, committed, std::move(lines));
        return;
      }
      written = abandoned(chunk) ? Written::Abandoned : Written::Again;
    }
    mutex_.unlock();
    {
      HeldLines quiet;  // what is rolled back is written again or never counted
      writer.connection->rollback();
    }
    mutex_.lock();
    writer.holdsRows = false;
    changed_.notifyAll();
    if (written == Written::Abandoned) return;
    // Written again only once the chunks behind that were asked to give way have let go.
    while (giveWayTo_ == chunk.id && !abandoned(chunk) && othersHoldRows(writer)) {
      changed_.wait(mutex_);
    }
    if (!waitFor(chunk, false, [&]() REQUIRES(mutex_) { return inFront(chunk); })) return;
  }
}

bool TargetWriters::commitChunk(Writer& writer, const Chunk& chunk, int64_t rows,
                                int64_t& committed) {
  using Result = Connection::CommitResult;
  Connection& connection = *writer.connection;
  const Result result = connection.commitUnlessRefused(false);
  if (result == Result::Committed) committed = rows;
  if (result == Result::Failed) printLine("unable to commit table %s\n", table_.c_str());
  if (result != Result::Refused) return result == Result::Committed;
  const size_t count = static_cast<size_t>(rows);
  std::vector<InsertValue> kept;
  for (const RowBlock& block : chunk.blocks) {
    const size_t take = std::min(block.rows, count - kept.size() / columns_);
    kept.insert(kept.end(), block.values.begin(),
                block.values.begin() + static_cast<ptrdiff_t>(take * columns_));
  }
  // Rows [done, end) hold one that a commit refuses; the rows before done are committed. A part
  // that commits moves done on; a refused one narrows the search to itself. A table whose rows
  // may refer to later ones, which would make a part hide a refused row, has no writers.
  size_t done = 0, end = count;
  while (done < count) {
    const size_t part = end - done == 1 ? done + 1 : done + (end - done) / 2;
    const bool alone = part - done == 1;
    int64_t inserted = 0;
    const bool sent = writer.batch.resend(kept, done, part, inserted);
    writer.batch.forgetSent();
    if (!sent) {
      // The rows of the part in front of the failing one stay, as every failure leaves them.
      if (connection.commit()) committed += inserted;
      return false;
    }
    switch (connection.commitUnlessRefused(alone)) {
      case Result::Committed:
        committed += inserted;
        done = part;
        if (done == end) end = count;
        break;
      case Result::Refused:
        if (alone) {
          writer.batch.reportRefused(kept, done);
          return false;
        }
        end = part;
        break;
      case Result::Failed:
        printLine("unable to commit table %s\n", table_.c_str());
        return false;
    }
  }
  return true;
}

void TargetWriters::finishFront(Chunk& chunk, bool ok, int64_t rows, std::string lines) {
  committedRows_ += rows;
  if (!ok) {
    failed_ = true;
    failedChunk_ = chunk.id;
    failureLines_ = std::move(lines);
  }
  bytesInFlight_ -= chunk.bytes;
  rowsInFlight_ -= chunk.rows;
  // Every block is kept for reuse: the blocks alive are those the limits let be in flight,
  // and their values' storage is filled again without allocating, on the main thread, instead
  // of freed here.
  for (RowBlock& block : chunk.blocks) free_.push_back(std::move(block));
  chunks_.pop_front();
  ++nextCommit_;
  ++frontProgress_;
  changed_.notifyAll();
}

bool refersToItself(Connection& target, const CatalogTable& table) {
  if (!target.hasFunction(SQL_API_SQLFOREIGNKEYS)) return false;
  HeldLines quiet;  // a catalog that cannot answer only costs the table its extra connections
  StatementHandle statement = target.createStatement();
  // The catalog's rows of the keys that refer to the table; column 7 names the referring one.
  constexpr SQLUSMALLINT kForeignKeyTable = 7;
  if (!statement->foreignKeys(table.name.c_str(),
                              table.schema.empty() ? nullptr : table.schema.c_str())) {
    return false;
  }
  std::string child;
  while (statement->fetch()) {
    if (statement->getData(kForeignKeyTable, child) && sameTable(child, table.name)) return true;
  }
  return false;
}

}  // namespace rowhaul
