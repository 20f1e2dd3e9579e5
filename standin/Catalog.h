// The catalog calls (SQLColumns, SQLTables, SQLGetTypeInfo) as queries over SQLite's own
// schema, and the ODBC type that a declared column type stands for.
#pragma once

#include <sqlite3.h>

#include <string>

#include "standin/OdbcHeaders.h"

class Statement;

// The ODBC description of a declared type, the same as the SQLite ODBC driver gave before:
// precision and length as its catalog reported them in SQLColumns' columns 7 and 8.
struct DeclaredType {
  SQLSMALLINT sqlType;
  SQLINTEGER precision;
  SQLINTEGER length;
};
DeclaredType declaredType(const char* declared);

// Registers the SQL function the catalog queries use on a new connection.
void registerCatalogFunctions(sqlite3* db);

SQLRETURN catalogColumns(Statement& statement, const std::string* table,
                         const std::string* column);
SQLRETURN catalogTables(Statement& statement, const std::string* table,
                        const std::string* types);
SQLRETURN catalogTypeInfo(Statement& statement);
