#include "engine/CopyTable.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/ResultReader.h"
#include "engine/BatchedRows.h"
#include "engine/CalendarDates.h"
#include "engine/IdentitySequences.h"
#include "engine/Lookups.h"
#include "engine/Preselects.h"
#include "engine/ScriptReads.h"
#include "engine/SourceQuery.h"
#include "engine/TableReport.h"
#include "engine/TargetCommit.h"
#include "engine/TargetSchema.h"
#include "model/ValueSource.h"
#include "support/HeldConsole.h"
#include "support/StopRequest.h"

namespace rowhaul {

namespace {

// Where each value of an insert row comes from, fixed once per table: the source columns to
// read, in result column order, with the value each feeds, and the values an assignment
// computes. Source columns that feed no value and that no column() reads are never read; one
// that both do is read once. A column the database fills that gets no value from the script is
// left out of the insert, which then names its columns.
struct RowPlan {
  static constexpr uint32_t kNoValue = UINT32_MAX;
  std::vector<ReadColumn> read;
  std::vector<uint32_t> readInto;  // the value of read[k], or kNoValue
  std::vector<bool> textInto;      // that value's column takes a text: bytes go as hex text
  std::vector<uint32_t> columnReadSlots;  // the k of read[k] each column() reads, in order
  std::vector<bool> movable;  // no column() reads read[k]: its value may move into the row
  std::vector<std::string> readNames;     // the source column of read[k]
  struct Computed {
    uint32_t value;
    uint32_t assignment;
    bool binary;  // into a binary column, where a binary value of the old database goes whole
  };
  std::vector<Computed> computed;
  std::vector<ColumnType> types;        // of the values, in the insert's order
  std::vector<std::string> columnList;  // empty when the insert gives every column
};

// columnReads: the source position each column() of the section reads; whole: those that may be
// the whole value of a binary column.
RowPlan planRow(const TargetSchema& schema, const NameRules& rules,
                const std::vector<uint32_t>& columnReads, const std::vector<bool>& whole) {
  RowPlan plan;
  const std::vector<uint32_t> inserted = schema.insertedColumns();
  struct Read {
    uint32_t position;
    uint32_t value = RowPlan::kNoValue;
    bool bytes = false;
  };
  std::vector<Read> reads;
  auto readOf = [&reads](uint32_t position) -> Read& {
    for (Read& read : reads) {
      if (read.position == position) return read;
    }
    return reads.emplace_back(Read{position});
  };
  for (uint32_t value = 0; value < inserted.size(); ++value) {
    const uint32_t position = inserted[value];
    const ColumnType& type = schema.columnTypes()[position];
    plan.types.push_back(type);
    if (inserted.size() < schema.columnCount()) {
      plan.columnList.push_back(rules.sql(schema.columnNames()[position]));
    }
    ColumnSource source = schema.columnSource(position);
    const bool binary = isBinarySqlType(type.dataType);
    if (source.fromSource) {
      // A source column keeps its bytes on its way into a binary column, whatever the driver
      // describes it as.
      Read& read = readOf(source.index);
      read.value = value;
      read.bytes = read.bytes || binary;
    } else {
      plan.computed.push_back(RowPlan::Computed{value, source.index, binary});
    }
  }
  for (size_t i = 0; i < columnReads.size(); ++i) {
    Read& read = readOf(columnReads[i]);
    read.bytes = read.bytes || whole[i];
  }
  // Drivers that deliver a row column by column want the columns in ascending order.
  std::sort(reads.begin(), reads.end(),
            [](const Read& a, const Read& b) { return a.position < b.position; });
  for (const Read& read : reads) {
    plan.read.push_back(ReadColumn{static_cast<SQLUSMALLINT>(read.position + 1), read.bytes});
    plan.readInto.push_back(read.value);
    plan.readNames.push_back(schema.sourceNames()[read.position]);
    plan.textInto.push_back(read.value != RowPlan::kNoValue &&
                            !isBinarySqlType(plan.types[read.value].dataType));
  }
  for (uint32_t position : columnReads) {
    for (uint32_t k = 0; k < reads.size(); ++k) {
      if (reads[k].position == position) plan.columnReadSlots.push_back(k);
    }
  }
  plan.movable.assign(reads.size(), true);
  for (uint32_t k : plan.columnReadSlots) plan.movable[k] = false;
  return plan;
}

// The rows of the source table, for the progress line; negative when the database cannot say.
int64_t countRows(Connection& source, const CatalogTable& table) {
  StatementHandle statement = source.createStatement();
  std::string count;
  if (!statement->execute(("select count(*) from " + table.sql).c_str(), OnFailure::Quiet) ||
      !statement->fetch() || !statement->getData(1, count)) {
    return -1;
  }
  return std::strtoll(count.c_str(), nullptr, 10);
}

// Closes the section's preselect and evaluate statements when copyTable returns, whatever
// the outcome: after a failure the directive stays in the list until the process ends, and
// its statements must not outlive the ODBC environment.
class QueryStatementsRelease {
 public:
  explicit QueryStatementsRelease(TableDirective& directive) : directive_(directive) {}
  QueryStatementsRelease(const QueryStatementsRelease&) = delete;
  QueryStatementsRelease& operator=(const QueryStatementsRelease&) = delete;
  ~QueryStatementsRelease() {
    directive_.preselectStatement = StatementHandle();
    directive_.evaluateStatements.clear();
  }

