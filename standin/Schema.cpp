#include "standin/Schema.h"

#include "standin/Database.h"

namespace standin {

std::string rowidAliasCondition(std::string_view table, std::string_view schema,
                                std::string_view column) {
  std::string from = std::string(table) + ", " + std::string(schema) + ")";
  // A two-column key gives a count of 2 and fails; without a key the count is 0, which makes the
  // AND false although the sum is null.
  return "((SELECT count(*) = 1 AND sum(k.name = " + std::string(column) +
         " COLLATE NOCASE AND upper(k.type) = 'INTEGER') = 1"
         " FROM pragma_table_info(" + from + " AS k WHERE k.pk > 0)"
         " AND NOT EXISTS (SELECT 1 FROM pragma_index_list(" + from +
         " AS i WHERE i.origin = 'pk'))";
}

bool isRowidAlias(sqlite3* db, const char* schema, const char* table, const char* column) {
  static const std::string query = "SELECT " + rowidAliasCondition("?1", "?2", "?3");
  sqlite3_stmt* compiled = nullptr;
  sqlite3_prepare_v2(db, query.c_str(), -1, &compiled, nullptr);
  CompiledStatement statement(compiled);
  if (!statement) return false;
  // SQLITE_STATIC makes no copy, so the caller's strings must stay valid through the step below.
  sqlite3_bind_text(compiled, 1, table, -1, SQLITE_STATIC);
  sqlite3_bind_text(compiled, 2, schema, -1, SQLITE_STATIC);
  sqlite3_bind_text(compiled, 3, column, -1, SQLITE_STATIC);
  return sqlite3_step(compiled) == SQLITE_ROW && sqlite3_column_int(compiled, 0) == 1;
}

}  // namespace standin
