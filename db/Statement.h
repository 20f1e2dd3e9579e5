// One ODBC statement handle on a Connection and the cursor of its latest execution.
// getData reads column values as text; ResultReader reads bound columns in blocks through the
// lower calls below. Every failing driver call posts the driver's diagnostics itself, so
// callers only test the results, unless it is asked to stay quiet (a statement whose failure
// the caller handles another way) or it hands the diagnostics back for later. The Statement
// holds a counted Handle to its Connection.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>

#include "db/Connection.h"

namespace rowhaul {

class DeferredDiagnostics;

// What a failing call does with the driver's diagnostics.
enum class OnFailure {
  Report,  // posts them
  Quiet,   // leaves them unread: the caller recovers without a word
};

// How readLongValue sizes the pieces after the first of 1024 bytes.
enum class Pieces {
  Fixed,  // 1024 bytes each: a steady buffer for the short texts of catalogs and queries
  Sized,  // by the driver's length of the rest (twice the last when it cannot tell): few calls
};

enum class ValueRead {
  Value,
  Null,
  Failed,
};

// Bytes of a buffer of size bytes that hold data of C type cType: a text ends with a zero byte.
inline SQLLEN dataBytes(SQLSMALLINT cType, SQLLEN size) {
  return cType == SQL_C_CHAR ? size - 1 : size;
}

class Statement : public RefCounted {
 public:
  // Allocates the statement handle on the connection; a failed allocation is not reported
  // here, the later operations fail with the driver manager's codes.
  explicit Statement(const ConnectionHandle& connection);
  // Drops the statement handle, then releases the Connection.
  ~Statement() override;

