#include "engine/CopyTable.h"

#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "db/ResultReader.h"
#include "engine/InsertBatch.h"
#include "engine/Preselects.h"
#include "engine/SourceQuery.h"
#include "engine/TableReport.h"
#include "engine/TargetCommit.h"
#include "engine/TargetSchema.h"
#include "model/ValueSource.h"
#include "support/Settings.h"
#include "support/StopRequest.h"
#include "support/Warnings.h"

namespace rowhaul {

namespace {

// Matches the assignments to target columns, in script order, so a later one for the same
// column wins over an earlier one and over a source column.
void matchAssignments(const TableDirective& directive, TargetSchema& schema) {
  for (uint32_t i = 0; i < directive.assignments.size(); ++i) {
    const std::string& name = directive.assignments[i].columnName;
    if (!schema.match(name, i, false)) {
      printWarning("unable to find column %s for adding", name.c_str());
    }
  }
}

// Where each target column's value comes from, fixed once per table: the source columns to
// read, in result column order, with the target column each feeds, and the target columns
// an assignment computes. Source columns that feed no target column are never read.
struct RowPlan {
  std::vector<ReadColumn> read;
  std::vector<uint32_t> readInto;  // the target column of read[k]
  struct Computed {
    uint32_t position;
    uint32_t assignment;
  };
  std::vector<Computed> computed;
};

RowPlan planRow(const TargetSchema& schema) {
  RowPlan plan;
  std::vector<std::pair<ReadColumn, uint32_t>> read;
  for (uint32_t position = 0; position < schema.columnCount(); ++position) {
    ColumnSource source = schema.columnSource(position);
    if (source.fromSource) {
      // A binary source column keeps its bytes only on its way into a binary column.
      const bool bytes = isBinarySqlType(schema.columnTypes()[position].dataType);
      read.push_back({ReadColumn{static_cast<SQLUSMALLINT>(source.index + 1), bytes}, position});
    } else {
      plan.computed.push_back(RowPlan::Computed{position, source.index});
    }
  }
  // Drivers that deliver a row column by column want the columns in ascending order.
  std::sort(read.begin(), read.end(),
            [](const auto& a, const auto& b) { return a.first.number < b.first.number; });
  for (const auto& [column, position] : read) {
    plan.read.push_back(column);
    plan.readInto.push_back(position);
  }
  return plan;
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

// The rows of one table on their way from the source and the queries to the target: collected
// into batches, sent, and committed every commitRows rows.
class RowCopy {
 public:
  RowCopy(TableDirective& directive, const CopyOptions& options, TargetCommit& commit,
          TableReport& report)
      : directive_(directive), options_(options), commit_(commit), report_(report) {}

  // False when the table failed or was stopped (the line saying so is printed).
  bool run(const ConnectionHandle& source, const ConnectionHandle& target);

 private:
  // Sends the collected rows and commits when commitRows rows are due.
  bool send(InsertBatch& batch);
  // Sends the rows read before a failed or stopped one: a row that fails there is the failure
  // the table reports, as it came first.
  bool sendBefore(InsertBatch& batch) { return batch.pending() == 0 || send(batch); }
  void readFailed(ResultReader& reader);
  bool stop(InsertBatch& batch);

  TableDirective& directive_;
  const CopyOptions& options_;
  TargetCommit& commit_;
  TableReport& report_;
};

bool RowCopy::run(const ConnectionHandle& source, const ConnectionHandle& target) {
  const std::string& table = directive_.targetTable;
  const DirectiveMode mode = directive_.mode;
  StatementHandle targetStatement = target->createStatement();
  TargetSchema schema;
  if (!schema.load(*targetStatement, table)) return false;
  QueryConnections queryConnections(source);
  QueryReaders queries;
  if (!openPreselects(directive_, queryConnections, queries)) return false;

  const bool hasSource = mode == Copy || mode == Append;
  StatementHandle sourceStatement;
  // The source rows are fetched ahead on a thread of their own only from a connection that
  // no other query of the table reads meanwhile.
  bool sourceAlone = false;
  if (hasSource) {
    sourceStatement = queryConnections.next(&sourceAlone)->createStatement();
    bool sourceMissing = false;
    if (!openSourceQuery(directive_, *sourceStatement, schema, sourceMissing)) return false;
    if (sourceMissing) return true;
  }
  matchAssignments(directive_, schema);
  if (!schema.checkComplete()) return false;

  const RowPlan plan = planRow(schema);
  ResultReader sourceRows;
  if (hasSource) {
    sourceRows.open(sourceStatement, plan.read,
                    sourceAlone && prefetchRows() ? ResultReader::Fetch::Ahead
                                                  : ResultReader::Fetch::InTurn);
  }
  // Nothing is prepared before the first row: a table without rows sends no insert at all.
  InsertBatch batch(table, schema.columnTypes(), target, options_.batchRows,
                    options_.maxParameters);

  // Without a source table or any query to run out, a Replace section has exactly one row.
  const bool singleRow =
      mode == Replace && !directive_.preselectQuery && directive_.evaluates.empty();
  for (;;) {
    if (stopRequested()) return stop(batch);
    if (hasSource) {
      ResultReader::Step step = sourceRows.next();
      if (step == ResultReader::Step::End) break;
      if (step == ResultReader::Step::Failed) {
        if (sendBefore(batch)) readFailed(sourceRows);
        return false;
      }
      report_.rowRead();
    }
    Advance advance = advancePreselects(directive_, queries);
    if (advance == Advance::Failed) {
      if (sendBefore(batch)) readFailed(*queries.failed);
      return false;
    }
    if (advance == Advance::Ended) {
      if (!sendBefore(batch)) return false;
      if (hasSource) std::printf("evaluate or preselect doesn't match copy size\n");
      return true;
    }
    // A Replace section reads its rows from its queries.
    if (!hasSource && !singleRow) report_.rowRead();

    InsertValue* row = batch.nextRow();
    for (size_t k = 0; k < plan.read.size(); ++k) {
      InsertValue& value = row[plan.readInto[k]];
      value.bytes = sourceRows.readsBytes(k);
      value.data.assign(sourceRows.value(k));
      // A text that is the null marker stands for NULL, as it does everywhere; bytes never do.
      value.null = sourceRows.isNull(k) || (!value.bytes && value.data == kNullMarker);
    }
    for (const RowPlan::Computed& column : plan.computed) {
      InsertValue& value = row[column.position];
      // The value source prints its own reason when it fails.
      if (!directive_.assignments[column.assignment].value->getValue(value.data)) {
        sendBefore(batch);
        return false;
      }
      value.bytes = false;
      value.null = value.data == kNullMarker;
    }
    batch.add();
    // A batch ends where a commit is due, so that commits fall between statements.
    if ((batch.full() || commit_.uncommitted() + batch.pending() >= options_.commitRows) &&
        !send(batch)) {
      return false;
    }
    if (singleRow) break;
  }
  return sendBefore(batch);
}

bool RowCopy::send(InsertBatch& batch) {
  int64_t inserted = 0;
  const bool sent = batch.send(inserted);
  commit_.inserted(inserted);
  report_.rowsInserted(inserted);
  return sent && (commit_.uncommitted() < options_.commitRows || commit_.commit());
}

void RowCopy::readFailed(ResultReader& reader) {
  reader.reportFailure();
  std::printf("problem fetching data\n");
}

bool RowCopy::stop(InsertBatch& batch) {
  if (!sendBefore(batch)) return false;
  commit_.finish();
  std::printf("Stopped by %s after %lld rows of table %s\n",
              stopSignal() == SIGTERM ? "SIGTERM" : "SIGINT",
              static_cast<long long>(commit_.committed()), directive_.targetTable.c_str());
  return false;
}

}  // namespace

bool copyTable(TableDirective& directive, const ConnectionHandle& source,
               const ConnectionHandle& target, const CopyOptions& options, RunTotals& totals) {
  TargetCommit commit(target, directive.targetTable);
  QueryStatementsRelease releaseQueries(directive);
  const DirectiveMode mode = directive.mode;
  if (mode == Ignore || mode == Clear) return commit.finish();
  std::printf("processing table %s\n", directive.targetTable.c_str());
  TableReport report(directive.targetTable, totals);

  bool ok = RowCopy(directive, options, commit, report).run(source, target);
  // Every way out commits what has run, before the summary counts what the target holds.
  if (ok) {
    ok = commit.finish();
  } else {
    commit.finishAfterFailure();
  }
  report.rowsCommitted(commit.committed());
  return report.finish(ok);
}

}  // namespace rowhaul
