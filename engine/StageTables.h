// The staging pass of --stage: every table of the old database, as the driver's catalog lists
// it (SQLTables), created anew in the SQLite staging database with columns typed from the
// source's descriptions (StagingSchema) and filled with all its rows, read and written in
// batches the way copyTable reads and writes. The conversion then reads the staging database
// as its old database, so its sections and queries have SQLite's SQL whatever the old
// database's driver understands. Used by the run before its clearing pass.
#pragma once

#include "db/Connection.h"
#include "engine/CopyOptions.h"
#include "engine/RunTotals.h"

namespace rowhaul {

// Stages every table of source into staging; each table's summary is added to totals. False
// when a table failed (after the failing step's line and "unable to stage table %s\n") or a
// stop was requested (after the line saying where the run stopped).
bool stageTables(const ConnectionHandle& source, const ConnectionHandle& staging,
                 const CopyOptions& options, RunTotals& totals);

}  // namespace rowhaul
