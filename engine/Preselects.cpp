#include "engine/Preselects.h"

#include <cstdio>

#include "engine/SourceQuery.h"
#include "model/ValueSource.h"

namespace rowhaul {

bool runPreselect(TableDirective& directive, const ConnectionHandle& connection,
                  const std::string& text, StatementHandle& statement) {
  statement = connection->createStatement();
  if (!statement->execute(text.c_str())) {
    std::printf("Error executeing preselect for table %s\n", directive.targetTable.c_str());
    return false;
  }
  return true;
}

bool openPreselects(TableDirective& directive, QueryConnections& connections) {
  if (directive.preselectQuery) {
    if (!runPreselect(directive, connections.next(), *directive.preselectQuery,
                      directive.preselectStatement)) {
      return false;
    }
    SQLSMALLINT columns = 0;
    if (!directive.preselectStatement->numResultCols(&columns)) return false;
    directive.preselectRow.assign(columns > 0 ? columns : 0, std::string());
  }
  for (EvaluateValue* evaluate : directive.evaluates) {
    StatementHandle statement;
    if (!runPreselect(directive, connections.next(), evaluate->query(), statement)) return false;
    directive.evaluateStatements.push_back(statement);
  }
  return true;
}

namespace {

// A query that runs out of rows ends the table; one whose row cannot be fetched or read
// fails it, so that rows the driver lost never pass for a complete copy.
Advance fetchFailure(Statement& statement) {
  if (!statement.fetchFailed()) return Advance::Ended;
  std::printf("problem fetching data\n");
  return Advance::Failed;
}

}  // namespace

Advance advancePreselects(TableDirective& directive, bool hasSource, std::string& scratch) {
  Advance result = Advance::Row;
  if (directive.preselectQuery) {
    Statement& statement = *directive.preselectStatement;
    if (!statement.fetch()) {
      result = fetchFailure(statement);
    } else if (!readRow(statement, directive.preselectRow)) {
      result = Advance::Failed;
    }
  }
  for (size_t i = 0; i < directive.evaluates.size(); ++i) {
    scratch.clear();
    if (result == Advance::Row) {
      Statement& statement = *directive.evaluateStatements[i];
      bool isNull = false;
      if (!statement.fetch()) {
        result = fetchFailure(statement);
      } else if (!statement.getData(1, scratch, -1, &isNull)) {
        std::printf("problem fetching data\n");
        result = Advance::Failed;
      } else if (isNull) {
        scratch = kNullMarker;
      }
    }
    directive.evaluates[i]->setValue(scratch, result == Advance::Row);
  }
  if (result == Advance::Ended && hasSource) {
    std::printf("evaluate or preselect doesn't match copy size\n");
  }
  return result;
}

}  // namespace rowhaul
