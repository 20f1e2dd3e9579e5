// One conversion run: open both databases, read and parse the script, clear the target
// tables, copy table by table. Called by main between startServices and stopServices.
#pragma once

#include "db/Connection.h"

namespace rowhaul {

// 0 when every table section was cleared and copied, 1 otherwise.
int runConversion(const char* oldDatabase, const char* newDatabase, const char* scriptPath);

// An open Connection, or the process ends with status 1 after
// "unable to establish connection to %s\n".
ConnectionHandle connectDatabase(const char* database);

}  // namespace rowhaul
