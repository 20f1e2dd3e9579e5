// The rows of one table on their way into the target, for copyTable and the staging pass:
// collected into an InsertBatch, sent when it is full, when its values reach kStatementBytes
// (shared among the writers of several connections) or when a commit is due (so that commits
// fall between statements), committed every commitRows rows or intervalBytes of values (rows
// alone where none are kept for a refused commit) and counted in the table's report; and the
// end of such a table: its last commit and its summary.
// With options.jobs above 1 the statements are written through that many connections at once
// (TargetWriters), cut in the same places, once the rows make more than one chunk; those of a
// table that fits one go through this connection alone.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/Connection.h"
#include "db/ResultReader.h"
#include "engine/CatalogColumns.h"
#include "engine/CopyOptions.h"
#include "engine/InsertBatch.h"
#include "engine/TableReport.h"
#include "engine/TargetCommit.h"
#include "engine/TargetWriters.h"

namespace rowhaul {

// The values one insert statement carries at most, in bytes: large values make statements of
// fewer rows instead of a statement's worth of memory many times over.
constexpr size_t kStatementBytes = 4 << 20;
// The values sent since the last commit, at most, in bytes, by default (CopyOptions): a commit
// is due once they reach it, so that the rows a refused commit sends again are always kept, in
// a few statements' worth of memory.
constexpr size_t kIntervalBytes = CopyOptions().intervalBytes;

class BatchedRows {
 public:
  // sqlTable is the table as the insert names it, shownTable as the failure lines do (empty:
  // sqlTable); types are the catalog types of the columns that get values, in column order,
  // and columnList their names, as the insert writes them, when the insert leaves some out
  // (InsertBatch); targetInserts what the inserts into target have learnt so far. Nothing is
  // prepared before the first row is sent.
  BatchedRows(std::string sqlTable, const std::vector<ColumnType>& types,
              const ConnectionHandle& target, MultiRowInserts& targetInserts,
              const CopyOptions& options, TargetCommit& commit, TableReport& report,
              const std::vector<std::string>& columnList = {}, std::string shownTable = {});
  BatchedRows(const BatchedRows&) = delete;
  BatchedRows& operator=(const BatchedRows&) = delete;
  // Waits for the writers, rolling back what they have not committed, and counts what they
  // have.
  ~BatchedRows();

  // The table as the new database's catalog lists it, asked whether the table refers to
  // itself once the writers would start (its rows may refer to rows in front of them that
  // another connection has not committed: the table then goes through one connection, whatever
  // the jobs) or once a commit is refused (its rows may refer to later ones). Without it, the
  // table is taken not to.
  void setCatalogTable(const CatalogTable* table) { catalogTable_ = table; }

  // The values of the next row, one per column that gets one, to be filled in place.
  InsertValue* nextRow() { return batch_.nextRow(); }
  // The row of nextRow is complete; the batch goes when it is due. False after the failure
  // lines of a failed insert or commit.
  bool add();
  // Sends the rows collected so far: those read before a failed or stopped one, so that a row
  // failing there is the failure the table reports, as it came first.
  bool sendPending();
  // The end of a table that copied: sends what is pending and commits it, unless it is left
  // to a later commit (TargetCommit::leavesWaiting). False after the failure lines.
  bool finish() { return sendPending() && (commit_.leavesWaiting() || commitSent()); }
  // The same, for a table that a failure ends at the next row, always committing: true when
  // the rows in front of it went in and are committed, and its lines may follow. A row among
  // them that a commit refuses (a deferred foreign key) is the table's failure instead, as it
  // comes first.
  bool finishBeforeFailure() { return sendPending() && commitSent(); }
  // Ends the table for a stop request: sends and commits what it holds and prints "Stopped by
  // SIGINT after N rows of table T" with the shown name ("after staging N rows" for the staging
  // pass). Always false.
  bool stop(const std::string& table, bool staging = false);

 private:
  bool send();
  // Sends the collected rows through this connection, committing when a commit is due; counted
  // tells that the table's report has counted them already.
  bool sendHere(bool counted);
  // The bytes of values at which the collected rows go as one statement: kStatementBytes for
  // one connection, shared among the writers of several.
  size_t statementBytes() const;
  // Whether bytes of values since the last commit make a commit due.
  bool intervalFull(size_t bytes) const;
  // Hands the collected rows to the writers, with sent the result; false when the target takes
  // them through one connection after all. The writers start only once the rows held for them
  // make one chunk: a table whose rows fit one chunk goes through this connection alone, as it
  // would through the first writer, without the other connections and threads.
  bool handOver(bool& sent);
  // Whether the collected rows go to the writers, started or still to be: several jobs, and
  // a target not yet found to take one writer only.
  bool handsOver() const { return options_.jobs > 1 && (writers_ || !writersTried_); }
  // The limits of the writers, for jobs connections.
  WriterLimits writerLimits(int64_t jobs) const;
  // Commits what this connection holds, starts the writers and hands them the held rows;
  // without writers (the table goes through one connection after all) the held rows stay for
  // the caller. False after the failure lines.
  bool startWriters();
  bool openWriters();
  // Sends the held rows through this connection.
  bool sendHeld();
  void dropHeld();
  bool settleWriters();
  void countCommitted();
  // Commits the rows since the last commit. When the database refuses the commit on a
  // constraint it checks at commit (a deferred foreign key), they go again in parts, each
  // committed, until the first row that cannot be committed with every row before it is found:
  // the rows in front of it stay, and it is reported as a failed insert with its diagnostics
  // and query line.
  bool commit();
  bool commitSent() { return commit_.uncommitted() == 0 || commit(); }
  bool findRefusedRow();
  bool refersToItself();

  std::string sqlTable_;
  std::string shownTable_;
  std::vector<ColumnType> types_;
  std::vector<std::string> columnList_;
  ConnectionHandle target_;
  MultiRowInserts& targetInserts_;
  InsertBatch batch_;
  const CopyOptions& options_;
  TargetCommit& commit_;
  TableReport& report_;
  size_t pendingBytes_ = 0;
  // Of the values sent through this connection since the last commit: a commit is due at
  // options_.intervalBytes.
  size_t intervalBytes_ = 0;
  std::unique_ptr<TargetWriters> writers_;
  bool writersTried_ = false;
  // Rows collected for the writers before they start, in blocks of one statement each: the
  // first chunk, full once it would be closed (by its rows, its bytes or the commit interval).
  std::vector<RowBlock> held_;
  int64_t heldRows_ = 0;
  size_t heldBytes_ = 0;
  bool heldEndsInterval_ = false;
  bool heldChunkFull_ = false;
  int64_t intervalRows_ = 0;    // handed to the writers since the last commit interval began
  int64_t countedCommits_ = 0;  // of the writers' committed rows, added to commit_
  const CatalogTable* catalogTable_ = nullptr;
  std::optional<bool> refersToItself_;
};

// Column k of the reader's current row as a value to insert: its bytes when the reader reads
// them; a text that is the null marker stands for NULL, as it does everywhere.
void takeValue(const ResultReader& reader, size_t k, InsertValue& value);
// The same, moving a long value's storage instead of copying it (ResultReader::moveValue):
// reader.value(k) is then no longer the row's value.
void moveValue(ResultReader& reader, size_t k, InsertValue& value);

// After a row the driver failed to deliver: its diagnostics and "problem fetching data".
void reportReadFailure(ResultReader& reader);

// The last commit of a table that copied (copied true) or failed, then its summary, which
// counts what the target holds. True when the table copied and its commit went through.
bool finishTable(bool copied, TargetCommit& commit, TableReport& report);

}  // namespace rowhaul
