#include "db/ResultReader.h"

#include <sqlext.h>

#include <signal.h>

#include <algorithm>
#include <system_error>

#include "db/OdbcCalls.h"

namespace rowhaul {

namespace {

// The rows of one block: as many as fit kBlockBytes of buffers, the largest of
// kRowsPerFetch that do. A value longer than its column's buffer takes one SQLGetData read
// more; buffers are sized from the column's description, between kMinWidth and kMaxWidth
// bytes, kNumberWidth for numbers, dates and times as text (a timestamp with fractions and a
// time zone takes 33).
//
// Each a divisor of 1000, and of 100 or above it: a driver that fetches rows from the server
// in rounds of its own fetch size, psqlODBC's cursor with Fetch=1000 (or its default 100),
// fetches the rows a block lacks at the end of a round in a round trip of their own when the
// size is no multiple of the block's rows (256: "fetch 1000", "fetch 24", ...).
constexpr SQLULEN kRowsPerFetch[] = {250, 200, 125, 100, 50, 25, 20, 10, 5, 4, 2, 1};
constexpr size_t kBlockBytes = 1 << 20;
constexpr SQLLEN kMinWidth = 16;
constexpr SQLLEN kNumberWidth = 64;
constexpr SQLLEN kMaxWidth = 1024;
// The long values of one block read right after its fetch, at most.
constexpr size_t kWholeBytes = 2 << 20;

bool isCharacterSqlType(SQLSMALLINT type) {
  return type == SQL_CHAR || type == SQL_VARCHAR || type == SQL_LONGVARCHAR ||
         type == SQL_WCHAR || type == SQL_WVARCHAR || type == SQL_WLONGVARCHAR;
}

// An unknown size (0), or one beyond the largest buffer.
bool beyondBuffers(SQLULEN size) { return size == 0 || size > static_cast<SQLULEN>(kMaxWidth); }

// A text or binary column of an unknown size or a large one, whose values may be longer than
// any buffer.
bool unboundedSize(SQLSMALLINT type, SQLULEN size) {
  return (isCharacterSqlType(type) || isBinarySqlType(type)) && beyondBuffers(size);
}

// Bytes that hold a column's values as the driver describes it; an unknown size (0) or a
// large one gives the largest buffer. Text may take up to four bytes per character, binary
// data read as text two hex digits per byte.
SQLLEN bufferWidth(SQLSMALLINT type, SQLULEN size, SQLSMALLINT cType) {
  const bool unbounded = beyondBuffers(size);
  SQLULEN bytes = kNumberWidth;  // numbers, dates and times as text
  if (isCharacterSqlType(type)) {
    bytes = unbounded ? kMaxWidth : size * 4 + 1;
  } else if (isBinarySqlType(type)) {
    bytes = unbounded ? kMaxWidth : cType == SQL_C_BINARY ? size : size * 2 + 1;
  } else if (type == SQL_DECIMAL || type == SQL_NUMERIC) {
    bytes = unbounded ? kNumberWidth : size + 3;  // sign, point and the ending zero
  }
  return std::clamp(static_cast<SQLLEN>(bytes), kMinWidth, kMaxWidth);
}

// The bound value is NULL or whole in its buffer of width bytes.
bool arrivedWhole(SQLSMALLINT cType, SQLLEN width, SQLLEN indicator) {
  return indicator == SQL_NULL_DATA || (indicator >= 0 && indicator <= dataBytes(cType, width));
}

}  // namespace

ResultReader::~ResultReader() { release(); }

void ResultReader::release() {
  stopFetching();
  if (statement_) unbind();
  statement_ = StatementHandle();
  columns_.clear();
  current_ = nullptr;
}

void ResultReader::unbind() {
  // The driver must not write into buffers that are about to go.
  if (bound_) statement_->unbindColumns();
  if (rowsPerFetch_ > 1) statement_->fetchOneRowAtATime();
  for (Block& block : blocks_) block = Block();
  bound_ = false;
  boundTo_ = nullptr;
  rowsPerFetch_ = fetchRows_ = nextFetchRows_ = 1;
}

void ResultReader::open(const StatementHandle& statement, const std::vector<ReadColumn>& columns,
                        Fetch fetch) {
  release();
  statement_ = statement;
  row_ = 0;
  openedAt_ = std::time(nullptr);
  columns_.resize(columns.size());
  SQLULEN rowBytes = 0;
  bool unbounded = false;
  for (size_t k = 0; k < columns.size(); ++k) {
    Column& column = columns_[k];
    column.number = columns[k].number;
    SQLSMALLINT type = SQL_VARCHAR;
    SQLULEN size = 0;
    if (!statement_->describeColumn(column.number, &type, &size)) type = SQL_VARCHAR;
    column.cType = columns[k].asBytes ? SQL_C_BINARY : SQL_C_CHAR;
    column.binary = columns[k].asBytes && isBinarySqlType(type);
    column.date = isDateSqlType(type);
    column.dateStruct = !columns[k].asBytes && (type == SQL_TYPE_DATE || type == SQL_DATE) &&
                        statement_->connection()->readsDatesIntoStructs();
    column.width = bufferWidth(type, size, column.cType);
    rowBytes += static_cast<SQLULEN>(column.width);
    unbounded = unbounded || unboundedSize(type, size);
  }

  const SQLUINTEGER extensions = statement_->connection()->getDataExtensions();
  // A bound value longer than its buffer is completed with SQLGetData, which the driver must
  // allow on bound columns, and in a block of rows only after SQLSetPos.
  if ((extensions & SQL_GD_BOUND) != 0 && !columns_.empty()) {
    if ((extensions & SQL_GD_BLOCK) != 0) {
      const SQLULEN fit = kBlockBytes / std::max<SQLULEN>(rowBytes, 1);
      SQLULEN rows = 1;
      for (const SQLULEN size : kRowsPerFetch) {
        if (size <= fit) {
          rows = size;
          break;
        }
      }
      rowStatus_.assign(rows, SQL_ROW_NOROW);
      if (rows > 1) rowsPerFetch_ = statement_->setRowsPerFetch(rows, &rowsFetched_,
                                                                rowStatus_.data());
      fetchRows_ = nextFetchRows_ = rowsPerFetch_;
      // Values of any length: the first fetch takes one row, and the rows after it as many
      // as their values show to fit (sizeNextFetch). A first block of as many rows as the
      // buffers hold would be fetched whole into a driver that keeps the rows of a fetch
      // itself (psqlODBC's cursor fetches at least the rows asked for), however long they are.
      if (unbounded && rowsPerFetch_ > 1 && statement_->setFetchSize(1)) {
        fetchRows_ = nextFetchRows_ = 1;
      }
    }
    bound_ = true;
    for (Block& block : blocks_) {
      block.buffers.resize(columns_.size());
      block.indicators.resize(columns_.size());
      block.dates.resize(columns_.size());
      for (size_t k = 0; k < columns_.size(); ++k) {
        block.buffers[k] = std::make_unique_for_overwrite<char[]>(
            rowsPerFetch_ * static_cast<SQLULEN>(columns_[k].width));
        block.indicators[k].assign(rowsPerFetch_, 0);
        if (columns_[k].dateStruct) block.dates[k].resize(rowsPerFetch_);
      }
      if (fetch == Fetch::InTurn || rowsPerFetch_ == 1) break;
    }
    // The thread binds each block in its turn: the second must take the binding as well.
    const bool ahead = !blocks_[1].buffers.empty() && bindColumns(blocks_[1]);
    if (!ahead) blocks_[1] = Block();
    if (bindColumns(blocks_[0])) {
      aheadLater_ = ahead;
      return;
    }
    unbind();
  }
  // Read column by column.
  for (Column& column : columns_) {
    column.width = 0;
    column.dateStruct = false;
  }
}

bool ResultReader::bindColumns(Block& block) {
  for (size_t k = 0; k < columns_.size(); ++k) {
    const Column& column = columns_[k];
    const bool bound =
        column.dateStruct
            ? statement_->bindColumn(column.number, SQL_C_TYPE_DATE, block.dates[k].data(),
                                     sizeof(SQL_DATE_STRUCT), block.indicators[k].data())
            : statement_->bindColumn(column.number, column.cType, block.buffers[k].get(),
                                     column.width, block.indicators[k].data());
    if (!bound) return false;
  }
  boundTo_ = &block;
  return true;
}

ResultReader::Step ResultReader::next() {
  ++row_;
  while (!current_ || row_ >= current_->rows) {
    if (current_ && current_->after != Step::Row) {
      if (current_->after == Step::Failed) failure_ = current_->failure;
      return current_->after;
    }
    advance();
  }
  return readRow();
}

void ResultReader::advance() {
  row_ = 0;
  nextWhole_ = 0;
  if (aheadLater_ && (rowsInTurn_ >= kRowsInTurn || bytesInTurn_ >= kBytesInTurn)) {
    // Every block is free: the thread fills them from block 0 on, in turn.
    aheadLater_ = false;
    startFetching();
    if (thread_.joinable()) {
      current_ = &blocks_[handoff_.next(FetchHandoff::kNoBlock)];
      return;
    }
  }
  if (!thread_.joinable()) {
    fill(blocks_[0]);
    current_ = &blocks_[0];
    rowsInTurn_ += blocks_[0].rows;
    bytesInTurn_ += blocks_[0].wholeBytes;
    return;
  }
  // The rows of the current block are used up: the thread may fill it again.
  const size_t usedUp =
      current_ ? static_cast<size_t>(current_ - blocks_) : FetchHandoff::kNoBlock;
  current_ = &blocks_[handoff_.next(usedUp)];
}

void ResultReader::fill(Block& block) {
  block.rows = 0;
  block.after = Step::Row;
  block.failure = DeferredDiagnostics();
  block.wholeRows = 0;
  block.wholeCount = 0;
  block.wholeBytes = 0;
  // The strings keep the storage of the longest values they held, and of those moveValue gave
  // them in exchange: past twice the room for a block's long values, they go.
  size_t kept = 0;
  for (const Block::Whole& whole : block.wholes) kept += whole.value.capacity();
  if (kept > 2 * kWholeBytes) block.wholes = std::vector<Block::Whole>();
  if (bound_ && boundTo_ != &block && !bindColumns(block)) {
    statement_->collectDiagnostics(SQL_ERROR, block.failure);
    block.after = Step::Failed;
    return;
  }
  if (nextFetchRows_ != fetchRows_) {
    // A driver that does not take the size as asked fetches at the size it had.
    if (statement_->setFetchSize(nextFetchRows_)) {
      fetchRows_ = nextFetchRows_;
    } else {
      nextFetchRows_ = fetchRows_;
    }
  }
  rowsFetched_ = 0;
  const SQLRETURN returnCode = statement_->fetchRows();
  if (returnCode == SQL_NO_DATA) {
    block.after = Step::End;
    return;
  }
  if (!succeeded(returnCode)) {
    statement_->collectDiagnostics(returnCode, block.failure);
    block.after = Step::Failed;
    return;
  }
  // One row per fetch needs no count; a driver that leaves the count alone delivered one row.
  block.rows = rowsPerFetch_ == 1 || rowsFetched_ == 0 ? 1 : std::min(rowsFetched_, rowsPerFetch_);
  for (SQLULEN row = 0; rowsPerFetch_ > 1 && row < block.rows; ++row) {
    if (rowStatus_[row] == SQL_ROW_NOROW) {
      block.rows = row;
      block.after = Step::End;
    } else if (rowStatus_[row] == SQL_ROW_ERROR) {
      // Read now, before the reads of the rows in front of the failed one clear them.
      if (returnCode == SQL_SUCCESS_WITH_INFO) {
        statement_->collectDiagnostics(returnCode, block.failure);
      }
      block.rows = row;
      block.after = Step::Failed;
    }
  }
  writeDates(block);
  bool lengthUnknown = false;
  readLongValues(block, lengthUnknown);
  if (block.after == Step::Row) sizeNextFetch(block, lengthUnknown);
}

void ResultReader::sizeNextFetch(const Block& block, bool lengthUnknown) {
  if (rowsPerFetch_ == 1) return;
  if (lengthUnknown) {
    // Nothing to size by: such values are read where their row stands, not ahead. The fetches
    // grow towards the rows the buffers hold, as they would from a first fetch of one row.
    if (block.rows == fetchRows_) nextFetchRows_ = std::min(rowsPerFetch_, fetchRows_ * 2);
    return;
  }
  if (block.wholeRows < block.rows) {
    // The rows whose long values fitted: a fetch of these rows is read ahead whole.
    nextFetchRows_ = std::max<SQLULEN>(block.wholeRows, 1);
  } else if (block.wholeBytes < kWholeBytes / 2 && block.rows == fetchRows_) {
    // Shorter values again: back towards the rows the buffers hold.
    nextFetchRows_ = std::min(rowsPerFetch_, fetchRows_ * 2);
  }
}

void ResultReader::writeDates(Block& block) {
  // The days whose month and day a date psqlODBC could not parse may have: today's, in the
  // driver's time zone, at any moment since the reading began. A day either side of the UTC
  // days covers every time zone; a reading of more than a year leaves no day out.
  constexpr size_t kMostSuspects = 370;
  int suspect[kMostSuspects];
  size_t suspects = 0;
  const time_t day = 24 * 60 * 60;
  const time_t until = std::time(nullptr) + day;
  const auto add = [&](time_t t) {
    struct tm fields {};
    if (gmtime_r(&t, &fields)) suspect[suspects++] = (fields.tm_mon + 1) * 100 + fields.tm_mday;
  };
  for (time_t t = openedAt_ - day; t < until && suspects < kMostSuspects - 1; t += day) add(t);
  add(until);
  for (size_t k = 0; k < columns_.size(); ++k) {
    const Column& column = columns_[k];
    if (!column.dateStruct) continue;
    for (SQLULEN row = 0; row < block.rows; ++row) {
      SQLLEN& indicator = block.indicators[k][row];
      if (indicator == SQL_NULL_DATA) continue;
      const SQL_DATE_STRUCT& date = block.dates[k][row];
      const int monthDay = date.month * 100 + date.day;
      bool plain = indicator >= 0 && date.year >= 0 && date.year <= 9999 && date.month >= 1 &&
                   date.month <= 12 && date.day >= 1 && date.day <= 31;
      for (size_t i = 0; plain && i < suspects; ++i) plain = suspect[i] != monthDay;
      if (!plain) {
        // Longer than the buffer holds: read as text with SQLGetData.
        indicator = column.width;
        continue;
      }
      char* text = block.buffers[k].get() + row * static_cast<SQLULEN>(column.width);
      const auto digits = [&](int value, int at, int count) {
        for (int i = count - 1; i >= 0; --i, value /= 10) text[at + i] = char('0' + value % 10);
      };
      digits(date.year, 0, 4);
      text[4] = '-';
      digits(date.month, 5, 2);
      text[7] = '-';
      digits(date.day, 8, 2);
      indicator = 10;
    }
  }
}

void ResultReader::readLongValues(Block& block, bool& lengthUnknown) {
  if (!bound_) return;  // every value is read where the statement stands
  // Few rows hold a long value: they are found a column at a time, the others skipped.
  block.longRows.assign(block.rows, 0);
  for (size_t k = 0; k < columns_.size(); ++k) {
    // Not NULL, and of an unknown length (below 0) or beyond the room: as arrivedWhole, in a
    // form the compiler makes a few instructions for many rows.
    const auto room = static_cast<SQLULEN>(dataBytes(columns_[k].cType, columns_[k].width));
    const SQLLEN* indicators = block.indicators[k].data();
    unsigned char* longRows = block.longRows.data();
    for (SQLULEN row = 0; row < block.rows; ++row) {
      longRows[row] |= static_cast<unsigned char>(indicators[row] != SQL_NULL_DATA) &
                       static_cast<unsigned char>(static_cast<SQLULEN>(indicators[row]) > room);
    }
  }
  for (SQLULEN row = 0; row < block.rows; ++row) {
    if (!block.longRows[row]) {
      block.wholeRows = row + 1;
      continue;
    }
    size_t bytes = block.wholeBytes;
    for (size_t k = 0; k < columns_.size(); ++k) {
      const SQLLEN indicator = block.indicators[k][row];
      if (arrivedWhole(columns_[k].cType, columns_[k].width, indicator)) continue;
      // A value of a length the driver does not tell, or one beyond the room left, is read
      // when its row is reached, and so is the rest of the block.
      bytes += static_cast<size_t>(std::max<SQLLEN>(indicator, 0));
      lengthUnknown = indicator < 0;
      if (indicator < 0 || bytes > kWholeBytes) return;
    }
    bool positioned = false;
    for (size_t k = 0; k < columns_.size(); ++k) {
      const Column& column = columns_[k];
      if (arrivedWhole(column.cType, column.width, block.indicators[k][row])) continue;
      if (block.wholeCount == block.wholes.size()) block.wholes.emplace_back();
      Block::Whole& whole = block.wholes[block.wholeCount];
      whole.value.clear();
      const ValueRead read = readWhole(column, row, positioned, whole.value, block.failure);
      if (read == ValueRead::Failed) {
        block.rows = row;
        block.after = Step::Failed;
        return;
      }
      whole.null = read == ValueRead::Null;
      block.wholeBytes += whole.value.size();
      ++block.wholeCount;
    }
    block.wholeRows = row + 1;
  }
}

ResultReader::Step ResultReader::readRow() {
  positioned_ = false;
  Block& block = *current_;
  for (size_t k = 0; k < columns_.size(); ++k) {
    Column& column = columns_[k];
    column.null = false;
    column.held = nullptr;
    if (column.width > 0) {
      const SQLLEN indicator = block.indicators[k][row_];
      if (indicator == SQL_NULL_DATA) {
        column.null = true;
        column.value = std::string_view();
        continue;
      }
      if (arrivedWhole(column.cType, column.width, indicator)) {
        column.value = std::string_view(block.buffers[k].get() + row_ * column.width,
                                        static_cast<size_t>(indicator));
        continue;
      }
      if (row_ < block.wholeRows) {
        Block::Whole& whole = block.wholes[nextWhole_++];
        column.null = whole.null;
        column.value = whole.value;
        column.held = &whole.value;
        continue;
      }
    }
    column.whole.clear();
    const ValueRead read = readWhole(column, row_, positioned_, column.whole, failure_);
    if (read == ValueRead::Failed) return Step::Failed;
    column.null = read == ValueRead::Null;
    column.value = column.whole;
    column.held = &column.whole;
  }
  return Step::Row;
}

bool ResultReader::moveValue(size_t k, std::string& into) {
  Column& column = columns_[k];
  if (column.held == nullptr || column.null) return false;
  std::swap(*column.held, into);
  column.held = nullptr;
  column.value = std::string_view();
  return true;
}

ValueRead ResultReader::readWhole(const Column& column, SQLULEN row, bool& positioned,
                                  std::string& out, DeferredDiagnostics& failure) {
  SQLRETURN returnCode = SQL_SUCCESS;
  if (rowsPerFetch_ > 1 && !positioned) {
    if (!statement_->setPosition(row + 1, &returnCode)) {
      statement_->collectDiagnostics(returnCode, failure);
      return ValueRead::Failed;
    }
    positioned = true;
  }
  const ValueRead read =
      statement_->readLongValue(column.number, column.cType, Pieces::Sized, out, returnCode);
  if (read == ValueRead::Failed) statement_->collectDiagnostics(returnCode, failure);
  return read;
}

void ResultReader::startFetching() {
  handoff_.start();
  // SIGINT and SIGTERM stay with the main thread, whose loop looks at the stop request, and
  // never break into the driver's calls on this one.
  sigset_t stopSignals, before;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, &before);
  try {
    thread_ = std::thread([this] { fetchAhead(); });
  } catch (const std::system_error&) {
    // No thread to be had: next() fetches in turn.
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void ResultReader::fetchAhead() {
  for (size_t index = 0; handoff_.waitToFill(); index = (index + 1) % FetchHandoff::kBlocks) {
    Block& block = blocks_[index];
    fill(block);
    handoff_.filled(index, block.wholeRows < block.rows);
    if (block.after != Step::Row) return;
  }
}

void ResultReader::stopFetching() {
  if (!thread_.joinable()) return;
  handoff_.stop();
  thread_.join();
}

}  // namespace rowhaul
