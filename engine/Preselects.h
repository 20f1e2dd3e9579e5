// The preselect and evaluate queries of a section: run once per table on the old database,
// then moved one row forward for every row that copyTable is about to write. The statements
// and the current preselect row are kept in the directive, which releases them.
#pragma once

#include <string>

#include "db/Connection.h"
#include "engine/QueryConnections.h"
#include "model/TableDirective.h"

namespace rowhaul {

// Runs text on a new statement of connection, stored into statement; prints
// "Error executeing preselect for table %s\n" when it fails.
bool runPreselect(TableDirective& directive, const ConnectionHandle& connection,
                  const std::string& text, StatementHandle& statement);

// Runs the preselect query, then every evaluate query in order, each on the next of the
// table's query connections; stops at the first failure.
bool openPreselects(TableDirective& directive, QueryConnections& connections);

enum class Advance {
  Row,     // every query delivered its next row
  Ended,   // a query has no further row: the table's rows end here
  Failed,  // the driver failed to deliver a row (reported): the table fails
};

// Moves every query to its next row; Ended prints the mismatch line when the table reads a
// source. scratch is a text reused from call to call.
Advance advancePreselects(TableDirective& directive, bool hasSource, std::string& scratch);

}  // namespace rowhaul
