// The catalog calls (SQLColumns, SQLTables, SQLGetTypeInfo) as queries over SQLite's own
// schema, run on a statement handle as its result. Used by StatementCalls.cpp.
#pragma once

#include <optional>
#include <string>

#include "standin/Statement.h"

namespace standin {

// Each argument is an ODBC search pattern, or none for "every name".
SQLRETURN catalogColumns(Statement& statement, const std::optional<std::string>& table,
                         const std::optional<std::string>& column);
SQLRETURN catalogTables(Statement& statement, const std::optional<std::string>& table,
                        const std::optional<std::string>& types);
SQLRETURN catalogTypeInfo(Statement& statement);

}  // namespace standin
