#include "standin/Catalog.h"

#include <optional>
#include <string>
#include <vector>

namespace standin {
namespace {

// Patterns are bound, never written into the query; LIKE with "\" as the escape is ODBC's
// search pattern. Generated columns are listed too (pragma_table_xinfo: hidden 2 virtual, 3
// stored), the hidden columns of virtual tables (hidden 1) are not. After ODBC's 18 columns
// come JDBC's IS_AUTOINCREMENT (the rowid alias, which SQLite numbers itself) and
// IS_GENERATEDCOLUMN: the columns the database fills.
//
// The rowid alias is told as Schema.h's rowidAliasCondition tells it, but once per table
// rather than once per column: every pragma call compiles a statement of its own, which made
// the alias cost more than the rest of the listing. The table's key columns are counted over
// its listed columns (a window, before the column pattern filters them), and only the one
// column that may be the alias (the single key column, declared INTEGER) asks whether an
// index stands behind the key.
//
// The table is matched by the pattern or, when the pattern holds no wildcard, by the name it
// spells, compared as LIKE compares it (without regard to ASCII case): a LIKE with an escape
// over every table of the schema cost more than listing the table's columns.
std::string columnsQuery(const char* tableCondition) {
  return
      "SELECT '' AS TABLE_CAT, '' AS TABLE_SCHEM, t AS TABLE_NAME, name AS COLUMN_NAME,"
      " rowhaul_declared_type(type, 'DATA_TYPE') AS DATA_TYPE, type AS TYPE_NAME,"
      " rowhaul_declared_type(type, 'COLUMN_SIZE') AS COLUMN_SIZE,"
      " rowhaul_declared_type(type, 'BUFFER_LENGTH') AS BUFFER_LENGTH,"
      " rowhaul_declared_type(type, 'DECIMAL_DIGITS') AS DECIMAL_DIGITS,"
      " rowhaul_declared_type(type, 'NUM_PREC_RADIX') AS NUM_PREC_RADIX,"
      " CASE WHEN \"notnull\" THEN 0 ELSE 1 END AS NULLABLE,"
      " NULL AS REMARKS, dflt_value AS COLUMN_DEF,"
      // Dates and times have the one verbose type SQL_DATETIME and their code as the subtype.
      " CASE WHEN rowhaul_declared_type(type, 'DATA_TYPE') BETWEEN 91 AND 93 THEN 9"
      " ELSE rowhaul_declared_type(type, 'DATA_TYPE') END AS SQL_DATA_TYPE,"
      " CASE WHEN rowhaul_declared_type(type, 'DATA_TYPE') BETWEEN 91 AND 93"
      " THEN rowhaul_declared_type(type, 'DATA_TYPE') - 90 END AS SQL_DATETIME_SUB,"
      " rowhaul_declared_type(type, 'CHAR_OCTET_LENGTH') AS CHAR_OCTET_LENGTH,"
      " cid + 1 AS ORDINAL_POSITION,"
      " CASE WHEN \"notnull\" THEN 'NO' ELSE 'YES' END AS IS_NULLABLE,"
      " CASE WHEN pk = 1 AND keys = 1 AND upper(type) = 'INTEGER'"
      " AND NOT EXISTS (SELECT 1 FROM pragma_index_list(t, 'main') AS i WHERE i.origin = 'pk')"
      " THEN 'YES' ELSE 'NO' END AS IS_AUTOINCREMENT,"
      " CASE WHEN hidden IN (2, 3) THEN 'YES' ELSE 'NO' END AS IS_GENERATEDCOLUMN"
      " FROM (SELECT m.name AS t, c.cid, c.name, c.type, c.\"notnull\", c.dflt_value, c.pk,"
      " c.hidden, sum(c.pk > 0) OVER (PARTITION BY m.name) AS keys"
      " FROM sqlite_master AS m JOIN pragma_table_xinfo(m.name) AS c"
      " WHERE m.type IN ('table', 'view') AND c.hidden != 1 AND " +
      std::string(tableCondition) +
      ") WHERE name LIKE ifnull(?2, '%') ESCAPE '\\'"
      " ORDER BY t, cid";
}

const std::string kColumnsByPattern = columnsQuery("m.name LIKE ifnull(?1, '%') ESCAPE '\\'");
const std::string kColumnsByName = columnsQuery("m.name = ?1 COLLATE NOCASE");

// The name a search pattern matches alone, when it holds no wildcard: its escapes taken off.
std::optional<std::string> literalName(const std::optional<std::string>& pattern) {
  if (!pattern) return std::nullopt;
  std::string name;
  for (size_t i = 0; i < pattern->size(); ++i) {
    const char c = (*pattern)[i];
    if (c == '%' || c == '_') return std::nullopt;
    if (c == '\\') {
      if (++i == pattern->size()) return std::nullopt;
      name += (*pattern)[i];
    } else {
      name += c;
    }
  }
  return name;
}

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

// Table names are plain arguments here, not patterns, matched as SQLite matches them:
// without regard to case. A foreign key that names no parent column refers to the parent's
// primary key. SQLite keeps no constraint names, and the pragma leaves out deferrability: a key
// of a table whose definition says DEFERRED anywhere is taken as checked at commit
// (SQL_INITIALLY_DEFERRED), every other one as checked at once (SQL_NOT_DEFERRABLE), which is
// SQLite's default.
const char kForeignKeys[] =
    "SELECT NULL AS PKTABLE_CAT, NULL AS PKTABLE_SCHEM,"
    " coalesce(p.name, f.\"table\") AS PKTABLE_NAME,"
    " coalesce(f.\"to\", (SELECT k.name FROM pragma_table_info(f.\"table\") AS k"
    " WHERE k.pk = f.seq + 1)) AS PKCOLUMN_NAME,"
    " NULL AS FKTABLE_CAT, NULL AS FKTABLE_SCHEM, m.name AS FKTABLE_NAME,"
    " f.\"from\" AS FKCOLUMN_NAME, f.seq + 1 AS KEY_SEQ,"
    " CASE f.on_update WHEN 'CASCADE' THEN 0 WHEN 'RESTRICT' THEN 1 WHEN 'SET NULL' THEN 2"
    " WHEN 'SET DEFAULT' THEN 4 ELSE 3 END AS UPDATE_RULE,"
    " CASE f.on_delete WHEN 'CASCADE' THEN 0 WHEN 'RESTRICT' THEN 1 WHEN 'SET NULL' THEN 2"
    " WHEN 'SET DEFAULT' THEN 4 ELSE 3 END AS DELETE_RULE,"
    " NULL AS FK_NAME, NULL AS PK_NAME,"
    " CASE WHEN instr(upper(m.sql), 'DEFERRED') > 0 THEN 5 ELSE 7 END AS DEFERRABILITY"
    " FROM sqlite_master AS m JOIN pragma_foreign_key_list(m.name) AS f"
    " LEFT JOIN sqlite_master AS p ON p.type = 'table' AND p.name = f.\"table\" COLLATE NOCASE"
    " WHERE m.type = 'table'"
    " AND (?1 IS NULL OR coalesce(p.name, f.\"table\") = ?1 COLLATE NOCASE)"
    " AND (?2 IS NULL OR m.name = ?2 COLLATE NOCASE)"
    // By the tables on the other side of the one given: the referring ones for a primary key
    // table, the referred ones for a foreign key table.
    " ORDER BY CASE WHEN ?2 IS NULL THEN m.name ELSE coalesce(p.name, f.\"table\") END,"
    " m.name, f.id, f.seq";

const char kPrimaryKeys[] =
    "SELECT NULL AS TABLE_CAT, NULL AS TABLE_SCHEM, m.name AS TABLE_NAME, c.name AS COLUMN_NAME,"
    " c.pk AS KEY_SEQ, NULL AS PK_NAME"
    " FROM sqlite_master AS m JOIN pragma_table_info(m.name) AS c"
    " WHERE m.type = 'table' AND m.name = ?1 COLLATE NOCASE AND c.pk > 0 ORDER BY c.pk";

// Under SQL_ATTR_METADATA_ID an argument is an identifier, which names itself: its quotes
// taken off (a doubled one inside stands for one), then written as the pattern that matches
// only it.
std::optional<std::string> catalogPattern(const Statement& statement,
                                          const std::optional<std::string>& argument) {
  if (!argument || !statement.metadataId()) return argument;
  std::string name = *argument;
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
    std::string unquoted;
    for (size_t i = 1; i + 1 < name.size(); ++i) {
      unquoted += name[i];
      if (name[i] == '"' && name[i + 1] == '"') ++i;
    }
    name = unquoted;
  }
  std::string pattern;
  for (char c : name) {
    if (c == '_' || c == '%' || c == '\\') pattern += '\\';
    pattern += c;
  }
  return pattern;
}

}  // namespace

