#include "engine/StageTables.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "db/ResultReader.h"
#include "engine/BatchedRows.h"
#include "engine/CalendarDates.h"
#include "engine/CatalogColumns.h"
#include "engine/SourceQuery.h"
#include "engine/StagingSchema.h"
#include "engine/TableReport.h"
#include "engine/TargetCommit.h"
#include "support/StopRequest.h"
#include "support/Warnings.h"

namespace rowhaul {

namespace {

// The staging file's name of a listed table: its own name where that name alone finds it in
// the old database, else "schema.table" (a PostgreSQL table outside the search path, or one
// whose name a table of an earlier schema takes), which a section finds as it finds the table
// in the old database.
std::string stagedName(const ConnectionHandle& source, const ListedTable& table) {
  if (table.schema.empty()) return table.name;
  StatementHandle catalog = source->createStatement();
  CatalogTable found;
  if (findTableQuietly(*catalog, table.name, found) && found.name == table.name &&
      found.listedSchema == table.schema) {
    return table.name;
  }
  return table.schema + "." + table.name;
}

// The source table in the from clause of a select, its names in the driver's quote.
std::string fromText(const CatalogTable& table, char quote) {
  const std::string name = quotedName(table.name, quote);
  return table.schema.empty() ? name : quotedName(table.schema, quote) + "." + name;
}

enum class RowsOutcome {
  Copied,
  ReadFailed,  // the old database failed to run the select or to deliver a row
  Failed,      // anything else, or a stop
};

// The source columns the staging table holds, with their source types.
struct StagedColumns {
  CatalogTable source;  // the table of the old database they are read from
  std::vector<std::string> names;
  std::vector<ColumnType> types;
};

// Reads the rows of the staged columns from the old database and inserts them into the
// staging table, each column read as the copy pass reads a source column for a target column
// of its type (a BLOB's bytes as bytes).
RowsOutcome readAndWrite(const ConnectionHandle& source, const ConnectionHandle& staging,
                         const std::string& table, const StagedColumns& columns,
                         MultiRowInserts& stagingInserts, const CopyOptions& options,
                         TargetCommit& commit, TableReport& report) {
  StatementHandle catalog = staging->createStatement();
  std::vector<std::string> stagedNames;
  std::vector<ColumnType> stagedTypes;
  if (!readCatalogColumns(*catalog, stagedNames, &stagedTypes, table)) return RowsOutcome::Failed;
  StatementHandle select = source->createStatement();
  const std::string from = fromText(columns.source, source->identifierQuote());
  if (!select->execute(selectText(from, columns.names, source->identifierQuote()).c_str())) {
    std::printf("%s\n", copyQueryFailureLine());
    return RowsOutcome::ReadFailed;
  }
  std::vector<ReadColumn> read;
  for (size_t k = 0; k < stagedTypes.size(); ++k) {
    read.push_back({static_cast<SQLUSMALLINT>(k + 1), isBinarySqlType(stagedTypes[k].dataType)});
  }
  ResultReader reader;
  reader.open(select, read);
  BatchedRows rows(quotedName(table), stagedTypes, staging, stagingInserts, options, commit,
                   report);
  for (;;) {
    if (stopRequested()) {
      rows.stop(table, /*staging=*/true);
      return RowsOutcome::Failed;
    }
    ResultReader::Step step = reader.next();
    if (step == ResultReader::Step::End) break;
    if (step == ResultReader::Step::Failed) {
      if (!rows.sendPending()) return RowsOutcome::Failed;
      reportReadFailure(reader);
      return RowsOutcome::ReadFailed;
    }
    report.rowRead();
    InsertValue* row = rows.nextRow();
    for (size_t k = 0; k < read.size(); ++k) {
      if (!holdsCalendarDate(reader, k)) {
        if (rows.sendPending()) reportNoCalendarDate(reader, k, columns.names[k], table);
        return RowsOutcome::Failed;
      }
      moveValue(reader, k, row[k]);
    }
    if (!rows.add()) return RowsOutcome::Failed;
  }
  return rows.sendPending() ? RowsOutcome::Copied : RowsOutcome::Failed;
}

// One attempt at the table's rows, committed and summed up as copyTable does; the summary is
// added to totals.
RowsOutcome copyRows(const ConnectionHandle& source, const ConnectionHandle& staging,
                     const std::string& table, const StagedColumns& columns,
                     MultiRowInserts& stagingInserts, const CopyOptions& options,
                     RunTotals& totals) {
  TargetCommit commit(staging, table);
  TableReport report(table, totals, "staging table");
  const RowsOutcome outcome =
      readAndWrite(source, staging, table, columns, stagingInserts, options, commit, report);
  const bool finished = finishTable(outcome == RowsOutcome::Copied, commit, report);
  return outcome == RowsOutcome::Copied && !finished ? RowsOutcome::Failed : outcome;
}

bool runOnStaging(const ConnectionHandle& staging, const std::string& table,
                  const std::string& sql) {
  TargetCommit commit(staging, table);
  StatementHandle statement = staging->createStatement();
  return statement->execute(sql.c_str()) && commit.finish();
}

bool createTable(const ConnectionHandle& staging, const std::string& table,
                 const StagedColumns& columns) {
  return runOnStaging(staging, table, createTableText(table, columns.names, columns.types));
}

// Whether the old database delivers every value of the column, selected on its own and read
// as the staging reads it. Nothing is printed.
bool delivers(const ConnectionHandle& source, const CatalogTable& table,
              const std::string& column, const ColumnType& type) {
  StatementHandle select = source->createStatement();
  const char quote = source->identifierQuote();
  if (!select->execute(selectText(fromText(table, quote), {column}, quote).c_str(),
                       OnFailure::Quiet)) {
    return false;
  }
  ResultReader reader;
  reader.open(select, {ReadColumn{1, isBinarySqlType(type.dataType)}});
  ResultReader::Step step;
  while ((step = reader.next()) == ResultReader::Step::Row) {
  }
  return step == ResultReader::Step::End;
}

// Takes the columns whose values the old database fails to deliver out of columns and returns
// their names joined by ", ".
std::string takeOutUndelivered(const ConnectionHandle& source, StagedColumns& columns) {
  std::string undelivered;
  StagedColumns delivered{columns.source, {}, {}};
  for (size_t k = 0; k < columns.names.size(); ++k) {
    if (delivers(source, columns.source, columns.names[k], columns.types[k])) {
      delivered.names.push_back(columns.names[k]);
      delivered.types.push_back(columns.types[k]);
    } else {
      undelivered += (undelivered.empty() ? "" : ", ") + columns.names[k];
    }
  }
  columns = std::move(delivered);
  return undelivered;
}

// A table whose rows the old database fails to deliver is staged again without the columns
// that fail when read on their own; only a failing table pays for finding them. Only the
// attempt that stages the table counts in totals.
bool stageTable(const ConnectionHandle& source, const ConnectionHandle& staging,
                const std::string& table, MultiRowInserts& stagingInserts,
                const CopyOptions& options, RunTotals& totals) {
  StagedColumns columns;
  StatementHandle catalog = source->createStatement();
  if (!readCatalogColumns(*catalog, columns.names, &columns.types, table, &columns.source)) {
    return false;
  }
  if (!createTable(staging, table, columns)) return false;
  RunTotals attempt;
  RowsOutcome outcome =
      copyRows(source, staging, table, columns, stagingInserts, options, attempt);
  if (outcome == RowsOutcome::ReadFailed && !stopRequested()) {
    const size_t listed = columns.names.size();
    const std::string undelivered = takeOutUndelivered(source, columns);
    if (undelivered.empty() || columns.names.empty()) return false;
    printWarning("table %s is staged without the %s %s, which the old database fails to deliver",
                 table.c_str(), listed - columns.names.size() > 1 ? "columns" : "column",
                 undelivered.c_str());
    if (!runOnStaging(staging, table, "drop table " + quotedName(table)) ||
        !createTable(staging, table, columns)) {
      return false;
    }
    attempt = RunTotals();
    outcome = copyRows(source, staging, table, columns, stagingInserts, options, attempt);
  }
  if (outcome != RowsOutcome::Copied) return false;
  totals += attempt;
  return true;
}

}  // namespace

bool stageTables(const ConnectionHandle& source, const ConnectionHandle& staging,
                 const CopyOptions& options, RunTotals& totals) {
  std::vector<ListedTable> listed;
  if (!listTables(*source->createStatement(), listed, "old")) return false;
  MultiRowInserts stagingInserts;
  for (const ListedTable& entry : listed) {
    const std::string table = stagedName(source, entry);
    if (stopRequested()) {
      std::printf("Stopped by %s before staging table %s\n", stopSignalName(), table.c_str());
      return false;
    }
    std::printf("staging table %s\n", table.c_str());
    if (!stageTable(source, staging, table, stagingInserts, options, totals)) {
      if (!stopRequested()) std::printf("unable to stage table %s\n", table.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace rowhaul
