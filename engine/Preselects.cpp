#include "engine/Preselects.h"

#include <cstdio>

#include "engine/SourceQuery.h"
#include "model/ValueSource.h"

bool runPreselect(TableDirective& directive, const ConnectionHandle& connection,
                  const std::string& text, StatementHandle& statement) {
  statement = connection->createStatement();
  if (!statement->execute(text.c_str())) {
    std::printf("Error executeing preselect for table %s\n", directive.targetTable.c_str());
    return false;
  }
  return true;
}

bool openPreselects(TableDirective& directive, const ConnectionHandle& connection) {
  if (directive.preselectQuery) {
    if (!runPreselect(directive, connection, *directive.preselectQuery,
                      directive.preselectStatement)) {
      return false;
    }
    SQLSMALLINT columns = 0;
    if (!directive.preselectStatement->numResultCols(&columns)) return false;
    directive.preselectRow.assign(columns > 0 ? columns : 0, std::string());
  }
  for (EvaluateValue* evaluate : directive.evaluates) {
    StatementHandle statement;
    if (!runPreselect(directive, connection, evaluate->query(), statement)) return false;
    directive.evaluateStatements.push_back(statement);
  }
  return true;
}

bool advancePreselects(TableDirective& directive, bool hasSource, std::string& scratch) {
  bool success = true;
  if (directive.preselectQuery) {
    Statement& statement = *directive.preselectStatement;
    success = statement.fetch() && readRow(statement, directive.preselectRow);
  }
  for (size_t i = 0; i < directive.evaluates.size(); ++i) {
    scratch.clear();
    if (success) {
      Statement& statement = *directive.evaluateStatements[i];
      bool isNull = false;
      success = statement.fetch() && statement.getData(1, scratch, -1, &isNull);
      if (success && isNull) scratch = kNullMarker;
    }
    directive.evaluates[i]->setValue(scratch, success);
  }
  if (!success && hasSource) std::printf("evaluate or preselect doesn't match copy size\n");
  return success;
}
