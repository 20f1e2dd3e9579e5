#include "engine/SourceQuery.h"

#include <cstdio>

#include "engine/CatalogColumns.h"
#include "support/Warnings.h"

namespace rowhaul {

bool openSourceQuery(TableDirective& directive, Statement& source, TargetSchema& schema,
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

}  // namespace rowhaul
