#include "standin/Catalog.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <optional>
#include <vector>

#include "standin/Statement.h"

namespace {

struct NamedType {
  const char* name;
  DeclaredType type;
};

// Base names (before any "(size)") and what they stand for; anything else is a VARCHAR.
const NamedType kTypes[] = {
    {"INTEGER", {SQL_INTEGER, 9, 10}},      {"INT", {SQL_INTEGER, 9, 10}},
    {"BIGINT", {SQL_BIGINT, 19, 20}},       {"SMALLINT", {SQL_SMALLINT, 5, 6}},
    {"TINYINT", {SQL_TINYINT, 3, 4}},       {"BOOLEAN", {SQL_BIT, 1, 1}},
    {"BIT", {SQL_BIT, 1, 1}},               {"TEXT", {SQL_LONGVARCHAR, 0, 65536}},
    {"VARCHAR", {SQL_VARCHAR, 0, 255}},     {"NVARCHAR", {SQL_VARCHAR, 0, 255}},
    {"CHAR", {SQL_VARCHAR, 0, 255}},        {"NUMERIC", {SQL_DOUBLE, 53, 54}},
    {"REAL", {SQL_DOUBLE, 53, 54}},         {"DOUBLE", {SQL_DOUBLE, 53, 54}},
    {"FLOAT", {SQL_DOUBLE, 53, 54}},        {"DATE", {SQL_TYPE_DATE, 0, 10}},
    {"TIME", {SQL_TYPE_TIME, 0, 8}},        {"TIMESTAMP", {SQL_TYPE_TIMESTAMP, 3, 32}},
    {"DATETIME", {SQL_TYPE_TIMESTAMP, 3, 32}}, {"BLOB", {SQL_BINARY, 0, 255}},
    {"VARBINARY", {SQL_VARBINARY, 0, 255}},
};

// declared_type(declared type, what): 0 the SQL type, 1 the precision, 2 the length.
void declaredTypeFunction(sqlite3_context* context, int, sqlite3_value** values) {
  DeclaredType type =
      declaredType(reinterpret_cast<const char*>(sqlite3_value_text(values[0])));
  int what = sqlite3_value_int(values[1]);
  sqlite3_result_int(context, what == 0 ? type.sqlType : what == 1 ? type.precision : type.length);
}

// Patterns are bound, never written into the query; LIKE with "\" as the escape is ODBC's
// search pattern.
const char kColumns[] =
    "SELECT '' AS TABLE_CAT, '' AS TABLE_SCHEM, m.name AS TABLE_NAME, c.name AS COLUMN_NAME,"
    " rowhaul_declared_type(c.type, 0) AS DATA_TYPE, c.type AS TYPE_NAME,"
    " rowhaul_declared_type(c.type, 1) AS COLUMN_SIZE,"
    " rowhaul_declared_type(c.type, 2) AS BUFFER_LENGTH, 10 AS DECIMAL_DIGITS,"
    " 0 AS NUM_PREC_RADIX, CASE WHEN c.\"notnull\" THEN 0 ELSE 1 END AS NULLABLE,"
    " NULL AS REMARKS, c.dflt_value AS COLUMN_DEF,"
    " rowhaul_declared_type(c.type, 0) AS SQL_DATA_TYPE, NULL AS SQL_DATETIME_SUB,"
    " 16384 AS CHAR_OCTET_LENGTH, c.cid + 1 AS ORDINAL_POSITION,"
    " CASE WHEN c.\"notnull\" THEN 'NO' ELSE 'YES' END AS IS_NULLABLE"
    " FROM sqlite_master AS m JOIN pragma_table_info(m.name) AS c"
    " WHERE m.type IN ('table', 'view') AND m.name LIKE ifnull(?1, '%') ESCAPE '\\'"
    " AND c.name LIKE ifnull(?2, '%') ESCAPE '\\' ORDER BY m.name, c.cid";

const char kTables[] =
    "SELECT NULL AS TABLE_CAT, NULL AS TABLE_SCHEM, name AS TABLE_NAME,"
    " upper(type) AS TABLE_TYPE, NULL AS REMARKS FROM sqlite_master"
    " WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"
    " AND name LIKE ifnull(?1, '%') ESCAPE '\\'"
    " AND (?2 IS NULL OR ?2 = '' OR ?2 = '%' OR instr(upper(?2), upper(type)) > 0)"
    " ORDER BY 4, 3";

// No types are listed: an empty result with the standard columns.
const char kTypeInfo[] =
    "SELECT '' AS TYPE_NAME, 0 AS DATA_TYPE, 0 AS COLUMN_SIZE, '' AS LITERAL_PREFIX,"
    " '' AS LITERAL_SUFFIX, '' AS CREATE_PARAMS, 0 AS NULLABLE, 0 AS CASE_SENSITIVE,"
    " 0 AS SEARCHABLE, 0 AS UNSIGNED_ATTRIBUTE, 0 AS FIXED_PREC_SCALE,"
    " 0 AS AUTO_UNIQUE_VALUE, '' AS LOCAL_TYPE_NAME, 0 AS MINIMUM_SCALE, 0 AS MAXIMUM_SCALE,"
    " 0 AS SQL_DATA_TYPE, 0 AS SQL_DATETIME_SUB, 0 AS NUM_PREC_RADIX,"
    " 0 AS INTERVAL_PRECISION WHERE 0";

std::optional<std::string> optional(const std::string* text) {
  return text != nullptr ? std::optional<std::string>(*text) : std::nullopt;
}

}  // namespace

