#include "standin/Catalog.h"

#include <vector>

namespace standin {
namespace {

// Patterns are bound, never written into the query; LIKE with "\" as the escape is ODBC's
// search pattern.
const char kColumns[] =
    "SELECT '' AS TABLE_CAT, '' AS TABLE_SCHEM, m.name AS TABLE_NAME, c.name AS COLUMN_NAME,"
    " rowhaul_declared_type(c.type, 'DATA_TYPE') AS DATA_TYPE, c.type AS TYPE_NAME,"
    " rowhaul_declared_type(c.type, 'COLUMN_SIZE') AS COLUMN_SIZE,"
    " rowhaul_declared_type(c.type, 'BUFFER_LENGTH') AS BUFFER_LENGTH,"
    " rowhaul_declared_type(c.type, 'DECIMAL_DIGITS') AS DECIMAL_DIGITS,"
    " rowhaul_declared_type(c.type, 'NUM_PREC_RADIX') AS NUM_PREC_RADIX,"
    " CASE WHEN c.\"notnull\" THEN 0 ELSE 1 END AS NULLABLE,"
    " NULL AS REMARKS, c.dflt_value AS COLUMN_DEF,"
    // Dates and times have the one verbose type SQL_DATETIME and their code as the subtype.
    " CASE WHEN rowhaul_declared_type(c.type, 'DATA_TYPE') BETWEEN 91 AND 93 THEN 9"
    " ELSE rowhaul_declared_type(c.type, 'DATA_TYPE') END AS SQL_DATA_TYPE,"
    " CASE WHEN rowhaul_declared_type(c.type, 'DATA_TYPE') BETWEEN 91 AND 93"
    " THEN rowhaul_declared_type(c.type, 'DATA_TYPE') - 90 END AS SQL_DATETIME_SUB,"
    " rowhaul_declared_type(c.type, 'CHAR_OCTET_LENGTH') AS CHAR_OCTET_LENGTH,"
    " c.cid + 1 AS ORDINAL_POSITION,"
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

}  // namespace

SQLRETURN catalogColumns(Statement& statement, const std::optional<std::string>& table,
                         const std::optional<std::string>& column) {
  return statement.runCatalog(
      kColumns, {table, column},
      {SQL_VARCHAR, SQL_VARCHAR, SQL_VARCHAR, SQL_VARCHAR, SQL_SMALLINT, SQL_VARCHAR, SQL_INTEGER,
       SQL_INTEGER, SQL_SMALLINT, SQL_SMALLINT, SQL_SMALLINT, SQL_VARCHAR, SQL_VARCHAR,
       SQL_SMALLINT, SQL_SMALLINT, SQL_INTEGER, SQL_INTEGER, SQL_VARCHAR});
}

SQLRETURN catalogTables(Statement& statement, const std::optional<std::string>& table,
                        const std::optional<std::string>& types) {
  return statement.runCatalog(kTables, {table, types},
                              {SQL_VARCHAR, SQL_VARCHAR, SQL_VARCHAR, SQL_VARCHAR, SQL_VARCHAR});
}

SQLRETURN catalogTypeInfo(Statement& statement) {
  std::vector<SQLSMALLINT> types(19, SQL_SMALLINT);
  types[0] = types[3] = types[4] = types[5] = types[12] = SQL_VARCHAR;
  types[2] = SQL_INTEGER;
  return statement.runCatalog(kTypeInfo, {}, types);
}

}  // namespace standin
