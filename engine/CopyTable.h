// The copy pass for one table section: fills the target table from the source rows and the
// section's computed columns.
#pragma once

#include "db/Connection.h"
#include "engine/CatalogColumns.h"
#include "engine/CopyOptions.h"
#include "engine/InsertBatch.h"
#include "engine/SharedCommit.h"
#include "engine/RunTotals.h"
#include "model/TableDirective.h"

namespace rowhaul {

// False when the table failed (the failing step printed its reason) or a stop request
// (support/StopRequest.h) ended it at a row boundary ("Stopped by SIGINT after N rows of table
// T"). Commits on the target on every way out, unless the table's rows wait for the next
// commit of shared (engine/SharedCommit.h), when given. The table's summary is added to totals;
// targetInserts carries what the inserts into target have learnt from table to table; the
// target table's columns are taken from listed, when given and the clearing pass listed them.
bool copyTable(TableDirective& directive, const ConnectionHandle& source,
               const ConnectionHandle& target, MultiRowInserts& targetInserts,
               const CopyOptions& options, RunTotals& totals, ListedTables* listed = nullptr,
               SharedCommit* shared = nullptr);

}  // namespace rowhaul
