// Texts, 16-bit and 32-bit answers are kept in three tables, since ODBC fixes the size of
// every answer by its information type.
#include "standin/Info.h"

#include <sqlite3.h>

#include <cstring>
#include <string>

namespace standin {
namespace {

// The value points at a string literal, which lives as long as the program, so the table owns
// nothing and nobody frees it.
struct TextInfo {
  SQLUSMALLINT type;
  const char* value;
};
// The type of the value field sets how many bytes giveNumber writes, here 2. An information type
// that ODBC defines as 32-bit must not go in this table, or the client would read two bytes that
// were not written.
struct SmallInfo {
  SQLUSMALLINT type;
  SQLUSMALLINT value;
};
// Here giveNumber writes 4 bytes, so an information type that ODBC defines as 16-bit would overrun
// a client's 2-byte variable.
struct WordInfo {
  SQLUSMALLINT type;
  SQLUINTEGER value;
};

// Yes-or-no questions are answered with the texts "Y" and "N", as ODBC prescribes. The SQLite
// version and the database file are known only at run time, so getInfo answers those itself before
// it looks here.
const TextInfo kTexts[] = {
    {SQL_DRIVER_ODBC_VER, "03.00"},
    {SQL_DRIVER_NAME, "librowhaul_access_odbc.so"},
    {SQL_DRIVER_VER, "01.00.0000"},
    {SQL_DBMS_NAME, "SQLite"},
    {SQL_IDENTIFIER_QUOTE_CHAR, "\""},
    {SQL_DATA_SOURCE_NAME, ""},
    {SQL_SERVER_NAME, ""},
    {SQL_USER_NAME, ""},
    {SQL_SEARCH_PATTERN_ESCAPE, "\\"},
    {SQL_CATALOG_NAME_SEPARATOR, ""},
    {SQL_CATALOG_TERM, ""},
    {SQL_SCHEMA_TERM, ""},
    {SQL_TABLE_TERM, "table"},
    {SQL_PROCEDURE_TERM, ""},
    {SQL_ACCESSIBLE_TABLES, "Y"},
    {SQL_ACCESSIBLE_PROCEDURES, "N"},
    {SQL_DATA_SOURCE_READ_ONLY, "N"},
    {SQL_EXPRESSIONS_IN_ORDERBY, "Y"},
    {SQL_MULT_RESULT_SETS, "N"},
    {SQL_MULTIPLE_ACTIVE_TXN, "N"},
    {SQL_OUTER_JOINS, "Y"},
    {SQL_PROCEDURES, "N"},
    {SQL_ROW_UPDATES, "N"},
    {SQL_COLUMN_ALIAS, "Y"},
    {SQL_LIKE_ESCAPE_CLAUSE, "Y"},
    {SQL_ORDER_BY_COLUMNS_IN_SELECT, "N"},
    {SQL_NEED_LONG_DATA_LEN, "N"},
    {SQL_SPECIAL_CHARACTERS, ""},
    {SQL_KEYWORDS, ""},
    {SQL_CATALOG_NAME, "N"},
    {SQL_COLLATION_SEQ, ""},
    {SQL_INTEGRITY, "N"},
    {SQL_MAX_ROW_SIZE_INCLUDES_LONG, "Y"},
    {SQL_DESCRIBE_PARAMETER, "N"},
    {SQL_XOPEN_CLI_YEAR, ""},
};

// For a limit, 0 tells the client that there is no fixed or known maximum. Other entries are ODBC
// codes: SQL_NC_LOW, for instance, says that nulls sort as the lowest values, which is SQLite's
// default order.
const SmallInfo kSmall[] = {
    {SQL_MAX_DRIVER_CONNECTIONS, 0},
    {SQL_MAX_CONCURRENT_ACTIVITIES, 0},
    {SQL_MAX_COLUMN_NAME_LEN, 255},
    {SQL_MAX_CURSOR_NAME_LEN, 255},
    {SQL_MAX_SCHEMA_NAME_LEN, 0},
    {SQL_MAX_CATALOG_NAME_LEN, 0},
    {SQL_MAX_TABLE_NAME_LEN, 255},
    {SQL_MAX_PROCEDURE_NAME_LEN, 0},
    {SQL_MAX_USER_NAME_LEN, 0},
    {SQL_MAX_IDENTIFIER_LEN, 255},
    {SQL_MAX_COLUMNS_IN_GROUP_BY, 0},
    {SQL_MAX_COLUMNS_IN_INDEX, 0},
    {SQL_MAX_COLUMNS_IN_ORDER_BY, 0},
    {SQL_MAX_COLUMNS_IN_SELECT, 0},
    {SQL_MAX_COLUMNS_IN_TABLE, 0},
    {SQL_MAX_TABLES_IN_SELECT, 0},
    // A commit leaves open cursors as they are; a rollback ends them (SQLite aborts them).
    {SQL_CURSOR_COMMIT_BEHAVIOR, SQL_CB_PRESERVE},
    {SQL_CURSOR_ROLLBACK_BEHAVIOR, SQL_CB_CLOSE},
    {SQL_TXN_CAPABLE, SQL_TC_ALL},
    {SQL_CONCAT_NULL_BEHAVIOR, SQL_CB_NULL},
    {SQL_CORRELATION_NAME, SQL_CN_ANY},
    {SQL_NON_NULLABLE_COLUMNS, SQL_NNC_NON_NULL},
    {SQL_NULL_COLLATION, SQL_NC_LOW},
    {SQL_IDENTIFIER_CASE, SQL_IC_MIXED},
    {SQL_QUOTED_IDENTIFIER_CASE, SQL_IC_MIXED},
    {SQL_FILE_USAGE, SQL_FILE_NOT_SUPPORTED},
    {SQL_GROUP_BY, SQL_GB_GROUP_BY_CONTAINS_SELECT},
    {SQL_CATALOG_LOCATION, 0},
    {SQL_ACTIVE_ENVIRONMENTS, 0},
    {SQL_ODBC_API_CONFORMANCE, SQL_OAC_LEVEL1},
    {SQL_ODBC_SQL_CONFORMANCE, SQL_OSC_MINIMUM},
    {SQL_ODBC_SAG_CLI_CONFORMANCE, SQL_OSCC_COMPLIANT},
};

// Many of these are bit masks in which each bit claims one ability and 0 claims none. Clients
// choose their calls by these bits, so they have to agree with Statement: SQL_FD_FETCH_NEXT stands
// alone because fetch refuses any other orientation, and SQL_POS_POSITION because setPosition only
// positions.
const WordInfo kWords[] = {
    // SQLGetData reads any column in any order, bound ones too, on any row of a rowset that
    // SQLSetPos positions on (see Statement::writeRow for what a larger rowset keeps).
    {SQL_GETDATA_EXTENSIONS,
     SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER | SQL_GD_BLOCK | SQL_GD_BOUND},
    {SQL_DEFAULT_TXN_ISOLATION, SQL_TXN_SERIALIZABLE},
    {SQL_TXN_ISOLATION_OPTION, SQL_TXN_SERIALIZABLE},
    {SQL_MAX_STATEMENT_LEN, 0},
    {SQL_MAX_ROW_SIZE, 0},
    {SQL_MAX_CHAR_LITERAL_LEN, 0},
    {SQL_MAX_BINARY_LITERAL_LEN, 0},
    {SQL_MAX_INDEX_SIZE, 0},
    {SQL_SCROLL_OPTIONS, SQL_SO_FORWARD_ONLY},
    {SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1,
     SQL_CA1_NEXT | SQL_CA1_LOCK_NO_CHANGE | SQL_CA1_POS_POSITION},
    {SQL_FETCH_DIRECTION, SQL_FD_FETCH_NEXT},
    {SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES2, SQL_CA2_READ_ONLY_CONCURRENCY},
    {SQL_STATIC_CURSOR_ATTRIBUTES1, 0},
    {SQL_STATIC_CURSOR_ATTRIBUTES2, 0},
    {SQL_DYNAMIC_CURSOR_ATTRIBUTES1, 0},
    {SQL_DYNAMIC_CURSOR_ATTRIBUTES2, 0},
    {SQL_KEYSET_CURSOR_ATTRIBUTES1, 0},
    {SQL_KEYSET_CURSOR_ATTRIBUTES2, 0},
    {SQL_SCROLL_CONCURRENCY, SQL_SCCO_READ_ONLY},
    {SQL_CURSOR_SENSITIVITY, SQL_UNSPECIFIED},
    {SQL_BOOKMARK_PERSISTENCE, 0},
    {SQL_POS_OPERATIONS, SQL_POS_POSITION},
    {SQL_STATIC_SENSITIVITY, 0},
    {SQL_LOCK_TYPES, SQL_LCK_NO_CHANGE},
    {SQL_SQL_CONFORMANCE, SQL_SC_SQL92_ENTRY},
    {SQL_ODBC_INTERFACE_CONFORMANCE, SQL_OIC_CORE},
    {SQL_PARAM_ARRAY_ROW_COUNTS, SQL_PARC_NO_BATCH},
    {SQL_PARAM_ARRAY_SELECTS, SQL_PAS_NO_SELECT},
    {SQL_BATCH_SUPPORT, 0},
    {SQL_BATCH_ROW_COUNT, 0},
    {SQL_ASYNC_MODE, SQL_AM_NONE},
    {SQL_MAX_ASYNC_CONCURRENT_STATEMENTS, 0},
    {SQL_STRING_FUNCTIONS, 0},
    {SQL_NUMERIC_FUNCTIONS, 0},
    {SQL_TIMEDATE_FUNCTIONS, 0},
    {SQL_SYSTEM_FUNCTIONS, 0},
    {SQL_CONVERT_FUNCTIONS, 0},
    {SQL_SCHEMA_USAGE, 0},
    {SQL_CATALOG_USAGE, 0},
    {SQL_ALTER_TABLE, SQL_AT_ADD_COLUMN},
    {SQL_UNION, SQL_U_UNION | SQL_U_UNION_ALL},
    {SQL_OJ_CAPABILITIES, SQL_OJ_LEFT | SQL_OJ_NOT_ORDERED | SQL_OJ_NESTED},
    {SQL_SUBQUERIES, SQL_SQ_COMPARISON | SQL_SQ_EXISTS | SQL_SQ_IN | SQL_SQ_CORRELATED_SUBQUERIES},
    {SQL_AGGREGATE_FUNCTIONS, SQL_AF_ALL | SQL_AF_AVG | SQL_AF_COUNT | SQL_AF_DISTINCT |
                                  SQL_AF_MAX | SQL_AF_MIN | SQL_AF_SUM},
    {SQL_DATETIME_LITERALS, 0},
    {SQL_INFO_SCHEMA_VIEWS, 0},
};

// The size of the answer follows from the argument's type, 2 bytes for a SmallInfo value and 4 for
// a WordInfo value. There is no buffer length to check, since ODBC has the client supply room for
// the fixed size.
template <typename Number>
SQLRETURN giveNumber(Number number, SQLPOINTER value, SQLSMALLINT* stringLength) {
  // Copied bytewise because the client's pointer comes untyped and need not be aligned for Number.
  // Either pointer may be null, and the other is still filled.
  if (value != nullptr) std::memcpy(value, &number, sizeof number);
  if (stringLength != nullptr) *stringLength = sizeof number;
  return SQL_SUCCESS;
}

}  // namespace

// Tries the run-time answers first, then the three tables in turn, and returns at the first match.
// SQL_MAX_COLUMN_NAME_LEN, for example, is not among the texts, matches in kSmall, and gives 255
// in 2 bytes with *stringLength set to 2. An information type listed twice would be answered by
// its first entry only.
SQLRETURN getInfo(const Database& database, Diagnostics& diagnostics, SQLUSMALLINT infoType,
                  SQLPOINTER value, SQLSMALLINT bufferLength, SQLSMALLINT* stringLength) {
  // Only texts depend on bufferLength; the result of giveText is passed on as the result of
  // getInfo.
  auto answerText = [&](const std::string& answer) {
    return diagnostics.giveText(answer, value, bufferLength, stringLength);
  };
  // Asks the library in use at run time, which can differ from the one whose header was compiled
  // in.
  if (infoType == SQL_DBMS_VER) return answerText(sqlite3_libversion());
  if (infoType == SQL_DATABASE_NAME) {
    // A database that is not open is not asked for its handle. "main" is the database the
    // connection was opened on, as opposed to attached ones.
    const char* file =
        database.isOpen() ? sqlite3_db_filename(database.handle(), "main") : nullptr;
    // The null must be replaced before the call, because answerText builds a std::string and that
    // cannot be made from a null pointer.
    return answerText(file != nullptr ? file : "");
  }
  for (const TextInfo& info : kTexts) {
    if (info.type == infoType) return answerText(info.value);
  }
  for (const SmallInfo& info : kSmall) {
    if (info.type == infoType) return giveNumber(info.value, value, stringLength);
  }
  for (const WordInfo& info : kWords) {
    if (info.type == infoType) return giveNumber(info.value, value, stringLength);
  }
  // The conversions SQL_CONVERT_*: none is claimed.
  if (infoType >= SQL_CONVERT_BIGINT && infoType <= SQL_CONVERT_VARCHAR) {
    // The explicit type makes this a 32-bit answer, as ODBC expects for these masks.
    return giveNumber(SQLUINTEGER{0}, value, stringLength);
  }
  // Reached only when nothing above matched, so neither the client's buffer nor *stringLength has
  // been touched.
  return diagnostics.add("HY096", "Information type out of range");
}

}  // namespace standin
