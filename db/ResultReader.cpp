#include "db/ResultReader.h"

#include <sqlext.h>

#include <algorithm>

#include "db/OdbcCalls.h"

namespace rowhaul {

namespace {

// The rows of one block: as many as fit kBlockBytes of buffers, at most kMaxRowsPerFetch. A
// value longer than its column's buffer takes one SQLGetData read more; buffers are sized from
// the column's description, between kMinWidth and kMaxWidth bytes, kNumberWidth for numbers,
// dates and times as text (a timestamp with fractions and a time zone takes 33).
constexpr SQLULEN kMaxRowsPerFetch = 256;
constexpr size_t kBlockBytes = 1 << 20;
constexpr SQLLEN kMinWidth = 16;
constexpr SQLLEN kNumberWidth = 64;
constexpr SQLLEN kMaxWidth = 1024;
// The first piece of an SQLGetData read; the driver's length of the rest sizes the next.
constexpr SQLLEN kFirstPiece = 1024;

// Bytes that hold a column's values as the driver describes it; an unknown size (0) or a
// large one gives the largest buffer. Text may take up to four bytes per character, binary
// data read as text two hex digits per byte.
SQLLEN bufferWidth(SQLSMALLINT type, SQLULEN size, SQLSMALLINT cType) {
  const bool unbounded = size == 0 || size > static_cast<SQLULEN>(kMaxWidth);
  SQLULEN bytes = kNumberWidth;  // numbers, dates and times as text
  switch (type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
      bytes = unbounded ? kMaxWidth : size * 4 + 1;
      break;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
      bytes = unbounded ? kMaxWidth : cType == SQL_C_BINARY ? size : size * 2 + 1;
      break;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
      bytes = unbounded ? kNumberWidth : size + 3;  // sign, point and the ending zero
      break;
    default:
      break;
  }
  return std::clamp(static_cast<SQLLEN>(bytes), kMinWidth, kMaxWidth);
}

// Bytes of a piece that hold data: a text piece ends with a zero byte.
SQLLEN dataBytes(SQLSMALLINT cType, SQLLEN pieceSize) {
  return cType == SQL_C_CHAR ? pieceSize - 1 : pieceSize;
}

}  // namespace

ResultReader::~ResultReader() { release(); }

void ResultReader::release() {
  // The driver must not write into buffers that are about to go.
  if (statement_ && bound_) statement_->unbindColumns();
  if (statement_ && rowsPerFetch_ > 1) statement_->fetchOneRowAtATime();
  statement_ = StatementHandle();
  columns_.clear();
  bound_ = false;
  rowsPerFetch_ = 1;
}

void ResultReader::open(const StatementHandle& statement, const std::vector<ReadColumn>& columns) {
  release();
  statement_ = statement;
  rowsFetched_ = 0;
  row_ = 0;
  columns_.resize(columns.size());
  SQLULEN rowBytes = 0;
  for (size_t k = 0; k < columns.size(); ++k) {
    Column& column = columns_[k];
    column.number = columns[k].number;
    SQLSMALLINT type = SQL_VARCHAR;
    SQLULEN size = 0;
    if (!statement_->describeColumn(column.number, &type, &size)) type = SQL_VARCHAR;
    column.cType = columns[k].asBytes && isBinarySqlType(type) ? SQL_C_BINARY : SQL_C_CHAR;
    column.width = bufferWidth(type, size, column.cType);
    rowBytes += static_cast<SQLULEN>(column.width);
  }

  const SQLUINTEGER extensions = statement_->connection()->getDataExtensions();
  // A bound value longer than its buffer is completed with SQLGetData, which the driver must
  // allow on bound columns, and in a block of rows only after SQLSetPos.
  if ((extensions & SQL_GD_BOUND) != 0 && !columns_.empty()) {
    if ((extensions & SQL_GD_BLOCK) != 0) {
      SQLULEN rows = std::clamp<SQLULEN>(kBlockBytes / std::max<SQLULEN>(rowBytes, 1), 1,
                                         kMaxRowsPerFetch);
      rowStatus_.assign(rows, SQL_ROW_NOROW);
      if (rows > 1) rowsPerFetch_ = statement_->setRowsPerFetch(rows, &rowsFetched_,
                                                                rowStatus_.data());
    }
    bound_ = true;
    if (bindColumns(rowsPerFetch_)) return;
    statement_->unbindColumns();
    if (rowsPerFetch_ > 1) statement_->fetchOneRowAtATime();
    bound_ = false;
    rowsPerFetch_ = 1;
  }
  // Read column by column.
  for (Column& column : columns_) {
    column.width = 0;
    column.buffers = std::vector<char>();
  }
}

bool ResultReader::bindColumns(SQLULEN rows) {
  for (Column& column : columns_) {
    column.buffers.assign(rows * static_cast<SQLULEN>(column.width), '\0');
    column.indicators.assign(rows, 0);
    if (!statement_->bindColumn(column.number, column.cType, column.buffers.data(), column.width,
                                column.indicators.data())) {
      return false;
    }
  }
  return true;
}

ResultReader::Step ResultReader::next() {
  if (++row_ >= rowsFetched_) {
    Step fetched = fetchBlock();
    if (fetched != Step::Row) return fetched;
  }
  if (rowsPerFetch_ > 1) {
    SQLUSMALLINT state = rowStatus_[row_];
    if (state == SQL_ROW_ERROR) {
      failure_ = blockDiagnostics_;
      return Step::Failed;
    }
    if (state == SQL_ROW_NOROW) return Step::End;
  }
  return readRow();
}

ResultReader::Step ResultReader::fetchBlock() {
  row_ = 0;
  rowsFetched_ = 0;
  SQLRETURN returnCode = statement_->fetchRows();
  if (returnCode == SQL_NO_DATA) return Step::End;
  if (!succeeded(returnCode)) return fail(returnCode);
  // One row per fetch needs no count; a driver that leaves the count alone delivered one row.
  if (rowsPerFetch_ == 1 || rowsFetched_ == 0) rowsFetched_ = 1;
  rowsFetched_ = std::min(rowsFetched_, rowsPerFetch_);
  if (rowsPerFetch_ > 1 && returnCode == SQL_SUCCESS_WITH_INFO &&
      std::find(rowStatus_.begin(), rowStatus_.begin() + static_cast<ptrdiff_t>(rowsFetched_),
                SQL_ROW_ERROR) != rowStatus_.begin() + static_cast<ptrdiff_t>(rowsFetched_)) {
    // Read now, before the reads of the rows in front of the failed one clear them.
    statement_->collectDiagnostics(returnCode, blockDiagnostics_);
  }
  return Step::Row;
}

ResultReader::Step ResultReader::readRow() {
  positioned_ = false;
  for (Column& column : columns_) {
    column.null = false;
    if (column.width > 0) {
      SQLLEN indicator = column.indicators[row_];
      if (indicator == SQL_NULL_DATA) {
        column.null = true;
        column.value = std::string_view();
        continue;
      }
      if (indicator != SQL_NO_TOTAL && indicator >= 0 &&
          indicator <= dataBytes(column.cType, column.width)) {
        column.value = std::string_view(column.buffers.data() + row_ * column.width,
                                        static_cast<size_t>(indicator));
        continue;
      }
    }
    if (!readWhole(column)) return Step::Failed;
  }
  return Step::Row;
}

bool ResultReader::readWhole(Column& column) {
  SQLRETURN returnCode = SQL_SUCCESS;
  if (rowsPerFetch_ > 1 && !positioned_) {
    if (!statement_->setPosition(row_ + 1, &returnCode)) {
      fail(returnCode);
      return false;
    }
    positioned_ = true;
  }
  std::string& whole = column.whole;
  whole.clear();
  SQLLEN piece = kFirstPiece;
  for (;;) {
    const size_t offset = whole.size();
    whole.resize(offset + static_cast<size_t>(piece));
    SQLLEN indicator = 0;
    returnCode = statement_->getDataPiece(column.number, column.cType, whole.data() + offset,
                                          piece, &indicator);
    if (!succeeded(returnCode)) {
      whole.resize(offset);
      fail(returnCode);
      return false;
    }
    if (indicator == SQL_NULL_DATA) {
      whole.clear();
      column.null = true;
      break;
    }
    const SQLLEN room = dataBytes(column.cType, piece);
    // More follows only after a full piece; the driver's length then sizes the next one.
    if (returnCode == SQL_SUCCESS_WITH_INFO && (indicator == SQL_NO_TOTAL || indicator > room)) {
      whole.resize(offset + static_cast<size_t>(room));
      piece = indicator == SQL_NO_TOTAL ? piece * 2 : indicator - room + (piece - room);
      continue;
    }
    whole.resize(offset + static_cast<size_t>(std::clamp<SQLLEN>(indicator, 0, room)));
    break;
  }
  column.value = whole;
  return true;
}

ResultReader::Step ResultReader::fail(SQLRETURN returnCode) {
  statement_->collectDiagnostics(returnCode, failure_);
  return Step::Failed;
}

}  // namespace rowhaul
