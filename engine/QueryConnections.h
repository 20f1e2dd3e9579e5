// The old database's connections for the queries that one table reads side by side: the
// source select, the preselect and each evaluate query, all advanced row by row together. A
// driver may hold only one running result per connection (ODBC lets it say so through
// SQL_MAX_CONCURRENT_ACTIVITIES), so the first query takes the run's connection and each
// further one a connection of its own to the same database. Used by copyTable; the
// connections live as long as the statements made on them.
#pragma once

#include "db/Connection.h"

namespace rowhaul {

class QueryConnections {
 public:
  explicit QueryConnections(const ConnectionHandle& source) : source_(source) {}

  // The connection for the next query; the run's connection again when another one cannot
  // be opened. alone, when given, tells whether no earlier query has the connection.
  ConnectionHandle next(bool* alone = nullptr);

 private:
  ConnectionHandle source_;
  bool sourceTaken_ = false;
};

}  // namespace rowhaul