DeclaredType declaredType(const char* declared) {
  std::string text = declared != nullptr ? declared : "";
  size_t open = text.find('(');
  std::string base = text.substr(0, open);
  while (!base.empty() && std::isspace(static_cast<unsigned char>(base.back()))) base.pop_back();
  DeclaredType type{SQL_VARCHAR, 0, 255};
  for (const NamedType& named : kTypes) {
    if (strcasecmp(base.c_str(), named.name) == 0) {
      type = named.type;
      break;
    }
  }
  // DECIMAL was never a number to the SQLite driver.
  if (strcasecmp(base.c_str(), "DECIMAL") == 0) type = {SQL_VARCHAR, 0, 255};
  if (open != std::string::npos) {
    // "(m)" gives precision and length m; "(m,d)" length m and precision d, as before.
    const char* at = text.c_str() + open + 1;
    char* end = nullptr;
    long m = std::strtol(at, &end, 10);
    if (end != at && m > 0) {
      type.precision = static_cast<SQLINTEGER>(m);
      type.length = static_cast<SQLINTEGER>(m);
      while (*end == ' ') ++end;
      if (*end == ',') {
        long d = std::strtol(end + 1, nullptr, 10);
        type.precision = static_cast<SQLINTEGER>(d);
      }
    }
  }
  return type;
}

void registerCatalogFunctions(sqlite3* db) {
  sqlite3_create_function_v2(db, "rowhaul_declared_type", 2,
                             SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                             declaredTypeFunction, nullptr, nullptr, nullptr);
}

SQLRETURN catalogColumns(Statement& statement, const std::string* table,
                         const std::string* column) {
  return statement.runCatalog(
      kColumns, {optional(table), optional(column)},
      {SQL_VARCHAR, SQL_VARCHAR, SQL_VARCHAR, SQL_VARCHAR, SQL_SMALLINT, SQL_VARCHAR, SQL_INTEGER,
       SQL_INTEGER, SQL_SMALLINT, SQL_SMALLINT, SQL_SMALLINT, SQL_VARCHAR, SQL_VARCHAR,
       SQL_SMALLINT, SQL_SMALLINT, SQL_INTEGER, SQL_INTEGER, SQL_VARCHAR});
}

SQLRETURN catalogTables(Statement& statement, const std::string* table,
                        const std::string* types) {
  return statement.runCatalog(kTables, {optional(table), optional(types)},
                              {SQL_VARCHAR, SQL_VARCHAR, SQL_VARCHAR, SQL_VARCHAR, SQL_VARCHAR});
}

SQLRETURN catalogTypeInfo(Statement& statement) {
  std::vector<SQLSMALLINT> types(19, SQL_SMALLINT);
  types[0] = types[3] = types[4] = types[5] = types[12] = SQL_VARCHAR;
  types[2] = SQL_INTEGER;
  return statement.runCatalog(kTypeInfo, {}, types);
}
