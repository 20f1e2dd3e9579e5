#include "engine/SourceQuery.h"

#include <cstdio>

#include "support/Warnings.h"

namespace rowhaul {

CatalogListing matchSourceColumns(const TableDirective& directive, Statement& source,
                                  TargetSchema& schema, size_t& columnCount) {
  std::vector<std::string> names;
  const CatalogListing listing = readColumnNames(source, names, directive.targetTable);
  columnCount = names.size();
  if (listing != CatalogListing::Listed) return listing;

  // Each dropped name drops one source column; a check and the run after it both match.
  std::vector<std::string> deleted = directive.deletedColumns;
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
  return listing;
}

std::string sourceSelectText(const TableDirective& directive) {
  std::string select = "select * from " + directive.targetTable;
  if (directive.orderBy) select += " order by " + *directive.orderBy;
  return select;
}

bool openSourceQuery(TableDirective& directive, Statement& source,
                     std::vector<std::string>& sourceRow, TargetSchema& schema,
                     bool& sourceMissing) {
  sourceMissing = false;
  size_t columnCount = 0;
  switch (matchSourceColumns(directive, source, schema, columnCount)) {
    case CatalogListing::Listed:
      break;
    case CatalogListing::NotListed:
      sourceMissing = true;
      return true;
    case CatalogListing::Failed:
      // The table may well exist: copying nothing into the emptied target would lose its rows.
      return false;
  }
  sourceRow.assign(columnCount, std::string());
  if (!source.execute(sourceSelectText(directive).c_str())) {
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
