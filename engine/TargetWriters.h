// One table's rows written through several connections to the new database at once, for
// BatchedRows. The main thread reads and computes the rows and hands them over in blocks, one
// insert statement's worth each, in row order; consecutive blocks make a chunk, and chunk k
// goes to writer k mod N, each writer a thread with a connection of its own. A writer writes
// its chunk in a transaction of its own, and the chunks are committed strictly in their
// order, each as soon as it and every chunk before it are written: whenever the process ends,
// the table holds a prefix of the rows.
//
// Only the chunk in front (every chunk before it committed) can tell a failing row: rows of a
// chunk behind it may fail or wait only because of rows in front that are not committed yet
// (a key or a reference the front chunk is still writing). So a chunk behind that fails, or
// that holds written rows while the front chunk makes no progress (the front may be waiting
// on a row of it: a wait through the commit order that no server sees as a deadlock), is
// rolled back and written again once it is in front; a deadlock reported to the front chunk is
// the same, and so is a lock wait the server gave up in front while chunks behind held rows
// (they give way at once, then). A chunk is kept until it is committed, so that it can be
// written again.
//
// When the front chunk fails for good, the rows in front of the failing row are committed, the
// chunks behind it are rolled back, and the failure's lines (held by the writer, since every
// line is printed by the main thread in row order) are printed when the main thread next
// hands a block over or waits for the writers. A table whose rows must see each other while
// they are written (a foreign key to itself) is written through one connection by the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "db/Connection.h"
#include "engine/CatalogColumns.h"
#include "engine/InsertBatch.h"
#include "support/Mutex.h"

namespace rowhaul {

struct WriterLimits {
  int64_t chunkRows;       // a chunk ends at the block that reaches this many rows...
  size_t chunkBytes;       // ... or this many bytes of values
  // Handed over and not yet committed, at most (the main thread waits): bytes of values, and
  // rows, which bound what the rows take beside their values.
  size_t bytesInFlight;
  int64_t rowsInFlight;
  int64_t batchRows;       // of every writer's InsertBatch
  int64_t maxParameters;
};

// The bytes of values a block holds, as the limits count them.
size_t blockBytes(const RowBlock& block, size_t columns);

class TargetWriters {
 public:
  // One writer per connection; the connections are in manual-commit mode and used by nothing
  // else until the writers are gone. table names the table in the commit's failure line;
  // sqlTable, shownTable, types and columnList are those of InsertBatch, and every writer
  // starts from what known holds of the target's multi-row inserts.
  TargetWriters(const std::string& table, const std::string& sqlTable,
                const std::string& shownTable, const std::vector<ColumnType>& types,
                const std::vector<std::string>& columnList,
                const std::vector<ConnectionHandle>& connections, const MultiRowInserts& known,
                const WriterLimits& limits);
  TargetWriters(const TargetWriters&) = delete;
  TargetWriters& operator=(const TargetWriters&) = delete;
  // Stops the writers, rolling back what is not committed.
  ~TargetWriters() { stop(); }
  // The same, early: committed() is final afterwards.
  void stop() EXCLUDES(mutex_);

  // A block to fill (with InsertBatch::exchange): one whose rows are committed, or a new one.
  RowBlock freeBlock() EXCLUDES(mutex_);
  // Hands over a block of rows; endsChunk ends the chunk after it (a commit is due). Waits
  // while too much is in flight. False after the lines of an earlier failure.
  bool submit(RowBlock block, bool endsChunk) EXCLUDES(mutex_);
  // Waits until every block handed over is committed: true, or false after the failure's
  // lines. Blocks may be handed over again after a true result.
  bool settle() EXCLUDES(mutex_);
  // Rows committed so far.
  int64_t committed() EXCLUDES(mutex_);

 private:
  struct Chunk {
    int64_t id = 0;
    std::deque<RowBlock> blocks;  // a deque: the writer holds one while the next comes in
    bool closed = false;          // no more blocks come
    int64_t rows = 0;
    size_t bytes = 0;
  };
  struct Writer {
    Writer(const std::string& sqlTable, const std::string& shownTable,
           const std::vector<ColumnType>& types, ConnectionHandle connection,
           const MultiRowInserts& known, const WriterLimits& limits,
           const std::vector<std::string>& columnList)
        : connection(connection),
          known(known),
          batch(sqlTable, types, connection, this->known, limits.batchRows,
                limits.maxParameters, columnList, shownTable) {
      // The chunks keep the rows for a commit the database refuses (writeChunk).
      batch.keepNoSentRows();
    }
    ConnectionHandle connection;
    // Its transaction holds rows (and the locks of their keys); under the mutex.
    bool holdsRows = false;
    MultiRowInserts known;  // the writer's own: it learns on its connection alone
    InsertBatch batch;
    std::thread thread;
  };
  // How writing a chunk's blocks ended.
  enum class Written { All, Failed, Again, Abandoned };

