// Reads the rows of a Statement's open result, only the columns asked for. Where the driver
// allows it, the columns are bound once and several rows arrive per fetch; a value longer than
// its buffer is then read whole with SQLGetData. A driver that cannot read bound columns that
// way (SQL_GETDATA_EXTENSIONS) is read row by row, column by column, with SQLGetData, as
// every driver can. Used by the copy engine for the source select and the preselect and
// evaluate queries; the Statement stays bound to the reader's buffers until it goes.
#pragma once

#include <sql.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "db/SqlErrors.h"
#include "db/Statement.h"

namespace rowhaul {

// The SQL types of binary data.
inline bool isBinarySqlType(SQLSMALLINT type) {
  return type == SQL_BINARY || type == SQL_VARBINARY || type == SQL_LONGVARBINARY;
}

// A result column to read, numbered from 1. With asBytes, a column the driver describes as
// binary arrives as its bytes (SQL_C_BINARY); every other column arrives as text.
struct ReadColumn {
  SQLUSMALLINT number;
  bool asBytes = false;
};

class ResultReader {
 public:
  enum class Step {
    Row,     // a row is current
    End,     // the rows ran out
    Failed,  // the driver failed to deliver the row; reportFailure tells why
  };

  ResultReader() = default;
  ResultReader(const ResultReader&) = delete;
  ResultReader& operator=(const ResultReader&) = delete;
  // Takes the buffers away from the statement.
  ~ResultReader();

  // Reads columns (numbers ascending) of the statement's open result from its next fetch on.
  // Nothing fails here: what the driver refuses only changes how the rows are read.
  void open(const StatementHandle& statement, const std::vector<ReadColumn>& columns);
  Step next();
  // After Failed: posts the driver's diagnostics of the failing call.
  void reportFailure() { failure_.post(); }

  // The current row's value of columns[k], valid until the next call of next().
  bool isNull(size_t k) const { return columns_[k].null; }
  std::string_view value(size_t k) const { return columns_[k].value; }
  // The value is the column's bytes rather than a text.
  bool readsBytes(size_t k) const { return columns_[k].cType == SQL_C_BINARY; }

 private:
  struct Column {
    SQLUSMALLINT number = 0;
    SQLSMALLINT cType = SQL_C_CHAR;
    SQLLEN width = 0;             // bytes of one row's buffer; 0 when the column is not bound
    std::vector<char> buffers;    // rowsPerFetch_ buffers of width bytes
    std::vector<SQLLEN> indicators;
    std::string whole;            // a value read with SQLGetData
    std::string_view value;
    bool null = false;
  };

  void release();
  bool bindColumns(SQLULEN rows);
  Step fetchBlock();
  Step readRow();
  // Reads the current row's value of column whole with SQLGetData.
  bool readWhole(Column& column);
  Step fail(SQLRETURN returnCode);

  StatementHandle statement_;
  std::vector<Column> columns_;
  SQLULEN rowsPerFetch_ = 1;
  SQLULEN rowsFetched_ = 0;  // rows of the current block, filled in by the driver
  SQLULEN row_ = 0;          // the current row's place in the block
  bool bound_ = false;
  bool positioned_ = false;  // SQLSetPos has made the current row the one SQLGetData reads
  std::vector<SQLUSMALLINT> rowStatus_;
  DeferredDiagnostics blockDiagnostics_;  // of a fetch that failed some rows of its block
  DeferredDiagnostics failure_;
};

}  // namespace rowhaul
