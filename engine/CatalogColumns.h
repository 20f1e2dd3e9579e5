// The readers of the ODBC catalog: the table a section's name finds, the names of its columns
// in catalog order and, for the target table, their declared types, used by TargetSchema for
// the target table, by openSourceQuery for the source table, by the clearing pass, the staging
// pass and the draft; the tables of a database, used by the staging pass and the draft; and the
// foreign keys that refer to a table and whether a table holds rows, used by the check of a
// conversion and the draft. A name finds the table spelt the same, else the one that differs
// only in case (support/NameMatch.h); "schema.table" finds a table of that name first, then the
// table in that schema. Names go to the catalog as names, never as patterns.
#pragma once

#include <sql.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/Connection.h"
#include "db/Statement.h"
#include "engine/ForeignKeyOrder.h"

namespace rowhaul {

// Whether the database fills a column itself when an insert leaves it out.
enum class DatabaseFill {
  None,        // an ordinary column, one with a default too
  AutoNumber,  // identity, auto-increment, serial, SQLite's rowid alias
  Generated,   // computed from the other columns of its row
};

// The catalog's description of one column: its declared type, which types the insert
// parameter that feeds it, whether the catalog says the database fills it, whether it takes
// NULL and its default. A catalog entry that is missing or unreadable keeps the defaults here.
struct ColumnType {
  SQLSMALLINT dataType = SQL_VARCHAR;
  SQLULEN columnSize = 0;
  SQLSMALLINT decimalDigits = 0;
  DatabaseFill fill = DatabaseFill::None;
  bool nullable = true;                     // NULLABLE is not SQL_NO_NULLS
  std::optional<std::string> defaultValue = std::nullopt;  // COLUMN_DEF, in its SQL
};

// What the catalog said of a table's columns.
enum class CatalogListing {
  Listed,     // one or more columns
  NotListed,  // no column: the catalog does not know the table ("Warning: no schema ...")
  Failed,     // the catalog call failed ("unable to get schema information from table %s"),
              // or the name matches two tables that differ only in case
};

// A table as the catalog spells it, and as the statements name it.
struct CatalogTable {
  std::string schema;  // empty when the section's name has none
  std::string name;
  std::string sql;  // "schema.table" or "table", each quoted where it needs to be
  std::string listedSchema;  // the schema the catalog lists the table in; empty when none
  // The catalog's rows have a column that marks the columns the database numbers itself
  // (IS_AUTOINCREMENT, AUTO_INCREMENT): they say all the driver knows of them.
  bool marksNumbered = false;
};

// Appends the column names of table, in catalog order, and with types given also each
// column's declared type; found, when given, is the table they are of. False (after its
// message) when the catalog call fails or lists no column.
bool readCatalogColumns(Statement& statement, std::vector<std::string>& names,
                        std::vector<ColumnType>* types, const std::string& table,
                        CatalogTable* found = nullptr);

// readCatalogColumns without the types, telling a table the catalog does not list apart from
// a catalog call that fails (a view over a dropped table, a database locked for too long).
CatalogListing readColumnNames(Statement& statement, std::vector<std::string>& names,
                               const std::string& table, CatalogTable* found = nullptr);

// A table as the catalog lists it.
struct ListedTable {
  std::string schema;  // empty when the driver gives none
  std::string name;
};

// The tables of a database, in the catalog's order (SQLTables): neither views (an Access file's
// queries, which MDB Tools cannot run) nor system tables, which some drivers list whatever
// types are asked for. False after "unable to list the tables of the <which> database".
bool listTables(Statement& statement, std::vector<ListedTable>& tables, const char* which);
// The same, the names alone.
bool listTables(Statement& statement, std::vector<std::string>& tables, const char* which);


// A table's columns as one catalog read listed them, with their types.
struct ListedColumns {
  CatalogTable table;
  std::vector<std::string> names;
  std::vector<ColumnType> types;
};

// The new tables' columns the clearing pass has listed, for the copy pass to take instead of
// listing them again: nothing in between changes a table's columns, and each read of the
// catalog is a query of its own (on SQLite one for the table and a compiled pragma per call).
// Kept by the section's name, taken once.
class ListedTables {
 public:
  void keep(const std::string& name, ListedColumns columns);
  std::optional<ListedColumns> take(const std::string& name);

 private:
  std::vector<std::pair<std::string, ListedColumns>> tables_;
};

// The table the name finds, as the clearing pass names it: the name as written when the catalog
// does not list it (the statement then fails as the database says). False only after the line
// of a name that matches two tables. With columns given, a table the catalog lists leaves its
// columns and their types there (none when it lists none).
bool findTableQuietly(Statement& statement, const std::string& table, CatalogTable& found,
                      ListedColumns* columns = nullptr);

// The table as a statement names it (CatalogTable::sql of the table the name finds), for the
// names of readReferences: "schema.table" reaches the table of that schema.
std::string tableSql(Statement& statement, const std::string& table);

// Appends the foreign keys of other tables that refer to parent (SQLForeignKeys, with the
// table the name finds), one entry for a key of several columns, and none for a pair of tables
// already in references. False when the catalog call fails: reported when the driver fails,
// silent when the driver manager lacks the call; and after the line of a name that matches two
// tables.
bool readReferences(Statement& statement, const std::string& parent,
                    std::vector<TableReference>& references);

// Whether a commit may refuse rows inserted into the table: the catalog lists a foreign key of
// it that the database may check only at commit (its DEFERRABILITY neither SQL_NOT_DEFERRABLE
// nor SQL_INITIALLY_IMMEDIATE, or not given), or the catalog cannot tell. Silent.
bool commitMayRefuse(Connection& database, const CatalogTable& table);

// Whether the table holds rows now; a count that cannot be had is taken for rows, so that a
// problem it would hide is reported rather than missed.
bool tableHoldsRows(const ConnectionHandle& database, const std::string& table);

}  // namespace rowhaul
