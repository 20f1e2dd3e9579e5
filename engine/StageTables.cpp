#include "engine/StageTables.h"

#include <cstdio>
#include <string>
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

bool createTable(const ConnectionHandle& staging, const std::string& table,
                 const StagedColumns& columns) {
  TargetCommit commit(staging, table);
  StatementHandle statement = staging->createStatement();
  return statement->execute(createTableText(table, columns.names, columns.types).c_str()) &&
         commit.finish();
}

bool stageTable(const ConnectionHandle& source, const ConnectionHandle& staging,
                const std::string& table, const CopyOptions& options, RunTotals& totals) {
  StagedColumns columns;
  StatementHandle catalog = source->createStatement();
  if (!readCatalogColumns(*catalog, columns.names, &columns.types, table)) return false;
  if (!createTable(staging, table, columns)) return false;
  return copyRows(source, staging, table, columns, options, totals) == RowsOutcome::Copied;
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
