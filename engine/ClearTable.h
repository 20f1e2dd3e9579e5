// The clearing pass: empties a section's target table before any row is copied.
#pragma once

#include "db/Connection.h"
#include "engine/CatalogColumns.h"
#include "model/TableDirective.h"

namespace rowhaul {

// "delete from <table>" for Copy, Replace and Clear; nothing for Ignore and Append.
// Commits on the target on every way out. The columns of a table the catalog lists are kept in
// listed, when given, for the copy pass.
bool clearTable(TableDirective& directive, const ConnectionHandle& target,
                ListedTables* listed = nullptr);

}  // namespace rowhaul
