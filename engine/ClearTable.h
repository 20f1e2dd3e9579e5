// The clearing pass: empties a section's target table before any row is copied.
#pragma once

#include "db/Connection.h"
#include "model/TableDirective.h"

namespace rowhaul {

// "delete from <table>" for Copy, Replace and Clear; nothing for Ignore and Append.
// Commits on the target on every way out.
bool clearTable(TableDirective& directive, const ConnectionHandle& target);

}  // namespace rowhaul
