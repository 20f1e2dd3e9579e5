// The catalog calls (SQLColumns, SQLTables, SQLGetTypeInfo, SQLForeignKeys, SQLPrimaryKeys) as
// queries over SQLite's own schema, run on a statement handle as its result. Used by
// StatementCalls.cpp.
#pragma once

#include <optional>
#include <string>

#include "standin/Statement.h"

namespace standin {

// For SQLColumns and SQLTables each argument is an ODBC search pattern, or none for "every
// name".
SQLRETURN catalogColumns(Statement& statement, const std::optional<std::string>& table,
                         const std::optional<std::string>& column);
SQLRETURN catalogTables(Statement& statement, const std::optional<std::string>& table,
                        const std::optional<std::string>& types);
SQLRETURN catalogTypeInfo(Statement& statement);
// The foreign keys that refer to a primary key table, those of a foreign key table, or those
// between the two; table names, not patterns. HY009 when both are none.
SQLRETURN catalogForeignKeys(Statement& statement,
                             const std::optional<std::string>& primaryKeyTable,
                             const std::optional<std::string>& foreignKeyTable);
SQLRETURN catalogPrimaryKeys(Statement& statement, const std::optional<std::string>& table);

}  // namespace standin
