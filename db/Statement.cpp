#include "db/Statement.h"

#include <sqlext.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "db/OdbcBinding.h"
#include "db/OdbcCalls.h"
#include "db/SqlErrors.h"

namespace rowhaul {

namespace {

// Size of one piece of an unbounded read; each piece holds one byte less of the value,
// because the driver ends every piece with a zero byte.
constexpr SQLLEN kPieceSize = 1024;

}  // namespace

template <typename... Parameters, typename... Arguments>
SQLRETURN Statement::call(SQLRETURN(SQL_API* OdbcBinding::*entry)(SQLHSTMT, Parameters...),
                          Arguments... arguments) {
  return binding_ ? (binding_->*entry)(statement_, arguments...) : SQL_INVALID_HANDLE;
}

bool Statement::checked(SQLRETURN returnCode) {
  reportStatementError(returnCode);
  return succeeded(returnCode);
}

Statement::Statement(const ConnectionHandle& connection)
    : binding_(connection->binding()), connection_(connection) {
  // Without a binding the Connection never allocated its handle; every later operation then
  // fails as on an invalid handle.
  if (binding_) binding_->SQLAllocStmt(connection_->connectionHandle(), &statement_);
}

Statement::~Statement() {
  if (statement_ != SQL_NULL_HSTMT) {
    binding_->SQLFreeStmt(statement_, SQL_DROP);
    statement_ = SQL_NULL_HSTMT;
  }
}

void Statement::closeCursor() {
  if (executed_) call(&OdbcBinding::SQLFreeStmt, SQL_CLOSE);
  executed_ = true;
}

bool Statement::execute(const char* sql) {
  // The text goes out exactly as given: the target drivers take a backslash as an ordinary
  // character, so any rewriting of it would change values and queries.
  closeCursor();
  return checked(call(&OdbcBinding::SQLExecDirect, sqlText(sql), SQL_NTS));
}

bool Statement::executeFormatted(const char* format, ...) {
  size_t size = std::strlen(format) + 128;
  for (;;) {
    std::vector<char> buffer(size);
    va_list arguments;
    va_start(arguments, format);
    int count = std::vsnprintf(buffer.data(), size, format, arguments);
    va_end(arguments);
    if (count >= 0 && static_cast<size_t>(count) < size) return execute(buffer.data());
    size *= 2;
  }
}

bool Statement::columns(const char* table, const char* column, const char* schema,
                        const char* catalog) {
  std::optional<std::string> tableCopy, columnCopy, schemaCopy, catalogCopy;
  if (table) tableCopy.emplace(table);
  if (column) columnCopy.emplace(column);
  if (schema) schemaCopy.emplace(schema);
  if (catalog) catalogCopy.emplace(catalog);
  auto text = [](std::optional<std::string>& copy) -> SQLCHAR* {
    return copy ? sqlText(copy->c_str()) : nullptr;
  };
  closeCursor();
  return checked(call(&OdbcBinding::SQLColumns, text(catalogCopy), SQL_NTS, text(schemaCopy),
                      SQL_NTS, text(tableCopy), SQL_NTS, text(columnCopy), SQL_NTS));
}

bool Statement::tables(const char* tableTypes) {
  const std::string types(tableTypes);
  closeCursor();
  return checked(call(&OdbcBinding::SQLTables, nullptr, 0, nullptr, 0, nullptr, 0, sqlText(types),
                      SQL_NTS));
}

bool Statement::fetch() {
  SQLRETURN returnCode = call(&OdbcBinding::SQLFetch);
  fetchFailed_ = !succeeded(returnCode) && returnCode != SQL_NO_DATA_FOUND;
  // Silent for SQL_NO_DATA_FOUND, the end of the rows.
  return checked(returnCode);
}

bool Statement::numResultCols(SQLSMALLINT* count) {
  return succeeded(call(&OdbcBinding::SQLNumResultCols, count));
}

bool Statement::getData(SQLUSMALLINT column, std::string& text, int maxLength, bool* isNull) {
  text.clear();
  if (maxLength >= 0) {
    // Bounded: one read, a longer value is cut; nothing is reported.
    std::vector<char> buffer(static_cast<size_t>(maxLength) + 1, '\0');
    SQLLEN indicator = 0;
    bool ok = succeeded(call(&OdbcBinding::SQLGetData, column, SQL_C_CHAR, buffer.data(),
                             static_cast<SQLLEN>(buffer.size()), &indicator));
    bool null = ok && indicator == SQL_NULL_DATA;
    if (ok && !null) text.assign(buffer.data());
    if (isNull) {
      *isNull = null;
      return ok;
    }
    return ok && !null;
  }

  // Unbounded: piece by piece until the driver says the value is complete.
  char buffer[kPieceSize];
  SQLRETURN returnCode;
  SQLLEN indicator = 0;
  bool null = false;
  for (;;) {
    returnCode = call(&OdbcBinding::SQLGetData, column, SQL_C_CHAR, buffer, kPieceSize, &indicator);
    if (!succeeded(returnCode)) {
      reportStatementError(returnCode);
      break;
    }
    if (indicator == SQL_NULL_DATA) {
      null = true;
      break;
    }
    // A warning on a value that fitted (the indicator then is its length) ends the value as
    // well; only a full buffer means more pieces follow.
    bool truncated = returnCode == SQL_SUCCESS_WITH_INFO &&
                     (indicator == SQL_NO_TOTAL || indicator >= kPieceSize);
    if (truncated) {
      text.append(buffer, kPieceSize - 1);
      continue;
    }
    text.append(buffer, static_cast<size_t>(std::clamp<SQLLEN>(indicator, 0, kPieceSize - 1)));
    break;
  }
  bool ok = succeeded(returnCode);
  if (isNull) {
    *isNull = ok && null;
    return ok;
  }
  return ok && !null;
}

bool Statement::prepare(const char* sql) {
  closeCursor();
  return checked(call(&OdbcBinding::SQLPrepare, sqlText(sql), SQL_NTS));
}

bool Statement::bindTextParameter(SQLUSMALLINT number, const char* data, SQLLEN* length,
                                  SQLSMALLINT sqlType, SQLULEN columnSize,
                                  SQLSMALLINT decimalDigits) {
  SQLLEN bufferLength = *length > 0 ? *length : 0;
  // Drivers refuse a character parameter of size 0, which callers use for "unknown".
  if (columnSize == 0) columnSize = static_cast<SQLULEN>(std::max<SQLLEN>(1, bufferLength));
  return checked(call(&OdbcBinding::SQLBindParameter, number, SQL_PARAM_INPUT, SQL_C_CHAR, sqlType,
                      columnSize, decimalDigits, const_cast<char*>(data), bufferLength, length));
}

bool Statement::executePrepared() {
  return checked(call(&OdbcBinding::SQLExecute));
}

void Statement::reportStatementError(SQLRETURN returnCode) {
  if (succeeded(returnCode) || returnCode == SQL_NO_DATA_FOUND) return;
  postDiagnostics(binding_, connection_->environmentHandle(), connection_->connectionHandle(),
                  statement_, returnCode, nullptr);
}

}  // namespace rowhaul
