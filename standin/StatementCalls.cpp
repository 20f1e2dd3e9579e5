// The exported ODBC entry points on statement handles: each clears the statement's
// diagnostics and hands the call to Statement (or to the catalog queries). The calls the
// driver does not offer are here too, answering HYC00.
#include <mutex>
#include <string>

#include "standin/Catalog.h"
#include "standin/Statement.h"

namespace {

// The statement of a handle with its diagnostics cleared, or null for a null handle.
Statement* begin(SQLHSTMT handle) {
  return handle == SQL_NULL_HSTMT ? nullptr : static_cast<Statement*>(handle);
}

std::string textOf(const SQLCHAR* text, SQLINTEGER length) {
  if (text == nullptr) return {};
  auto* chars = reinterpret_cast<const char*>(text);
  return length == SQL_NTS || length < 0 ? std::string(chars)
                                         : std::string(chars, static_cast<size_t>(length));
}

}  // namespace

// Every call holds its connection's lock (see Connection::mutex) from here to its end.
#define ROWHAUL_STATEMENT(handle)                                        \
  Statement* statement = begin(handle);                                  \
  if (statement == nullptr) return SQL_INVALID_HANDLE;                   \
  std::lock_guard<std::mutex> lock(statement->connection().mutex()); \
  statement->diagnostics.clear()

extern "C" {

SQLRETURN SQL_API SQLExecDirect(SQLHSTMT StatementHandle, SQLCHAR* StatementText,
                                SQLINTEGER TextLength) {
  ROWHAUL_STATEMENT(StatementHandle);
  return statement->execDirect(textOf(StatementText, TextLength));
}

SQLRETURN SQL_API SQLPrepare(SQLHSTMT StatementHandle, SQLCHAR* StatementText,
                             SQLINTEGER TextLength) {
  ROWHAUL_STATEMENT(StatementHandle);
  return statement->prepare(textOf(StatementText, TextLength));
}

SQLRETURN SQL_API SQLExecute(SQLHSTMT StatementHandle) {
  ROWHAUL_STATEMENT(StatementHandle);
  return statement->execute();
}

SQLRETURN SQL_API SQLBindParameter(SQLHSTMT hstmt, SQLUSMALLINT ipar, SQLSMALLINT fParamType,
                                   SQLSMALLINT fCType, SQLSMALLINT fSqlType, SQLULEN,
                                   SQLSMALLINT, SQLPOINTER rgbValue, SQLLEN cbValueMax,
                                   SQLLEN* pcbValue) {
  ROWHAUL_STATEMENT(hstmt);
  if (fParamType != SQL_PARAM_INPUT) {
    return statement->diagnostics.add("HYC00", "Optional feature not implemented (output "
                                               "parameters)");
  }
  return statement->bindParameter(ipar, {fCType, fSqlType, rgbValue, cbValueMax, pcbValue});
}

SQLRETURN SQL_API SQLBindCol(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                             SQLSMALLINT TargetType, SQLPOINTER TargetValue,
                             SQLLEN BufferLength, SQLLEN* StrLen_or_Ind) {
  ROWHAUL_STATEMENT(StatementHandle);
  return statement->bindColumn(ColumnNumber,
                               {TargetType, 0, TargetValue, BufferLength, StrLen_or_Ind});
}

SQLRETURN SQL_API SQLFetch(SQLHSTMT StatementHandle) {
  ROWHAUL_STATEMENT(StatementHandle);
  return statement->fetch();
}

SQLRETURN SQL_API SQLGetData(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                             SQLSMALLINT TargetType, SQLPOINTER TargetValue,
                             SQLLEN BufferLength, SQLLEN* StrLen_or_Ind) {
  ROWHAUL_STATEMENT(StatementHandle);
  return statement->getData(ColumnNumber, TargetType, TargetValue, BufferLength, StrLen_or_Ind);
}

SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT StatementHandle, SQLSMALLINT* ColumnCount) {
  ROWHAUL_STATEMENT(StatementHandle);
  return statement->numResultCols(ColumnCount);
}

SQLRETURN SQL_API SQLNumParams(SQLHSTMT StatementHandle, SQLSMALLINT* ParameterCount) {
  ROWHAUL_STATEMENT(StatementHandle);
  return statement->numParams(ParameterCount);
}

SQLRETURN SQL_API SQLRowCount(SQLHSTMT StatementHandle, SQLLEN* RowCount) {
  ROWHAUL_STATEMENT(StatementHandle);
  return statement->rowCount(RowCount);
}

SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                 SQLCHAR* ColumnName, SQLSMALLINT BufferLength,
                                 SQLSMALLINT* NameLength, SQLSMALLINT* DataType,
                                 SQLULEN* ColumnSize, SQLSMALLINT* DecimalDigits,
                                 SQLSMALLINT* Nullable) {
  ROWHAUL_STATEMENT(StatementHandle);
  return statement->describeColumn(ColumnNumber, ColumnName, BufferLength, NameLength, DataType,
                                   ColumnSize, DecimalDigits, Nullable);
}

SQLRETURN SQL_API SQLColAttribute(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                  SQLUSMALLINT FieldIdentifier, SQLPOINTER CharacterAttribute,
                                  SQLSMALLINT BufferLength, SQLSMALLINT* StringLength,
                                  SQLLEN* NumericAttribute) {
  ROWHAUL_STATEMENT(StatementHandle);
  return statement->columnAttribute(ColumnNumber, FieldIdentifier, CharacterAttribute,
                                    BufferLength, StringLength, NumericAttribute);
}

SQLRETURN SQL_API SQLMoreResults(SQLHSTMT StatementHandle) {
  ROWHAUL_STATEMENT(StatementHandle);
  // One result per statement: there is never a next one.
  return SQL_NO_DATA;
}

SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT StatementHandle) {
  ROWHAUL_STATEMENT(StatementHandle);
  return statement->close(true);
}

SQLRETURN SQL_API SQLCancel(SQLHSTMT StatementHandle) {
  ROWHAUL_STATEMENT(StatementHandle);
  // Nothing runs asynchronously, so there is nothing to cancel but an open cursor.
  return statement->close();
}

SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT StatementHandle, SQLINTEGER Attribute,
                                 SQLPOINTER Value, SQLINTEGER) {
  ROWHAUL_STATEMENT(StatementHandle);
  return statement->setAttribute(Attribute, Value);
}

SQLRETURN SQL_API SQLGetStmtAttr(SQLHSTMT StatementHandle, SQLINTEGER Attribute,
                                 SQLPOINTER Value, SQLINTEGER, SQLINTEGER*) {
  ROWHAUL_STATEMENT(StatementHandle);
  return statement->getAttribute(Attribute, Value);
}

SQLRETURN SQL_API SQLColumns(SQLHSTMT StatementHandle, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                             SQLSMALLINT, SQLCHAR* TableName, SQLSMALLINT NameLength3,
                             SQLCHAR* ColumnName, SQLSMALLINT NameLength4) {
  ROWHAUL_STATEMENT(StatementHandle);
  // SQLite has neither catalogs nor schemas; the table and column patterns choose.
  std::string table = textOf(TableName, NameLength3), column = textOf(ColumnName, NameLength4);
  return catalogColumns(*statement, TableName != nullptr ? &table : nullptr,
                        ColumnName != nullptr ? &column : nullptr);
}

SQLRETURN SQL_API SQLTables(SQLHSTMT StatementHandle, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                            SQLSMALLINT, SQLCHAR* TableName, SQLSMALLINT NameLength3,
                            SQLCHAR* TableType, SQLSMALLINT NameLength4) {
  ROWHAUL_STATEMENT(StatementHandle);
  std::string table = textOf(TableName, NameLength3), types = textOf(TableType, NameLength4);
  return catalogTables(*statement, TableName != nullptr ? &table : nullptr,
                       TableType != nullptr ? &types : nullptr);
}

SQLRETURN SQL_API SQLGetTypeInfo(SQLHSTMT StatementHandle, SQLSMALLINT) {
  ROWHAUL_STATEMENT(StatementHandle);
  return catalogTypeInfo(*statement);
}

}  // extern "C"

// The statement calls the driver does not offer.
#define ROWHAUL_NOT_IMPLEMENTED(name, parameters)                                   \
  extern "C" SQLRETURN SQL_API name parameters {                                    \
    ROWHAUL_STATEMENT(hstmt);                                                       \
    return statement->diagnostics.add("HYC00", "Optional feature not implemented"); \
  }
ROWHAUL_NOT_IMPLEMENTED(SQLPrimaryKeys, (SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                         SQLSMALLINT, SQLCHAR*, SQLSMALLINT))
ROWHAUL_NOT_IMPLEMENTED(SQLForeignKeys, (SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                         SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                         SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                         SQLSMALLINT))
ROWHAUL_NOT_IMPLEMENTED(SQLStatistics, (SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                        SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLUSMALLINT,
                                        SQLUSMALLINT))
ROWHAUL_NOT_IMPLEMENTED(SQLSpecialColumns, (SQLHSTMT hstmt, SQLUSMALLINT, SQLCHAR*, SQLSMALLINT,
                                            SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                                            SQLUSMALLINT, SQLUSMALLINT))
ROWHAUL_NOT_IMPLEMENTED(SQLProcedures, (SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                        SQLSMALLINT, SQLCHAR*, SQLSMALLINT))
ROWHAUL_NOT_IMPLEMENTED(SQLProcedureColumns, (SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                              SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                              SQLSMALLINT))
ROWHAUL_NOT_IMPLEMENTED(SQLColumnPrivileges, (SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                              SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                              SQLSMALLINT))
ROWHAUL_NOT_IMPLEMENTED(SQLTablePrivileges, (SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                             SQLSMALLINT, SQLCHAR*, SQLSMALLINT))
ROWHAUL_NOT_IMPLEMENTED(SQLDescribeParam, (SQLHSTMT hstmt, SQLUSMALLINT, SQLSMALLINT*, SQLULEN*,
                                           SQLSMALLINT*, SQLSMALLINT*))
ROWHAUL_NOT_IMPLEMENTED(SQLParamData, (SQLHSTMT hstmt, SQLPOINTER*))
ROWHAUL_NOT_IMPLEMENTED(SQLPutData, (SQLHSTMT hstmt, SQLPOINTER, SQLLEN))
ROWHAUL_NOT_IMPLEMENTED(SQLFetchScroll, (SQLHSTMT hstmt, SQLSMALLINT, SQLLEN))
ROWHAUL_NOT_IMPLEMENTED(SQLExtendedFetch, (SQLHSTMT hstmt, SQLUSMALLINT, SQLLEN, SQLULEN*,
                                           SQLUSMALLINT*))
ROWHAUL_NOT_IMPLEMENTED(SQLSetPos, (SQLHSTMT hstmt, SQLSETPOSIROW, SQLUSMALLINT, SQLUSMALLINT))
ROWHAUL_NOT_IMPLEMENTED(SQLBulkOperations, (SQLHSTMT hstmt, SQLSMALLINT))
ROWHAUL_NOT_IMPLEMENTED(SQLGetCursorName, (SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*))
ROWHAUL_NOT_IMPLEMENTED(SQLSetCursorName, (SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT))