  // A writer's thread. Its chunk, its connection and its batch are its own while it works on
  // them, so it lets go of the mutex for every call to the driver.
  void run(size_t writer) EXCLUDES(mutex_);
  void writeChunk(Writer& writer, Chunk& chunk) REQUIRES(mutex_);
  // lines are those of a failing statement; inserted counts the rows that went in.
  Written writeBlocks(Writer& writer, Chunk& chunk, std::string& lines, int64_t& inserted)
      REQUIRES(mutex_);
  // Waits until ready(); false when the writers stop or a chunk in front failed, and for a
  // chunk behind that holds rows when the front makes no progress.
  template <typename Ready>
  bool waitFor(const Chunk& chunk, bool holdsRows, Ready ready) REQUIRES(mutex_);
  bool inFront(const Chunk& chunk) const REQUIRES(mutex_) { return chunk.id == nextCommit_; }
  bool othersHoldRows(const Writer& writer) const REQUIRES(mutex_);
  bool abandoned(const Chunk& chunk) const REQUIRES(mutex_) {
    return stopping_ || (failed_ && failedChunk_ < chunk.id);
  }
  // Commits the front chunk's transaction, which holds its first rows rows (fewer than the
  // chunk's when a row failed after them); one the database refuses on a constraint it checks
  // at commit (a deferred foreign key) sends those rows again in parts, each committed,
  // until the row that no commit takes is found and reported as a failed insert, as
  // BatchedRows does through one connection. committed counts the rows that stay; true when
  // all of them do.
  bool commitChunk(Writer& writer, const Chunk& chunk, int64_t rows, int64_t& committed);
  // The front chunk is done: committed with its rows, or failed, with the rows in front of
  // the failure committed and the failure's lines.
  void finishFront(Chunk& chunk, bool ok, int64_t rows, std::string lines) REQUIRES(mutex_);
  // The failure's lines once, when the writers are idle.
  bool reportFailure() REQUIRES(mutex_);
  void closeChunk() REQUIRES(mutex_);

  const std::string table_;
  const size_t columns_;
  const WriterLimits limits_;
  std::vector<std::unique_ptr<Writer>> writers_;

  Mutex mutex_;
  CondVar changed_;
  // Not yet committed, in order; chunks_[0] has id nextCommit_. A writer's chunk stays where
  // it is while the deque grows at the back and shrinks at the front.
  std::deque<Chunk> chunks_ GUARDED_BY(mutex_);
  std::vector<RowBlock> free_ GUARDED_BY(mutex_);
  int64_t nextCommit_ GUARDED_BY(mutex_) = 0;
  int64_t nextChunk_ GUARDED_BY(mutex_) = 0;  // id of the chunk the next block goes to
  bool chunkOpen_ GUARDED_BY(mutex_) = false;  // the last chunk of chunks_ takes more blocks
  size_t bytesInFlight_ GUARDED_BY(mutex_) = 0;
  int64_t rowsInFlight_ GUARDED_BY(mutex_) = 0;
  // Grows with every statement or commit of the front chunk.
  uint64_t frontProgress_ GUARDED_BY(mutex_) = 0;
  // The chunk in front that gave up a lock wait while chunks behind held rows: while it is in
  // front, those chunks give way at once.
  int64_t giveWayTo_ GUARDED_BY(mutex_) = -1;
  int64_t committedRows_ GUARDED_BY(mutex_) = 0;
  size_t busy_ GUARDED_BY(mutex_) = 0;  // writers inside writeChunk
  bool stopping_ GUARDED_BY(mutex_) = false;
  bool failed_ GUARDED_BY(mutex_) = false;
  bool reported_ GUARDED_BY(mutex_) = false;
  int64_t failedChunk_ GUARDED_BY(mutex_) = 0;
  std::string failureLines_ GUARDED_BY(mutex_);
};

// Whether a foreign key of the table refers to the table itself, as the target's catalog lists
// them; false when it cannot tell. Such a table is written through one connection: its rows
// may refer to rows in front of them that another connection has not committed yet.
bool refersToItself(Connection& target, const CatalogTable& table);

}  // namespace rowhaul
