#include "engine/StageTables.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/CatalogColumns.h"
#include "engine/InsertStatement.h"
#include "engine/SourceQuery.h"
#include "engine/StagingSchema.h"
#include "engine/TableReport.h"
#include "engine/TargetCommit.h"
#include "engine/TargetSchema.h"
#include "support/StopRequest.h"
#include "support/Warnings.h"

namespace rowhaul {

namespace {

// Result columns of the SQLTables catalog rows.
constexpr SQLUSMALLINT kTableName = 3;
constexpr SQLUSMALLINT kTableType = 4;

// The tables of the old database, in the catalog's order: neither views (an Access file's
// queries, which MDB Tools cannot run) nor system tables, which some drivers list whatever
// types are asked for.
bool listTables(const ConnectionHandle& source, std::vector<std::string>& tables) {
  StatementHandle statement = source->createStatement();
  if (statement->tables("TABLE")) {
    std::string name, type;
    while (statement->fetch() && statement->getData(kTableName, name) &&
           statement->getData(kTableType, type)) {
      if (type == "TABLE") tables.push_back(name);
    }
    if (!statement->fetchFailed()) return true;
  }
  std::printf("unable to list the tables of the old database\n");
  return false;
}

enum class RowsOutcome {
  Copied,
  ReadFailed,  // the old database failed to deliver a row
  Failed,      // anything else, or a stop
};

// The source columns the staging table holds, with their source types.
struct StagedColumns {
  std::vector<std::string> names;
  std::vector<ColumnType> types;
};

RowsOutcome copyRows(const ConnectionHandle& source, const ConnectionHandle& staging,
                     const std::string& table, const StagedColumns& columns,
                     const CopyOptions& options, RunTotals& totals) {
  TargetCommit commit(staging, table);
  TableReport report(table, totals);
  StatementHandle targetStatement = staging->createStatement();
  TargetSchema schema;
  if (!schema.load(*targetStatement, table)) return RowsOutcome::Failed;
  StatementHandle select = source->createStatement();
  if (!select->execute(selectText(table, columns.names).c_str())) {
    std::printf("unable to initialize copy query\n");
    return RowsOutcome::Failed;
  }
  std::vector<std::string> row(columns.names.size());
  std::vector<const std::string*> values;
  for (const std::string& value : row) values.push_back(&value);
  InsertStatement insert(quotedName(table), values);
  if (!insert.prepare(staging, schema.columnTypes())) return RowsOutcome::Failed;
  int64_t uncommitted = 0;
  for (;;) {
    if (!select->fetch()) {
      if (!select->fetchFailed()) break;
      std::printf("problem fetching data\n");
      return RowsOutcome::ReadFailed;
    }
    if (!readRow(*select, row)) return RowsOutcome::ReadFailed;
    report.rowRead();
    if (!insert.execute()) return RowsOutcome::Failed;
    report.rowWritten();
    if (++uncommitted >= options.commitRows) {
      if (!commit.commit()) return RowsOutcome::Failed;
      uncommitted = 0;
    }
  }
  return report.finish(commit.finish()) ? RowsOutcome::Copied : RowsOutcome::Failed;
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

// Whether every value of the column reads, the column selected on its own.
bool delivers(const ConnectionHandle& source, const std::string& table,
              const std::string& column) {
  StatementHandle select = source->createStatement();
  if (!select->execute(selectText(table, {column}).c_str())) return false;
  std::string value;
  bool isNull = false;
  while (select->fetch()) {
    if (!select->getData(1, value, 0, &isNull)) return false;
  }
  return !select->fetchFailed();
}

// Takes the columns whose values the old database fails to deliver out of columns and returns
// their names joined by ", ".
std::string takeOutUndelivered(const ConnectionHandle& source, const std::string& table,
                               StagedColumns& columns) {
  std::string undelivered;
  StagedColumns delivered;
  for (size_t k = 0; k < columns.names.size(); ++k) {
    if (delivers(source, table, columns.names[k])) {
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
// that fail when read on their own; only a failing table pays for finding them.
bool stageTable(const ConnectionHandle& source, const ConnectionHandle& staging,
                const std::string& table, const CopyOptions& options, RunTotals& totals) {
  StagedColumns columns;
  StatementHandle catalog = source->createStatement();
  if (!readCatalogColumns(*catalog, columns.names, &columns.types, table)) return false;
  if (!createTable(staging, table, columns)) return false;
  RowsOutcome outcome = copyRows(source, staging, table, columns, options, totals);
  if (outcome != RowsOutcome::ReadFailed || stopRequested()) return outcome == RowsOutcome::Copied;
  const size_t listed = columns.names.size();
  const std::string undelivered = takeOutUndelivered(source, table, columns);
  if (undelivered.empty() || columns.names.empty()) return false;
  printWarning("table %s is staged without the %s %s, which the old database fails to deliver",
               table.c_str(), listed - columns.names.size() > 1 ? "columns" : "column",
               undelivered.c_str());
  return runOnStaging(staging, table, "drop table " + quotedName(table)) &&
         createTable(staging, table, columns) &&
         copyRows(source, staging, table, columns, options, totals) == RowsOutcome::Copied;
}

}  // namespace

bool stageTables(const ConnectionHandle& source, const ConnectionHandle& staging,
                 const CopyOptions& options, RunTotals& totals) {
  std::vector<std::string> tables;
  if (!listTables(source, tables)) return false;
  for (const std::string& table : tables) {
    if (stopRequested()) {
      std::printf("Stopped by %s before staging table %s\n", stopSignalName(), table.c_str());
      return false;
    }
    std::printf("staging table %s\n", table.c_str());
    if (!stageTable(source, staging, table, options, totals)) {
      if (!stopRequested()) std::printf("unable to stage table %s\n", table.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace rowhaul
