// What SQLite's schema tells of a table's columns beyond their declared types: which column is
// the table's rowid alias, the key SQLite numbers itself. Used by SQLColAttribute
// (Statement.cpp); the SQLColumns query (Catalog.cpp) tells the same rule once per table, and
// the catalog tests hold both to the same answers.
#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>

namespace standin {

// An SQL condition that holds when the column named by the SQL expression `column` is the
// rowid alias of the table named by `table` in the schema named by `schema` ("main",
// "temp"...): the table's one primary key column, declared INTEGER, with no index behind it.
// A key declared DESC and the key of a WITHOUT ROWID table have an index, and are no alias.
std::string rowidAliasCondition(std::string_view table, std::string_view schema,
                                std::string_view column);

// The same asked of one column; false when the database cannot tell.
bool isRowidAlias(sqlite3* db, const char* schema, const char* table, const char* column);

}  // namespace standin
