// How the copy pass writes to the new database. The run fills it from the settings and the
// command line and hands it to copyTable for every table.
#pragma once

#include <cstdint>

namespace rowhaul {

struct CopyOptions {
  // Rows inserted between two commits while a table is copied.
  int64_t commitRows = 10000;
  // Rows sent in one insert statement; 1 sends every row on its own.
  int64_t batchRows = 100;
  // Values sent in one insert statement at most, whatever batchRows says: drivers limit the
  // parameters of a statement (SQLite before 3.32 takes 999; psqlODBC loses its connection
  // to the server somewhere above 7000).
  int64_t maxParameters = 999;
};

}  // namespace rowhaul
