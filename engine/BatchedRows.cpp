#include "engine/BatchedRows.h"

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <utility>

#include "model/TableDirective.h"
#include "support/Counted.h"
#include "support/HeldLines.h"
#include "support/StopRequest.h"

namespace rowhaul {

namespace {

// Rows handed to the writers and not yet committed, in bytes at most, shared by all of them:
// what one connection keeps of a commit interval, so that N writers hold what one does.
constexpr size_t kBytesInFlight = kIntervalBytes;

}  // namespace

BatchedRows::BatchedRows(std::string sqlTable, const std::vector<ColumnType>& types,
                         const ConnectionHandle& target, MultiRowInserts& targetInserts,
                         const CopyOptions& options, TargetCommit& commit, TableReport& report,
                         const std::vector<std::string>& columnList, std::string shownTable)
    : sqlTable_(std::move(sqlTable)),
      shownTable_(std::move(shownTable)),
      types_(types),
      columnList_(columnList),
      target_(target),
      targetInserts_(targetInserts),
      batch_(sqlTable_, types, target, targetInserts, options.batchRows, options.maxParameters,
             columnList, shownTable_),
      options_(options),
      commit_(commit),
      report_(report) {
  // The rows since the last commit are kept only to be sent again after a refused commit.
  if (!commit_.refusable()) batch_.keepNoSentRows();
}

BatchedRows::~BatchedRows() {
  if (!writers_) return;
  writers_->stop();
  countCommitted();
}

bool BatchedRows::add() {
  pendingBytes_ += batch_.add();
  const int64_t uncommitted = handsOver() ? intervalRows_ : commit_.uncommitted();
  const bool due = batch_.full() || pendingBytes_ >= statementBytes() ||
                   uncommitted + batch_.pending() >= options_.commitRows ||
                   (!writers_ && intervalFull(intervalBytes_ + pendingBytes_));
  return !due || send();
}

bool BatchedRows::intervalFull(size_t bytes) const {
  // The bytes bound the memory of the rows kept for a refused commit: a table that keeps none
  // commits by its rows alone, and spares a SQLite file's syncs on large values.
  return commit_.refusable() && bytes >= options_.intervalBytes;
}

size_t BatchedRows::statementBytes() const {
  // Until the target is known to take one writer only, statements are cut for the writers
  // it may have: each writer's driver holds a statement's worth of values in its buffers.
  return handsOver() ? kStatementBytes / static_cast<size_t>(options_.jobs) : kStatementBytes;
}

bool BatchedRows::sendPending() {
  if (batch_.pending() > 0 && !send()) return false;
  if (!held_.empty()) return sendHeld();
  return !writers_ || settleWriters();
}

WriterLimits BatchedRows::writerLimits(int64_t jobs) const {
  // A chunk is a commit interval's share of the rows, or of kBytesInFlight for large values.
  // In flight are as many chunks as there are writers and one more, so that every writer
  // has its chunk while the next one is filled; the rows are bounded as well as their values,
  // since a row takes memory beside its values.
  const int64_t chunkRows = (options_.commitRows + jobs - 1) / jobs;
  return WriterLimits{chunkRows,
                      kBytesInFlight / static_cast<size_t>(jobs + 1),
                      kBytesInFlight,
                      chunkRows * (jobs + 1),
                      options_.batchRows,
                      options_.maxParameters};
}

bool BatchedRows::openWriters() {
  writersTried_ = true;
  if (refersToItself()) return false;
  std::vector<ConnectionHandle> connections = {target_};
  {
    // A connection the server refuses (too many sessions) only leaves fewer writers: the
    // lines stay those of one connection.
    HeldLines quiet;
    for (size_t k = 0; static_cast<int64_t>(connections.size()) < options_.jobs; ++k) {
      ConnectionHandle another = target_->another(k);
      if (!another || (another->autocommit() && !another->setAutocommit(false))) break;
      connections.push_back(another);
    }
  }
  if (connections.size() < 2) return false;
  writers_ = std::make_unique<TargetWriters>(
      commit_.table(), sqlTable_, shownTable_, types_, columnList_, connections, targetInserts_,
      writerLimits(static_cast<int64_t>(connections.size())));
  return true;
}

bool BatchedRows::handOver(bool& sent) {
  if (!handsOver()) return false;
  const int64_t rows = batch_.pending();
  intervalRows_ += rows;
  const bool endsInterval = intervalRows_ >= options_.commitRows;
  if (endsInterval) intervalRows_ = 0;
  RowBlock block = writers_ ? writers_->freeBlock() : RowBlock();
  batch_.exchange(block);
  report_.rowsInserted(rows);
  if (!writers_ && !heldChunkFull_) {
    // The held rows are the first chunk, full by the measures of the writers' chunks.
    const WriterLimits limits = writerLimits(options_.jobs);
    heldRows_ += rows;
    heldBytes_ += blockBytes(block, types_.size());
    heldEndsInterval_ = endsInterval;
    heldChunkFull_ = endsInterval || heldRows_ >= limits.chunkRows ||
                     heldBytes_ >= limits.chunkBytes;
    held_.push_back(std::move(block));
    sent = true;
    return true;
  }
  if (!writers_) {
    if (!startWriters()) {
      sent = false;
      return true;
    }
    if (!writers_) {
      // Through this connection after all, behind the held rows.
      held_.push_back(std::move(block));
      sent = sendHeld();
      return true;
    }
  }
  sent = writers_->submit(std::move(block), endsInterval);
  return true;
}

bool BatchedRows::startWriters() {
  // Rows sent through this connection before (those in front of lines that waited for them)
  // are committed first: the first writer writes through this connection, and rolls back
  // whatever of its transaction is not its own chunk's.
  if (commit_.uncommitted() > 0 && !commit()) {
    dropHeld();
    return false;
  }
  if (!openWriters()) return true;
  std::vector<RowBlock> held = std::move(held_);
  const bool endsInterval = heldEndsInterval_;
  dropHeld();
  for (size_t k = 0; k < held.size(); ++k) {
    if (!writers_->submit(std::move(held[k]), endsInterval && k + 1 == held.size())) {
      return false;
    }
  }
  return true;
}

void BatchedRows::dropHeld() {
  held_.clear();
  heldRows_ = 0;
  heldBytes_ = 0;
  heldEndsInterval_ = false;
  heldChunkFull_ = false;
}

bool BatchedRows::sendHeld() {
  std::vector<RowBlock> held = std::move(held_);
  dropHeld();
  for (RowBlock& block : held) {
    intervalBytes_ += blockBytes(block, types_.size());
    batch_.exchange(block);
    if (!sendHere(true)) return false;
  }
  return true;
}

bool BatchedRows::settleWriters() {
  const bool settled = writers_->settle();
  countCommitted();
  return settled;
}

void BatchedRows::countCommitted() {
  const int64_t committed = writers_->committed();
  commit_.addCommitted(committed - countedCommits_);
  countedCommits_ = committed;
}

bool BatchedRows::send() {
  const size_t bytes = pendingBytes_;
  pendingBytes_ = 0;
  if (bool sent = false; handOver(sent)) return sent;
  intervalBytes_ += bytes;
  return sendHere(false);
}

bool BatchedRows::sendHere(bool counted) {
  int64_t inserted = 0;
  std::string failure;
  bool sent = false;
  {
    HeldLines held;
    sent = batch_.send(inserted);
    failure = held.take();
  }
  commit_.inserted(inserted);
  if (!counted) report_.rowsInserted(inserted);
  if (!sent) {
    // The rows in front of the failing one are committed before it is reported: should the
    // commit be refused, the row found among them is the table's failure, not this one.
    if (commit()) printHeld(failure);
    return false;
  }
  printHeld(failure);
  const bool commitDue =
      commit_.uncommitted() >= options_.commitRows || intervalFull(intervalBytes_);
  return !commitDue || commit();
}

bool BatchedRows::commit() {
  using Result = Connection::CommitResult;
  intervalBytes_ = 0;
  // Rows too many to keep cannot go again: the refusal fails the table as a plain commit does.
  if (!batch_.keepsSent()) {
    batch_.forgetSent();
    return commit_.commit();
  }
  const Result result = commit_.commitOrRefuse(false);
  if (result == Result::Refused) return findRefusedRow();
  batch_.forgetSent();
  return result == Result::Committed;
}

bool BatchedRows::refersToItself() {
  if (!refersToItself_) {
    refersToItself_ = catalogTable_ && rowhaul::refersToItself(*target_, *catalogTable_);
  }
  return *refersToItself_;
}

bool BatchedRows::findRefusedRow() {
  using Result = Connection::CommitResult;
  const size_t count = batch_.sentRows();
  const std::vector<InsertValue> rows = batch_.takeSent();
  // Rows [done, end) hold one that a commit refuses; the rows before done are committed. A
  // part that commits moves done on; a refused one narrows the search to itself. That finds
  // the first row that cannot be committed together with every row before it, as long as such
  // a row cannot be committed with more rows after it either. A row that refers to a later row
  // of the same table can (a part that holds both commits and hides it), so the rows of a table
  // that refers to itself go one at a time.
  const bool oneByOne = refersToItself();
  size_t done = 0, end = count;
  while (done < count) {
    const size_t part = oneByOne || end - done == 1 ? done + 1 : done + (end - done) / 2;
    const bool alone = part - done == 1;
    int64_t inserted = 0;
    const bool sent = batch_.resend(rows, done, part, inserted);
    commit_.inserted(inserted);
    if (!sent) return false;
    const Result result = commit_.commitOrRefuse(alone);
    batch_.forgetSent();
    if (result == Result::Failed) return false;
    if (result == Result::Refused) {
      if (!alone) {
        end = part;
        continue;
      }
      batch_.reportRefused(rows, done);
      return false;
    }
    done = part;
    if (done == end) end = count;
  }
  return true;
}

bool BatchedRows::stop(const std::string& table, bool staging) {
  if (!finishBeforeFailure()) return false;
  commit_.finish();
  std::printf("Stopped by %s after %s%s of table %s\n", stopSignalName(),
              staging ? "staging " : "", counted(commit_.committed(), "row").c_str(),
              table.c_str());
  return false;
}

void takeValue(const ResultReader& reader, size_t k, InsertValue& value) {
  value.bytes = reader.readsBytes(k);
  const std::string_view data = reader.value(k);
  value.data.assign(data);
  // Bytes are never the null marker.
  value.null = reader.isNull(k) || (!value.bytes && data == std::string_view(kNullMarker));
}

void moveValue(ResultReader& reader, size_t k, InsertValue& value) {
  if (!reader.moveValue(k, value.data)) return takeValue(reader, k, value);
  value.bytes = reader.readsBytes(k);
  value.null = !value.bytes && value.data == kNullMarker;
}

void reportReadFailure(ResultReader& reader) {
  reader.reportFailure();
  std::printf("problem fetching data\n");
}

bool finishTable(bool copied, TargetCommit& commit, TableReport& report) {
  // Every way out commits what has run, before the summary counts what the target holds.
  if (copied) {
    copied = commit.finish();
  } else {
    commit.finishAfterFailure();
  }
  report.rowsCommitted(commit.committed());
  return report.finish(copied);
}

}  // namespace rowhaul
