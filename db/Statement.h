// One ODBC statement handle on a Connection and the cursor of its latest execution.
// Column values are always read as text. Every failing driver call posts the driver's
// diagnostics itself, so callers only test the results. The Statement holds a counted Handle
// to its Connection.
#pragma once

#include <sql.h>

#include <string>

#include "db/Connection.h"

namespace rowhaul {

class Statement : public RefCounted {
 public:
  // Allocates the statement handle on the connection; a failed allocation is not reported
  // here, the later operations fail with the driver manager's codes.
  explicit Statement(const ConnectionHandle& connection);
  // Drops the statement handle, then releases the Connection.
  ~Statement() override;

  // Runs the text as it is, closing the previous cursor first.
  bool execute(const char* sql);
  bool executeFormatted(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The SQLColumns catalog rows; any argument may be null.
  bool columns(const char* table, const char* column, const char* schema, const char* catalog);
  // The SQLTables catalog rows of every table of the given types ("TABLE", "VIEW", ...).
  bool tables(const char* tableTypes);
  // True when a row is current; the end of the rows is false without a message.
  bool fetch();
  // After a false fetch: true when the driver failed, false when the rows simply ended.
  bool fetchFailed() const { return fetchFailed_; }
  bool numResultCols(SQLSMALLINT* count);
  // Reads one column of the current row as text. maxLength -1 reads the whole value in
  // 1024-byte pieces and reports failures; 0 or more reads at most that many characters and
  // reports nothing. Without isNull a NULL column returns false; with it, true and the flag.
  bool getData(SQLUSMALLINT column, std::string& text, int maxLength = -1, bool* isNull = nullptr);

  // Prepared statements with character parameters, for the inserts.
  bool prepare(const char* sql);
  // Binds parameter number (from 1) to the text at data with *length bytes, or to NULL when
  // *length is SQL_NULL_DATA. data and length must stay valid until executePrepared.
  bool bindTextParameter(SQLUSMALLINT number, const char* data, SQLLEN* length,
                         SQLSMALLINT sqlType, SQLULEN columnSize, SQLSMALLINT decimalDigits);
  bool executePrepared();

  ConnectionHandle connection() const { return connection_; }

  // Posts the diagnostics of a failed statement call.
  void reportStatementError(SQLRETURN returnCode);

 private:
  void closeCursor();
  // Runs one entry point of the binding on this statement's handle; without a binding the
  // answer is SQL_INVALID_HANDLE, as for a handle that was never allocated.
  template <typename... Parameters, typename... Arguments>
  SQLRETURN call(SQLRETURN(SQL_API* OdbcBinding::*entry)(SQLHSTMT, Parameters...),
                 Arguments... arguments);
  // Posts the diagnostics of a failed call; true when the call succeeded.
  bool checked(SQLRETURN returnCode);

  OdbcBinding* binding_;
  SQLHSTMT statement_ = SQL_NULL_HSTMT;
  ConnectionHandle connection_;
  bool executed_ = false;
  bool fetchFailed_ = false;
};

}  // namespace rowhaul