 private:
  TableDirective& directive_;
};

// The rows of one table on their way from the source and the queries to the target: run
// prepares the statements and the plan of a row, then copies row after row until one of the
// loop's ways out, which finishRows turns into the table's outcome.
class RowCopy {
 public:
  RowCopy(TableDirective& directive, const ConnectionHandle& source,
          const ConnectionHandle& target, const CopyOptions& options,
          MultiRowInserts& targetInserts, TargetCommit& commit, TableReport& report,
          ListedTables* listed)
      : directive_(directive),
        source_(source),
        target_(target),
        options_(options),
        targetInserts_(targetInserts),
        commit_(commit),
        report_(report),
        listed_(listed),
        hasSource_(directive.mode == Copy || directive.mode == Append),
        // Without a source table or any query to run out, a Replace section has exactly one
        // row.
        singleRow_(directive.mode == Replace && !directive.preselectQuery &&
                   directive.evaluates.empty()),
        queryConnections_(source) {}

  // False when the table failed or was stopped (the line saying so is printed).
  bool run();

 private:
  enum class Preparation {
    Ready,
    NoSourceTable,  // the old database does not list the source table: nothing to copy
    Failed,
  };
  // How the row loop ended.
  enum class RowsEnd {
    Complete,      // every row is collected
    QueriesShort,  // a preselect or evaluate query ran out before the source rows
    Stopped,       // a stop request, at a row boundary
    ReadFailed,    // failedReader_ failed to deliver a row
    NoDate,        // a date column's value is no calendar date (noCalendarDate_)
    QueryNoDate,   // so is a date of a preselect or evaluate row (queries_.noDateLine)
    ValueFailed,   // a computed value failed (it printed why, into heldOutput_)
    InsertFailed,  // an insert or commit failed (it printed why)
  };

  // Loads the target's columns, runs the queries and the source select, and plans the row.
  Preparation prepare();
  // Reads the source and the queries a row at a time and collects the rows to insert.
  RowsEnd copyRows(BatchedRows& rows);
  // Fills the values of the next row; false when a computed value failed.
  bool fillRow(InsertValue* row);
  // The first read column of the current row whose date is no calendar date, or none.
  std::optional<size_t> findNoCalendarDate() const;
  // Ends the rows (endRows), then moves the identity sequences past the keys they carried.
  bool finishRows(RowsEnd end, BatchedRows& rows);
  // Sends what the loop collected and prints the line of its way out.
  bool endRows(RowsEnd end, BatchedRows& rows);

  TableDirective& directive_;
  const ConnectionHandle& source_;
  const ConnectionHandle& target_;
  const CopyOptions& options_;
  MultiRowInserts& targetInserts_;
  TargetCommit& commit_;
  TableReport& report_;
  ListedTables* listed_;
  const bool hasSource_;
  const bool singleRow_;

