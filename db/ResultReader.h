// Reads the rows of a Statement's open result, only the columns asked for. Where the driver
// allows it, the columns are bound once and several rows arrive per fetch; a value longer than
// its buffer is then read whole with SQLGetData. A driver that cannot read bound columns that
// way (SQL_GETDATA_EXTENSIONS) is read row by row, column by column, with SQLGetData, as
// every driver can. Used by the copy engine for the source select and the preselect and
// evaluate queries; the Statement stays bound to the reader's buffers until it goes.
//
// With Fetch::Ahead and several rows per fetch, a thread of the reader's own fetches the next
// block of rows into a second set of buffers while the caller works on the current one: the
// rows then come from the source while the caller waits on the target. The thread starts once
// the result has shown kRowsInTurn rows or kBytesInTurn bytes of long values, fetched in turn
// until then: a short result costs less read on the caller's thread than the thread's start
// and the handing over of its blocks from one processor to another (200 tables of 1000 rows
// through the stand-in took 0.92 s with the thread and 0.85 s without, and 30% more CPU).
// That thread is the only one that touches the statement while it fetches, prints nothing,
// and is joined before the reader lets go of the statement; it and next() hand the blocks
// over through a FetchHandoff.
#pragma once

#include <sql.h>

#include <cstddef>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "db/FetchHandoff.h"
#include "db/SqlErrors.h"
#include "db/Statement.h"

namespace rowhaul {

// The SQL types of binary data.
inline bool isBinarySqlType(SQLSMALLINT type) {
  return type == SQL_BINARY || type == SQL_VARBINARY || type == SQL_LONGVARBINARY;
}

// The SQL types of dates and timestamps.
inline bool isDateSqlType(SQLSMALLINT type) {
  return type == SQL_DATE || type == SQL_TIMESTAMP || type == SQL_TYPE_DATE ||
         type == SQL_TYPE_TIMESTAMP;
}

// A result column to read, numbered from 1. With asBytes the column arrives as its bytes
// (SQL_C_BINARY), whatever the driver describes it as (SQLite describes a column declared
// without a type, which may hold blobs, as text); every other column arrives as text.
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

  // Who fetches the blocks of rows.
  enum class Fetch {
    InTurn,  // next(), when the rows of the block before are used up
    Ahead,   // a thread of the reader's own, one block ahead, where several rows arrive per
             // fetch; nothing else may use the statement's connection meanwhile
  };

  ResultReader() = default;
  ResultReader(const ResultReader&) = delete;
  ResultReader& operator=(const ResultReader&) = delete;
  // Stops the fetching thread, then takes the buffers away from the statement.
  ~ResultReader();

  // Reads columns (numbers ascending) of the statement's open result from its next fetch on.
  // Nothing fails here: what the driver refuses only changes how the rows are read.
  void open(const StatementHandle& statement, const std::vector<ReadColumn>& columns,
            Fetch fetch = Fetch::InTurn);
  Step next();
  // After Failed: posts the driver's diagnostics of the failing call.
  void reportFailure() { failure_.post(); }

  // The current row's value of columns[k], valid until the next call of next().
  bool isNull(size_t k) const { return columns_[k].null; }
  std::string_view value(size_t k) const { return columns_[k].value; }
  // Moves the current row's value of columns[k] into `into` where it is a long value, read
  // into a string of its own, by exchanging the two strings' storage (the reader reuses
  // what `into` held): true, and value(k) is then empty. False, with both left as they are,
  // for a value that arrived in the bound buffers, and for NULL.
  bool moveValue(size_t k, std::string& into);
  // The value is the bytes of a column the driver describes as binary, rather than a text.
  bool readsBytes(size_t k) const { return columns_[k].binary; }
  // The driver describes columns[k] as a date or timestamp.
  bool holdsDates(size_t k) const { return columns_[k].date; }

 private:
  struct Column {
    SQLUSMALLINT number = 0;
    SQLSMALLINT cType = SQL_C_CHAR;
    bool binary = false;  // read as bytes, and described as binary
    bool date = false;     // described as a date or timestamp
    // Bound as SQL_DATE_STRUCTs, where the driver makes the same text of them cheaper
    // (Connection::readsDatesIntoStructs); the value's text is written from them.
    bool dateStruct = false;
    SQLLEN width = 0;     // bytes of one row's buffer; 0 when the column is not bound
    std::string whole;    // a value read where the statement stands, by next()
    std::string_view value;
    std::string* held = nullptr;  // the string value views, when moveValue may take it
    bool null = false;
  };

