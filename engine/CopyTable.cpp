#include "engine/CopyTable.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/InsertStatement.h"
#include "engine/Preselects.h"
#include "engine/SourceQuery.h"
#include "engine/TableReport.h"
#include "engine/TargetCommit.h"
#include "engine/TargetSchema.h"
#include "model/ValueSource.h"

namespace rowhaul {

namespace {

// A target column computed by an assignment: its position and the assignment's index.
struct ComputedColumn {
  uint32_t position;
  uint32_t assignment;
};

// Fixes once per table where each insert parameter reads its text: an entry of sourceRow
// or a text of its own in computed, which the column's assignment refills per row.
std::vector<const std::string*> bindValueTexts(const TargetSchema& schema,
                                               const std::vector<std::string>& sourceRow,
                                               const std::vector<std::string>& computed,
                                               std::vector<ComputedColumn>& computedColumns) {
  std::vector<const std::string*> values;
  for (uint32_t position = 0; position < schema.columnCount(); ++position) {
    ColumnSource source = schema.columnSource(position);
    if (source.fromSource) {
      values.push_back(&sourceRow[source.index]);
    } else {
      values.push_back(&computed[position]);
      computedColumns.push_back(ComputedColumn{position, source.index});
    }
  }
  return values;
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

}  // namespace

bool copyTable(TableDirective& directive, const ConnectionHandle& source,
               const ConnectionHandle& target, const CopyOptions& options, RunTotals& totals) {
  TargetCommit commit(target, directive.targetTable);
  QueryStatementsRelease releaseQueries(directive);
  const DirectiveMode mode = directive.mode;
  if (mode == Ignore || mode == Clear) return commit.finish();
  std::printf("processing table %s\n", directive.targetTable.c_str());
  TableReport report(directive.targetTable, totals);

  StatementHandle targetStatement = target->createStatement();
  TargetSchema schema;
  if (!schema.load(*targetStatement, directive.targetTable)) return false;
  QueryConnections queryConnections(source);
  if (!openPreselects(directive, queryConnections)) return false;

  const bool hasSource = mode == Copy || mode == Append;
  StatementHandle sourceStatement;
  std::vector<std::string> sourceRow;
  if (hasSource) {
    sourceStatement = queryConnections.next()->createStatement();
    bool sourceMissing = false;
    if (!openSourceQuery(directive, *sourceStatement, sourceRow, schema, sourceMissing)) {
      return false;
    }
    if (sourceMissing) return report.finish(commit.finish());
  }
  matchAssignments(directive, schema);
  if (!schema.checkComplete()) return false;

  std::vector<std::string> computed(schema.columnCount());
  std::vector<ComputedColumn> computedColumns;
  InsertStatement insert(directive.targetTable,
                         bindValueTexts(schema, sourceRow, computed, computedColumns));
  if (!insert.prepare(target, schema.columnTypes())) return false;

  // Without a source table or any query to run out, a Replace section has exactly one row.
  const bool singleRow =
      mode == Replace && !directive.preselectQuery && directive.evaluates.empty();
  int64_t uncommitted = 0;
  std::string scratch;
  for (;;) {
    if (hasSource) {
      if (!sourceStatement->fetch()) {
        if (!sourceStatement->fetchFailed()) break;
        std::printf("problem fetching data\n");
        return false;
      }
      if (!readRow(*sourceStatement, sourceRow)) return false;
      report.rowRead();
    }
    Advance advance = advancePreselects(directive, hasSource, scratch);
    if (advance == Advance::Failed) return false;
    // The mismatch line is printed; strictly, rows the queries did not cover are a failure.
    if (advance == Advance::Ended) {
      if (hasSource && options.strict) return false;
      break;
    }
    // A Replace section reads its rows from its queries.
    if (!hasSource && !singleRow) report.rowRead();
    for (const ComputedColumn& column : computedColumns) {
      // The value source prints its own reason when it fails.
      if (!directive.assignments[column.assignment].value->getValue(computed[column.position])) {
        return false;
      }
    }
    if (!insert.execute()) return false;
    report.rowWritten();
    if (++uncommitted >= options.commitRows) {
      if (!commit.commit()) return false;
      uncommitted = 0;
    }
    if (singleRow) break;
  }
  return report.finish(commit.finish());
}

}  // namespace rowhaul
