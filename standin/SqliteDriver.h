// The SQLite ODBC driver that the stand-in serves every database through: loaded from the
// path found when the project was configured, with all its entry points resolved at once.
// Used by AccessDriver.cpp. Once loaded it stays loaded until the process ends, because the
// driver manager may still call into it while the process is exiting.
#pragma once

#include "standin/OdbcHeaders.h"

struct SqliteDriver {
#define ROWHAUL_FORWARD(result, name, parameters, arguments, handle) decltype(&::name) name;
#define ROWHAUL_OWN(name) decltype(&::name) name;
#include "standin/EntryPoints.def"
#undef ROWHAUL_FORWARD
#undef ROWHAUL_OWN
};

// The loaded driver, or null when it could not be loaded or lacks an entry point; the first
// call loads it and prints the reason of a failure once on standard error (no ODBC handle
// exists yet to carry a diagnostic).
const SqliteDriver* sqliteDriver();
