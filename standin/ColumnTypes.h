// The ODBC type that a declared SQLite column type stands for: used by SQLDescribeCol and
// SQLColAttribute (Statement.cpp) and, through the SQL function registered here, by the
// SQLColumns query (Catalog.cpp), so that both describe a column alike.
#pragma once

#include <sqlite3.h>

#include "standin/OdbcHeaders.h"

namespace standin {

// The ODBC description of a declared type: precision and length as SQLColumns reports them
// in its columns 7 and 8; SQLDescribeCol gives the length as the column size.
struct DeclaredType {
  SQLSMALLINT sqlType;
  SQLINTEGER precision;
  SQLINTEGER length;
};
DeclaredType declaredType(const char* declared);

// Registers rowhaul_declared_type(declared type, what) on a new connection: `what` 0 gives
// the SQL type, 1 the precision, 2 the length.
void registerColumnTypeFunction(sqlite3* db);

}  // namespace standin
