// Moving values between application buffers and SQLite: a bound parameter into a prepared
// statement, a result column into the buffer of SQLGetData or SQLBindCol. Texts are UTF-8 in
// SQLite; wide-character buffers (SQL_C_WCHAR) hold UTF-16.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// An application's buffer bound to a parameter as it stands, without a copy: SQLite reads the
// value from it each time the statement runs, so while the parameter keeps the buffer and the
// value's length (and the statement's plan depends on no value bound), the next execution
// needs no new binding, whatever the buffer holds by then.
struct BoundBuffer {
  const void* data = nullptr;  // none: the parameter was bound otherwise
  size_t size = 0;
  bool bytes = false;  // bound as a blob, not as a text
  bool operator==(const BoundBuffer&) const = default;
};

// Binds the application's value of a parameter; an unsupported C type or a value that cannot
// be read posts a diagnostic and returns SQL_ERROR. A text or bytes are copied into `copy`,
// which must outlive the statement's execution, where the application may change its buffer
// while a result is still being stepped; reusing one copy per parameter saves an allocation
// per value. Without a copy (null) the application's buffer is bound as it is: for a
// statement that has run to its end before SQLExecute returns, as one without result columns
// has. With `bound` as well (the buffer the parameter was bound to last, updated here), a
// buffer bound last time, with the same length, is left as it is.
SQLRETURN bindValue(sqlite3_stmt* statement, int index, const Binding& binding,
                    std::string* copy, BoundBuffer* bound, Diagnostics& diagnostics);
// Where SQLGetData stands in a column read in pieces.
struct Piece {
  size_t offset = 0;      // bytes of the value already handed out
  bool finished = false;  // the value was handed out whole: the next call has no data
  std::optional<std::string> converted;  // the value as converted for the buffer, when it was
};

// One value of a result: a column of the row a statement stands on, or a copy of one kept
// after the statement moved on (see KeptCells). Valid as long as that row or copy is; bytes()
// counts the form that text() or blob() gave last, so it comes after them.
class Cell {
 public:
  Cell(sqlite3_stmt* statement, int column) : statement_(statement), column_(column) {}
  explicit Cell(sqlite3_value* value) : value_(value) {}

  // Inline: they are called for every value read.
  int type() const {
    return value_ ? sqlite3_value_type(value_) : sqlite3_column_type(statement_, column_);
  }
  const unsigned char* text() const {
    return value_ ? sqlite3_value_text(value_) : sqlite3_column_text(statement_, column_);
  }
  const void* blob() const {
    return value_ ? sqlite3_value_blob(value_) : sqlite3_column_blob(statement_, column_);
  }
  int bytes() const {
    return value_ ? sqlite3_value_bytes(value_) : sqlite3_column_bytes(statement_, column_);
  }
  sqlite3_int64 integer() const {
    return value_ ? sqlite3_value_int64(value_) : sqlite3_column_int64(statement_, column_);
  }
  double real() const {
    return value_ ? sqlite3_value_double(value_) : sqlite3_column_double(statement_, column_);
  }

 private:
  sqlite3_stmt* statement_ = nullptr;
  int column_ = 0;
  sqlite3_value* value_ = nullptr;
};

// Copies the value into the buffer as the C type asks. Texts and binary values come in
// pieces: SQL_SUCCESS_WITH_INFO (01004) while some is left, and the remaining length in the
// indicator.
SQLRETURN readValue(const Cell& cell, SQLSMALLINT cType, SQLPOINTER buffer, SQLLEN bufferLength,
                    SQLLEN* indicator, Piece& piece, Diagnostics& diagnostics);

// The bytes a value of a fixed-size C type takes (SQL_C_LONG, SQL_C_DOUBLE, the date and time
// structs...); 0 for the variable ones (texts, binary), whose buffers have the length bound.
size_t fixedSize(SQLSMALLINT cType);

// Copies of result cells kept for SQLGetData once the statement has stepped past their row:
// a table of rows by columns, made when the first cell is kept.
class KeptCells {
 public:
  void clear() { cells_.clear(); }
  void keep(sqlite3_stmt* statement, int column, size_t row, size_t rows);
  // The copy of a cell, or null when it was not kept.
  sqlite3_value* at(size_t row, int column) const;

 private:
  struct Free {
    void operator()(sqlite3_value* value) const { sqlite3_value_free(value); }
  };
  std::vector<std::unique_ptr<sqlite3_value, Free>> cells_;
  int columns_ = 0;
};

}  // namespace standin
