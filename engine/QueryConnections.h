// The old database's connections for the queries that one table reads side by side: the
// source select, the preselect and each evaluate query. A driver may keep only one result
// running per connection and read every other one whole into memory (the SQLite ODBC driver
// does), which would make memory grow with the rows; so the first query takes the run's
// connection and each further one a connection of its own to the same database. Used by
// copyTable; the connections live as long as the statements made on them.
#pragma once

#include "db/Connection.h"

namespace rowhaul {

class QueryConnections {
 public:
  explicit QueryConnections(const ConnectionHandle& source) : source_(source) {}

  // The connection for the next query; the run's connection again when another one cannot
  // be opened.
  ConnectionHandle next();

 private:
  ConnectionHandle source_;
  bool sourceTaken_ = false;
};

}  // namespace rowhaul