  // The rows of one fetch and what the driver said of them. The values too long for their
  // buffers are read whole right after the fetch, while the statement still stands on these
  // rows, up to kWholeBytes of them; the rows after that are read where the statement stands,
  // so no block is fetched after this one until its rows are used up. Such a block makes the
  // next fetches take fewer rows (fetchRows_), as many as that room held, so that the rows of
  // large values are read ahead too, and their fetch no longer waits for the caller.
  struct Block {
    struct Whole {
      std::string value;
      bool null = false;
    };
    // Per column, rowsPerFetch_ buffers of width bytes, left as they come: only the bytes the
    // driver writes (their length in the indicators) are read, and zeroing up to a megabyte a
    // block was a cost every table paid, however few its rows.
    std::vector<std::unique_ptr<char[]>> buffers;
    std::vector<std::vector<SQLLEN>> indicators;
    std::vector<std::vector<SQL_DATE_STRUCT>> dates;  // of the dateStruct columns
    SQLULEN rows = 0;        // rows to deliver: those before one that failed or is missing
    Step after = Step::Row;  // what follows them: Row for the next fetch, End or Failed
    DeferredDiagnostics failure;  // why, when Failed follows
    SQLULEN wholeRows = 0;   // the first rows, whose long values are in wholes
    // Of those rows, in row order, then column order: the first wholeCount; the strings after
    // them are kept for their storage.
    std::vector<Whole> wholes;
    std::vector<unsigned char> longRows;  // per row: some value is longer than its buffer
    size_t wholeCount = 0;
    size_t wholeBytes = 0;
  };

  void release();
  // Back to unbound columns and one row per fetch, without buffers.
  void unbind();
  bool bindColumns(Block& block);
  // Fetches the next rows into block, then reads the long values of its first rows.
  void fill(Block& block);
  // Writes the text of the fetched dates of the dateStruct columns into their buffers; a date
  // whose struct may not be its text is left to be read as text, as a long value is.
  void writeDates(Block& block);
  // Sets lengthUnknown when a value of a length the driver does not tell stopped the reading.
  void readLongValues(Block& block, bool& lengthUnknown);
  // After a fill: the rows the next fetch asks for, by how much of the room for long values
  // the block took.
  void sizeNextFetch(const Block& block, bool lengthUnknown);
  // Ends the current block: the next one, fetched here or handed over by the thread.
  void advance();
  Step readRow();
  // Appends the value of column in the row SQLGetData reads, positioned on row (from 0) of
  // the block first when positioned is false.
  ValueRead readWhole(const Column& column, SQLULEN row, bool& positioned, std::string& out,
                      DeferredDiagnostics& failure);

  // The thread's loop, and what the reader does to start and stop it.
  void fetchAhead();
  void startFetching();
  void stopFetching();

  StatementHandle statement_;
  std::vector<Column> columns_;
  SQLULEN rowsPerFetch_ = 1;  // the rows the buffers hold; above 1 the result is read in blocks
  time_t openedAt_ = 0;       // when the reading began, for the dates read into structs
  // The rows the statement fetches at a time, at most rowsPerFetch_, and those the next fetch
  // is to take. Only the one fetching (the thread, where there is one) uses them.
  SQLULEN fetchRows_ = 1;
  SQLULEN nextFetchRows_ = 1;
  bool bound_ = false;
  // Filled in by the driver at each fetch, so only for the one fetching.
  SQLULEN rowsFetched_ = 0;
  std::vector<SQLUSMALLINT> rowStatus_;
  const Block* boundTo_ = nullptr;  // the block the statement's columns are bound to

  Block blocks_[FetchHandoff::kBlocks];  // the second only with a fetching thread
  Block* current_ = nullptr;             // the block the rows come from; none before the first
  SQLULEN row_ = 0;                      // the current row's place in it
  size_t nextWhole_ = 0;                 // its next entry of wholes
  bool positioned_ = false;  // SQLSetPos has made the current row the one SQLGetData reads
  DeferredDiagnostics failure_;

  // The fetching thread and the blocks it hands over to next(); until it starts (aheadLater_),
  // the rows and long values' bytes fetched in turn.
  static constexpr SQLULEN kRowsInTurn = 2048;
  static constexpr size_t kBytesInTurn = size_t{1} << 20;
  bool aheadLater_ = false;
  SQLULEN rowsInTurn_ = 0;
  size_t bytesInTurn_ = 0;
  std::thread thread_;
  FetchHandoff handoff_;
};

}  // namespace rowhaul