  // Runs the text as it is, closing the previous cursor first.
  bool execute(const char* sql, OnFailure onFailure = OnFailure::Report);
  bool executeFormatted(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The SQLColumns catalog rows; any argument may be null.
  bool columns(const char* table, const char* column, const char* schema, const char* catalog);
  // The SQLForeignKeys catalog rows of the foreign keys that refer to primaryKeyTable (in
  // schema, when given); false without a word when the driver manager lacks the call, reported
  // when the driver fails.
  bool foreignKeys(const char* primaryKeyTable, const char* schema = nullptr);
  // The same rows of the foreign keys of foreignKeyTable, which refer to other tables.
  bool foreignKeysOf(const char* foreignKeyTable, const char* schema = nullptr);
  // The SQLTables catalog rows of every table of the given types ("TABLE", "VIEW", ...; null
  // for all).
  bool tables(const char* tableTypes, OnFailure onFailure = OnFailure::Report);
  // The rows the last statement run changed (SQLRowCount); -1 when the driver cannot say.
  SQLLEN changedRows();
  // True when a row is current; the end of the rows is false without a message.
  bool fetch();
  // After a false fetch: true when the driver failed, false when the rows simply ended.
  bool fetchFailed() const { return fetchFailed_; }
  bool numResultCols(SQLSMALLINT* count);
  // The result columns of a prepared statement as the driver describes them before it runs
  // (0 from a driver that describes a query only once it has run). Unlike numResultCols it
  // reports a refusal, unless quiet: some drivers check the text of a prepared statement only
  // here.
  bool describedColumnCount(SQLSMALLINT& count, OnFailure onFailure = OnFailure::Report);
  // After a quiet failure: the SQLSTATE of the driver's first diagnostic record, "" when it
  // left none.
  std::string failureState();
  // The name of a result column; false, without a word, when the driver cannot say.
  bool columnName(SQLUSMALLINT column, std::string& name);
  // A numeric attribute of a result column (SQLColAttributes, e.g. SQL_COLUMN_AUTO_INCREMENT);
  // false, without a word, when the driver manager lacks the call or the driver refuses.
  bool columnAttribute(SQLUSMALLINT column, SQLUSMALLINT field, SQLLEN& value);
  // Reads one column of the current row as text. maxLength -1 reads the whole value in
  // 1024-byte pieces and reports failures; 0 or more reads at most that many characters and
  // reports nothing. Without isNull a NULL column returns false; with it, true and the flag.
  bool getData(SQLUSMALLINT column, std::string& text, int maxLength = -1, bool* isNull = nullptr);
  // Closes the cursor of the latest execution, if there is one, so that the connection is
  // free for other statements; prepared text and bound parameters stay.
  void closeCursor();

  // Prepared statements with bound parameters, for the inserts.
  bool prepare(const char* sql, OnFailure onFailure = OnFailure::Report);
  // Binds parameter number (from 1) to the *length bytes at data, a buffer of bufferLength
  // bytes, given in C type cType (SQL_C_CHAR text or SQL_C_BINARY bytes), or to NULL when
  // *length is SQL_NULL_DATA. data and length must stay valid until executePrepared. A
  // columnSize of 0 announces the value's own length.
  bool bindParameter(SQLUSMALLINT number, SQLSMALLINT cType, const char* data,
                     SQLLEN bufferLength, SQLLEN* length, SQLSMALLINT sqlType,
                     SQLULEN columnSize, SQLSMALLINT decimalDigits,
                     OnFailure onFailure = OnFailure::Report);
  bool executePrepared(OnFailure onFailure = OnFailure::Report);

  // The lower calls of ResultReader. None reports anything: after a failure the caller keeps
  // the diagnostics with collectDiagnostics, or does without.
  bool describeColumn(SQLUSMALLINT column, SQLSMALLINT* dataType, SQLULEN* columnSize);
  // Binds column (from 1) to an array of buffers of width bytes each and their indicators.
  bool bindColumn(SQLUSMALLINT column, SQLSMALLINT cType, void* buffers, SQLLEN width,
                  SQLLEN* indicators);
  void unbindColumns();
  // Asks for rows per fetch, with the count and the row states the driver fills in for each
  // block; returns what the driver took: rows, or 1 when it refused, or when the driver
  // manager cannot set statement attributes or position SQLGetData on a row of a block.
  SQLULEN setRowsPerFetch(SQLULEN rows, SQLULEN* rowsFetched, SQLUSMALLINT* rowStatus);
  // Back to one row per fetch, without the counters.
  void fetchOneRowAtATime();
  // Under setRowsPerFetch: the rows of the next fetches, at most those it took; false when
  // the driver did not take them as they are.
  bool setFetchSize(SQLULEN rows);
  // SQLFetch's own answer: a block of rows under setRowsPerFetch.
  SQLRETURN fetchRows();
  // Makes row (from 1) of the fetched block the one SQLGetData reads; false without SQLSetPos.
  bool setPosition(SQLSETPOSIROW row, SQLRETURN* returnCode);
  // Appends the whole value of column in the row SQLGetData reads to out, as cType (SQL_C_CHAR
  // text or SQL_C_BINARY bytes), piece by piece; out keeps the pieces read before a failure.
  // After Failed, failedCall is the driver's answer, for collectDiagnostics or
  // reportStatementError.
  ValueRead readLongValue(SQLUSMALLINT column, SQLSMALLINT cType, Pieces pieces,
                          std::string& out, SQLRETURN& failedCall);
  void collectDiagnostics(SQLRETURN returnCode, DeferredDiagnostics& diagnostics);

  ConnectionHandle connection() const { return connection_; }

  // Posts the diagnostics of a failed statement call.
  void reportStatementError(SQLRETURN returnCode);

 private:
  // Runs one entry point of the binding on this statement's handle; without a binding the
  // answer is SQL_INVALID_HANDLE, as for a handle that was never allocated.
  template <typename... Parameters, typename... Arguments>
  SQLRETURN call(SQLRETURN(SQL_API* OdbcBinding::*entry)(SQLHSTMT, Parameters...),
                 Arguments... arguments);
  // Posts the diagnostics of a failed call, unless quiet; true when the call succeeded.
  bool checked(SQLRETURN returnCode, OnFailure onFailure = OnFailure::Report);
  SQLRETURN setAttribute(SQLINTEGER attribute, SQLPOINTER value);

  OdbcBinding* binding_;
  SQLHSTMT statement_ = SQL_NULL_HSTMT;
  ConnectionHandle connection_;
  bool executed_ = false;
  bool fetchFailed_ = false;
};

}  // namespace rowhaul
