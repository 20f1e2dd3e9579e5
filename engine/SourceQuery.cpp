#include "engine/SourceQuery.h"

#include <cstdio>

#include "engine/CatalogColumns.h"
#include "support/Warnings.h"

namespace rowhaul {

bool openSourceQuery(TableDirective& directive, Statement& source,
                     std::vector<std::string>& sourceRow, TargetSchema& schema,
                     bool& sourceMissing) {
  sourceMissing = false;
  std::vector<std::string> names;
  switch (readColumnNames(source, names, directive.targetTable)) {
    case CatalogListing::Listed:
      break;
    case CatalogListing::NotListed:
      sourceMissing = true;
      return true;
    case CatalogListing::Failed:
      // The table may well exist: copying nothing into the emptied target would lose its rows.
      return false;
  }
  sourceRow.assign(names.size(), std::string());

  std::vector<std::string>& deleted = directive.deletedColumns;
  for (uint32_t position = 0; position < names.size(); ++position) {
    bool dropped = false;
    for (auto entry = deleted.begin(); entry != deleted.end(); ++entry) {
      if (*entry == names[position]) {
        deleted.erase(entry);
        dropped = true;
        break;
      }
    }
    // A source column without a target column of its name is simply not copied.
    if (!dropped) schema.match(names[position], position, true);
  }
  while (!deleted.empty()) {
    printWarning("unable to find column %s in database to delete", deleted.back().c_str());
    deleted.pop_back();
  }

  std::string select = "select * from " + directive.targetTable;
  if (directive.orderBy) select += " order by " + *directive.orderBy;
  if (!source.execute(select.c_str())) {
    std::printf("unable to initialize copy query\n");
    return false;
  }
  return true;
}

bool readRow(Statement& statement, std::vector<std::string>& row) {
  for (size_t column = 0; column < row.size(); ++column) {
    bool isNull = false;
    if (!statement.getData(static_cast<SQLUSMALLINT>(column + 1), row[column], -1, &isNull)) {
      std::printf("problem fetching data\n");
      return false;
    }
    if (isNull) row[column] = kNullMarker;
  }
  return true;
}

}  // namespace rowhaul