SQLRETURN catalogColumns(Statement& statement, const std::optional<std::string>& table,
                         const std::optional<std::string>& column) {
  const std::optional<std::string> pattern = catalogPattern(statement, table);
  const std::optional<std::string> name = literalName(pattern);
  return statement.runCatalog(
      (name ? kColumnsByName : kColumnsByPattern).c_str(),
      {name ? name : pattern, catalogPattern(statement, column)},
      {SQL_VARCHAR, SQL_VARCHAR, SQL_VARCHAR, SQL_VARCHAR, SQL_SMALLINT, SQL_VARCHAR, SQL_INTEGER,
       SQL_INTEGER, SQL_SMALLINT, SQL_SMALLINT, SQL_SMALLINT, SQL_VARCHAR, SQL_VARCHAR,
       SQL_SMALLINT, SQL_SMALLINT, SQL_INTEGER, SQL_INTEGER, SQL_VARCHAR, SQL_VARCHAR,
       SQL_VARCHAR});
}

SQLRETURN catalogTables(Statement& statement, const std::optional<std::string>& table,
                        const std::optional<std::string>& types) {
  return statement.runCatalog(kTables, {catalogPattern(statement, table), types},
                              {SQL_VARCHAR, SQL_VARCHAR, SQL_VARCHAR, SQL_VARCHAR, SQL_VARCHAR});
}

