// The rows of one table on their way into the target, for copyTable and the staging pass:
// collected into an InsertBatch, sent when it is full, when its values reach kStatementBytes
// (shared among the writers of several connections) or when a commit is due (so that commits
// fall between statements), committed every commitRows rows or intervalBytes of values and
// counted in the table's report; and the end of such a table: its last commit and its summary.
// With options.jobs above 1 the statements are written through that many connections at once
// (TargetWriters), cut in the same places.
#pragma once

#include <cstddef>
#include <memory>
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

  // The values of the next row, one per column that gets one, to be filled in place.
  InsertValue* nextRow() { return batch_.nextRow(); }
  // The row of nextRow is complete; the batch goes when it is due. False after the failure
  // lines of a failed insert or commit.
  bool add();
  // Sends the rows collected so far: those read before a failed or stopped one, so that a row
  // failing there is the failure the table reports, as it came first.
  bool sendPending();
  // The end of a table that copied: sends what is pending and commits it. False after the
  // failure lines.
  bool finish() { return sendPending() && (commit_.uncommitted() == 0 || commit()); }
  // Ends the table for a stop request: sends and commits what it holds and prints "Stopped by
  // SIGINT after N rows of table T" with the shown name ("after staging N rows" for the staging
  // pass). Always false.
  bool stop(const std::string& table, bool staging = false);

 private:
  bool send();
  // The bytes of values at which the collected rows go as one statement: kStatementBytes for
  // one connection, shared among the writers of several.
  size_t statementBytes() const;
  // Hands the collected rows to the writers, made on first use, with sent the result; false
  // when the target takes them through one connection after all.
  bool handOver(bool& sent);
  bool startWriters();
  bool settleWriters();
  void countCommitted();
  // Commits the rows since the last commit. When the database refuses the commit on a
  // constraint it checks at commit (a deferred foreign key), they go again in parts, each
  // committed, until the row that no commit takes is found: the rows in front of it stay, and
  // it is reported as a failed insert with its diagnostics and query line.
  bool commit();
  bool findRefusedRow();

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
  std::unique_ptr<TargetWriters> writers_;
  bool writersTried_ = false;
  int64_t intervalRows_ = 0;    // handed to the writers since the last commit interval began
  int64_t countedCommits_ = 0;  // of the writers' committed rows, added to commit_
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