  // Declared in the order they are made, so that they go in reverse: the readers before the
  // statements they read.
  StatementHandle targetStatement_;
  TargetSchema schema_;
  QueryConnections queryConnections_;
  QueryReaders queries_;
  // The lookups run one at a time, each closing its cursor: one connection serves them all.
  ConnectionHandle lookupConnection_;
  StatementHandle sourceStatement_;
  // The source rows are fetched ahead on a thread of their own only from a connection that
  // no other query of the table reads meanwhile.
  bool sourceAlone_ = false;
  Lookups lookups_;
  RowPlan plan_;
  ResultReader sourceRows_;
  ColumnReadValues columnValues_;
  ResultReader* failedReader_ = nullptr;
  size_t noCalendarDate_ = 0;  // the read column whose value is no calendar date
  HeldConsole heldOutput_;
};

bool RowCopy::run() {
  switch (prepare()) {
    case Preparation::Ready:
      break;
    case Preparation::NoSourceTable:
      return true;
    case Preparation::Failed:
      return false;
  }
  // Rows that a commit may refuse are sent again from the last commit to find the one refused:
  // rows of earlier tables must not be among them.
  if (commit_.shares()) {
    if (commitMayRefuse(*target_, schema_.table())) {
      if (!commit_.commitWaiting()) return false;
    } else {
      commit_.cannotBeRefused();
    }
  }
  // Nothing is prepared before the first row: a table without rows sends no insert at all.
  BatchedRows rows(schema_.table().sql, plan_.types, target_, targetInserts_, options_,
                   commit_, report_, plan_.columnList, directive_.targetTable);
  rows.setCatalogTable(&schema_.table());
  return finishRows(copyRows(rows), rows);
}

RowCopy::Preparation RowCopy::prepare() {
  targetStatement_ = target_->createStatement();
  std::optional<ListedColumns> columns;
  if (listed_) columns = listed_->take(directive_.targetTable);
  if (!schema_.load(*targetStatement_, directive_.targetTable, std::move(columns))) {
    return Preparation::Failed;
  }
  if (!openPreselects(directive_, queryConnections_, queries_)) return Preparation::Failed;
  if (!directive_.lookups.empty()) lookupConnection_ = queryConnections_.next();
  if (hasSource_) {
    sourceStatement_ = queryConnections_.next(&sourceAlone_)->createStatement();
    // Counted in the table the section reads, as the select names it.
    auto count = [this](const CatalogTable& table) {
      if (report_.showsProgress()) report_.expectRows(countRows(*source_, table));
    };
    switch (openSourceQuery(directive_, *sourceStatement_, schema_, count)) {
      case SourceSelect::Running:
        break;
      case SourceSelect::NotListed:
        return Preparation::NoSourceTable;
      case SourceSelect::Failed:
        return Preparation::Failed;
    }
  }
  if (!matchAssignments(directive_, schema_) || !schema_.matchSourceByCase() ||
      !schema_.checkComplete(target_)) {
    return Preparation::Failed;
  }
  std::vector<uint32_t> columnReads;
  if (findColumnReads(directive_, hasSource_ ? &schema_.sourceNames() : nullptr, columnReads) >
      0) {
    return Preparation::Failed;
  }
  const ValueUses wholeBinary = wholeBinaryValues(directive_, schema_);
  if (!lookups_.prepare(directive_, lookupConnection_, wholeBinary.lookups)) {
    return Preparation::Failed;
  }
  plan_ = planRow(schema_, target_->nameRules(), columnReads,
                  wholeColumnReads(directive_, wholeBinary));
  readWholeBinaryPreselects(directive_, wholeBinary.preselectIndexes, queries_);
  if (hasSource_) {
    sourceRows_.open(sourceStatement_, plan_.read,
                     sourceAlone_ && options_.prefetch ? ResultReader::Fetch::Ahead
                                                       : ResultReader::Fetch::InTurn);
    columnValues_.point(directive_, plan_.columnReadSlots, plan_.read.size());
  }
  return Preparation::Ready;
}

RowCopy::RowsEnd RowCopy::copyRows(BatchedRows& rows) {
  for (;;) {
    if (stopRequested()) return RowsEnd::Stopped;
    if (hasSource_) {
      switch (sourceRows_.next()) {
        case ResultReader::Step::Row:
          report_.rowRead();
          break;
        case ResultReader::Step::End:
          return RowsEnd::Complete;
        case ResultReader::Step::Failed:
          failedReader_ = &sourceRows_;
          return RowsEnd::ReadFailed;
      }
    }
    switch (advancePreselects(directive_, queries_)) {
      case Advance::Row:
        break;
      case Advance::Ended:
        // A Replace section reads its rows from its queries, and ends with them.
        return hasSource_ ? RowsEnd::QueriesShort : RowsEnd::Complete;
      case Advance::NoDate:
        return RowsEnd::QueryNoDate;
      case Advance::Failed:
        failedReader_ = queries_.failed;
        return RowsEnd::ReadFailed;
    }
    if (!hasSource_ && !singleRow_) report_.rowRead();
    if (const std::optional<size_t> column = findNoCalendarDate()) {
      noCalendarDate_ = *column;
      return RowsEnd::NoDate;
    }
    // What the evaluation prints (a value source's reason for failing, an evaluate query's
    // diagnostics) waits until the rows in front of this one are sent: when one of them fails,
    // the table ends there and the lines are never shown, as with one row per statement.
    bool filled = false;
    {
      HeldConsole::Hold hold(heldOutput_);
      filled = fillRow(rows.nextRow());
    }
    // A stop request fails an evaluation too, however long it would have taken.
    if (!filled) return stopRequested() ? RowsEnd::Stopped : RowsEnd::ValueFailed;
    if (!heldOutput_.empty()) {
      if (!rows.sendPending()) return RowsEnd::InsertFailed;
      heldOutput_.show();
    }
    if (!rows.add()) return RowsEnd::InsertFailed;
    if (singleRow_) return RowsEnd::Complete;
  }
}

bool RowCopy::fillRow(InsertValue* row) {
  for (size_t k = 0; k < plan_.read.size(); ++k) {
    if (plan_.readInto[k] == RowPlan::kNoValue) continue;
    InsertValue& value = row[plan_.readInto[k]];
    // A column() of the row reads the reader's value after this.
    if (plan_.movable[k]) {
      moveValue(sourceRows_, k, value);
    } else {
      takeValue(sourceRows_, k, value);
    }
    if (value.bytes && plan_.textInto[k]) {
      value.data = hexText(value.data);
      value.bytes = false;
    }
  }
  if (hasSource_) columnValues_.update(sourceRows_);
  for (const RowPlan::Computed& column : plan_.computed) {
    InsertValue& value = row[column.value];
    ValueSource& source = *directive_.assignments[column.assignment].value;
    value.bytes = false;
    // The value source prints its own reason when it fails.
    if (!evaluateValue(source, value.data, column.binary ? &value.bytes : nullptr)) return false;
    value.null = !value.bytes && value.data == kNullMarker;
  }
  return true;
}

std::optional<size_t> RowCopy::findNoCalendarDate() const {
  for (size_t k = 0; k < plan_.read.size(); ++k) {
    if (!holdsCalendarDate(sourceRows_, k)) return k;
  }
  return std::nullopt;
}

bool RowCopy::finishRows(RowsEnd end, BatchedRows& rows) {
  const bool copied = endRows(end, rows);
  // The rows that stay keep their keys however the table ended, a failure or a stop part way
  // included: the sequences follow them, or the application's next insert draws a taken key.
  // It reads the largest key of the table itself, whichever connection wrote the rows, and
  // moves nothing where none is past the sequence.
  return moveIdentitySequences(target_, schema_, directive_.targetTable) && copied;
}

bool RowCopy::endRows(RowsEnd end, BatchedRows& rows) {
  switch (end) {
    case RowsEnd::Complete:
      return rows.finish();
    case RowsEnd::QueriesShort:
      if (!rows.finish()) return false;
      std::printf("evaluate or preselect doesn't match copy size\n");
      // Strictly, source rows that the queries did not cover fail the table.
      return !options_.strict;
    case RowsEnd::Stopped:
      return rows.stop(directive_.targetTable);
    case RowsEnd::ReadFailed:
      // The rows read before the failed one go first, so that a failure among them is the
      // one the table reports.
      if (rows.finishBeforeFailure()) reportReadFailure(*failedReader_);
      return false;
    case RowsEnd::NoDate:
      if (rows.finishBeforeFailure()) {
        reportNoCalendarDate(sourceRows_, noCalendarDate_, plan_.readNames[noCalendarDate_],
                             directive_.targetTable);
      }
      return false;
    case RowsEnd::QueryNoDate:
      if (rows.finishBeforeFailure()) std::printf("%s\n", queries_.noDateLine.c_str());
      return false;
    case RowsEnd::ValueFailed:
      if (rows.finishBeforeFailure()) heldOutput_.show();
      return false;
    case RowsEnd::InsertFailed:
      return false;
  }
  return false;
}

}  // namespace

bool copyTable(TableDirective& directive, const ConnectionHandle& source,
               const ConnectionHandle& target, MultiRowInserts& targetInserts,
               const CopyOptions& options, RunTotals& totals, ListedTables* listed,
               SharedCommit* shared) {
  QueryStatementsRelease releaseQueries(directive);
  // A section that writes nothing has nothing to commit: rows that wait go on waiting.
  if (!writesTable(directive.mode)) return true;
  TargetCommit commit(target, directive.targetTable, shared);
  std::printf("processing table %s\n", directive.targetTable.c_str());
  auto report = std::make_unique<TableReport>(directive.targetTable, totals);

  // The table's statements and its reading thread are gone before its last commit.
  const bool copied =
      RowCopy(directive, source, target, options, targetInserts, commit, *report, listed).run();
  if (copied && commit.leftWaiting()) {
    commit.wait(std::move(report));
    return true;
  }
  return finishTable(copied, commit, *report);
}

}  // namespace rowhaul
