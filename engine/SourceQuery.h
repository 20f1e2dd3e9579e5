// Reading the source table of a Copy or Append section: matching its columns to the target
// by name, checking the section's dropped columns and opening "select * from" the table.
// Used by copyTable, which reads the rows of the columns it writes with a ResultReader.
#pragma once

#include "db/Statement.h"
#include "engine/TargetSchema.h"
#include "model/TableDirective.h"

namespace rowhaul {

// Lists the source columns, matches every column that is not dropped to the target column of
// its name (by its 0-based position, which is its result column of the select less one) and
// consumes deletedColumns (a leftover name is reported, last first). sourceMissing is set,
// with true, when the catalog does not list the source table; false when the catalog call
// fails or the select fails.
bool openSourceQuery(TableDirective& directive, Statement& source, TargetSchema& schema,
                     bool& sourceMissing);

}  // namespace rowhaul
