// Moving values between application buffers and SQLite: a bound parameter into a prepared
// statement, a result column into the buffer of SQLGetData or SQLBindCol. Texts are UTF-8 in
// SQLite; wide-character buffers (SQL_C_WCHAR) hold UTF-16.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <optional>
#include <string>

#include "standin/Diagnostics.h"

namespace standin {

// An application buffer given by SQLBindParameter or SQLBindCol.
struct Binding {
  SQLSMALLINT cType = 0;
  SQLSMALLINT sqlType = 0;
  SQLPOINTER buffer = nullptr;
  SQLLEN bufferLength = 0;
  SQLLEN* indicator = nullptr;
};

// Binds the application's value of a parameter; an unsupported C type or a value that cannot
// be read posts a diagnostic and returns SQL_ERROR. A text is copied into `copy`, which must
// outlive the statement's execution: the application may change its buffer while a result is
// still being stepped, and reusing one copy per parameter saves an allocation per value.
SQLRETURN bindValue(sqlite3_stmt* statement, int index, const Binding& binding,
                    std::string& copy, Diagnostics& diagnostics);

// Where SQLGetData stands in a column read in pieces.
struct Piece {
  size_t offset = 0;      // bytes of the value already handed out
  bool finished = false;  // the value was handed out whole: the next call has no data
  std::optional<std::string> converted;  // the value as converted for the buffer, when it was
};

// Copies the column of the current row into the buffer as the C type asks. Texts and binary
// values come in pieces: SQL_SUCCESS_WITH_INFO (01004) while some is left, and the remaining
// length in the indicator.
SQLRETURN readValue(sqlite3_stmt* statement, int column, SQLSMALLINT cType, SQLPOINTER buffer,
                    SQLLEN bufferLength, SQLLEN* indicator, Piece& piece,
                    Diagnostics& diagnostics);

}  // namespace standin
