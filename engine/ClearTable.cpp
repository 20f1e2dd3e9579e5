#include "engine/ClearTable.h"

#include <sqlext.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "db/Statement.h"
#include "engine/CatalogColumns.h"
#include "engine/ForeignKeyOrder.h"
#include "engine/TargetCommit.h"
#include "support/Counted.h"

namespace rowhaul {

namespace {

// After a refused clearing: the tables that refer to this one through a foreign key and still
// hold rows, which is what a key refuses the delete for (SQLite's message names neither).
void reportReferringTables(Connection& target, const std::string& table) {
  if (!target.hasFunction(SQL_API_SQLFOREIGNKEYS)) return;
  StatementHandle keys = target.createStatement();
  std::vector<TableReference> references;
  if (!readReferences(*keys, table, references)) return;
  for (const TableReference& reference : references) {
    StatementHandle count = target.createStatement();
    const std::string text = "select count(*) from " + tableSql(*count, reference.child);
    std::string rows;
    if (count->execute(text.c_str(), OnFailure::Quiet) && count->fetch() &&
        count->getData(1, rows) && std::strtoll(rows.c_str(), nullptr, 10) > 0) {
      std::printf("table %s, which refers to table %s through a foreign key, still holds rows\n",
                  reference.child.c_str(), table.c_str());
    }
  }
}

}  // namespace

bool clearTable(TableDirective& directive, const ConnectionHandle& target,
                ListedTables* listed) {
  TargetCommit commit(target, directive.targetTable);
  if (!clearsTable(directive.mode)) return commit.finish();

  const auto started = std::chrono::steady_clock::now();
  StatementHandle statement = target->createStatement();
  CatalogTable table;
  ListedColumns columns;
  if (!findTableQuietly(*statement, directive.targetTable, table, listed ? &columns : nullptr)) {
    return false;
  }
  if (listed && !columns.names.empty()) listed->keep(directive.targetTable, std::move(columns));
  // A foreign key checked only at commit (deferred) refuses the delete there: the delete is
  // then undone and fails as it does under a key checked at once.
  const bool deleted = statement->executeFormatted("delete from %s", table.sql.c_str());
  const SQLLEN rows = deleted ? statement->changedRows() : -1;
  // A delete that found no row changed nothing, yet SQLite has rewritten the emptied table's
  // page, and its commit would wait for the disk four times (the journal, its folder, the
  // journal again, the file): the tables of a new database are all empty. A database that takes
  // one writer at a time (a SQLite file) has row triggers only, none of which fired, so there
  // the rollback leaves what the commit would have.
  Connection::CommitResult result = Connection::CommitResult::Refused;
  if (deleted && rows == 0 && target->oneWriterAtATime() && target->rollback()) {
    result = Connection::CommitResult::Committed;
  } else if (deleted) {
    result = commit.commitOrRefuse(true);
  }
  if (result == Connection::CommitResult::Committed && commit.finish()) {
    // On standard error, as the tables' summaries: a slow clearing (a cascade) shows there.
    const std::string count = rows >= 0 ? counted(rows, "row") + " deleted, " : "";
    std::fprintf(stderr, "clearing table %s: %s%.2f s\n", directive.targetTable.c_str(),
                 count.c_str(),
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    return true;
  }
  if (result == Connection::CommitResult::Refused) {
    std::printf("unable to delete table %s\n", directive.targetTable.c_str());
    reportReferringTables(*target, directive.targetTable);
  }
  return false;
}

}  // namespace rowhaul
