// Reading the source table of a Copy or Append section: matching its columns to the target
// by name, checking the section's dropped columns, opening "select * from" the table, and
// turning the current row of a statement into texts. Used by copyTable, by the preselect
// queries (readRow) and by the check of a conversion (the matching and the select's text).
#pragma once

#include <string>
#include <vector>

#include "db/Statement.h"
#include "engine/CatalogColumns.h"
#include "engine/TargetSchema.h"
#include "model/TableDirective.h"

namespace rowhaul {

// Lists the source columns (columnCount of them), matches every column that is not dropped to
// the target column of its name, and reports each dropped name that no source column has
// (last first). The directive is left as it is.
CatalogListing matchSourceColumns(const TableDirective& directive, Statement& source,
                                  TargetSchema& schema, size_t& columnCount);

// "select * from <table>", with " order by <column>" when the section has one.
std::string sourceSelectText(const TableDirective& directive);

// matchSourceColumns, then sizes sourceRow to the source columns and runs the select.
// sourceMissing is set, with true, when the catalog does not list the source table; false
// when the catalog call fails or the select fails.
bool openSourceQuery(TableDirective& directive, Statement& source,
                     std::vector<std::string>& sourceRow, TargetSchema& schema,
                     bool& sourceMissing);

// Reads columns 1..row.size() of the current row into row, NULL as the null marker. The
// texts are overwritten in place, so their storage is reused from row to row.
bool readRow(Statement& statement, std::vector<std::string>& row);

}  // namespace rowhaul