SQLRETURN catalogTypeInfo(Statement& statement) {
  std::vector<SQLSMALLINT> types(19, SQL_SMALLINT);
  types[0] = types[3] = types[4] = types[5] = types[12] = SQL_VARCHAR;
  types[2] = SQL_INTEGER;
  return statement.runCatalog(kTypeInfo, {}, types);
}

SQLRETURN catalogForeignKeys(Statement& statement,
                             const std::optional<std::string>& primaryKeyTable,
                             const std::optional<std::string>& foreignKeyTable) {
  if (!primaryKeyTable && !foreignKeyTable) {
    return statement.diagnostics.add("HY009", "Invalid use of null pointer");
  }
  std::vector<SQLSMALLINT> types(14, SQL_VARCHAR);
  types[8] = types[9] = types[10] = types[13] = SQL_SMALLINT;
  return statement.runCatalog(kForeignKeys, {primaryKeyTable, foreignKeyTable}, types);
}

SQLRETURN catalogPrimaryKeys(Statement& statement, const std::optional<std::string>& table) {
  if (!table) return statement.diagnostics.add("HY009", "Invalid use of null pointer");
  return statement.runCatalog(kPrimaryKeys, {table},
                              {SQL_VARCHAR, SQL_VARCHAR, SQL_VARCHAR, SQL_VARCHAR, SQL_SMALLINT,
                               SQL_VARCHAR});
}

}  // namespace standin
