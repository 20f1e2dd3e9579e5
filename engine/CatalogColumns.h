// The ODBC catalog's column lists: the names of a table's columns in catalog order and, for the
// target table, their declared types. Used by TargetSchema for the target table and by
// openSourceQuery for the source table.
#pragma once

#include <sql.h>

#include <string>
#include <vector>

#include "db/Statement.h"

namespace rowhaul {

// The catalog's description of one column, used to type the insert parameter that feeds it.
// A catalog entry that is missing or unreadable keeps the defaults here.
struct ColumnType {
  SQLSMALLINT dataType = SQL_VARCHAR;
  SQLULEN columnSize = 0;
  SQLSMALLINT decimalDigits = 0;
};

// Appends the column names of table, in catalog order, and with types given also each
// column's declared type; false (after its message) when the catalog call fails or lists no
// column.
bool readCatalogColumns(Statement& statement, std::vector<std::string>& names,
                        std::vector<ColumnType>* types, const std::string& table);

// readCatalogColumns without the types.
bool readColumnNames(Statement& statement, std::vector<std::string>& names,
                     const std::string& table);

}  // namespace rowhaul
