// The inserts of one table's rows, sent in batches: "insert into <table> values (?,...),
// (?,...)" (naming its columns when it leaves some for the database to fill) with up to
// rowsPerStatement rows, each statement size prepared once per table,
// with its first rows, and kept. Every value is a parameter typed from the target column's
// catalog entry, so the driver converts a text as it would a literal for that column and no
// value ever becomes SQL text; a binary column takes its values as bytes. A failing batch is
// undone (by the driver, or by a savepoint around each statement where the driver keeps part
// of a failed one) and sent again row by row, so that the failing row alone is reported. When
// every row then goes in alone, the driver refused the statement's size: the next statements
// carry half as many values, down to one row per statement for a driver that takes no two rows
// together, and the caller's MultiRowInserts keeps what it learnt for the next tables into the
// same database. The rows sent since the last commit are kept, to go again after a refused
// commit (BatchedRows). Used by copyTable and the staging pass for one table.
#pragma once

#include <sql.h>

#include <cstdint>
#include <string>
#include <vector>

#include "db/Connection.h"
#include "db/Statement.h"
#include "engine/CatalogColumns.h"

namespace rowhaul {

// Appends the value as a SQL literal and a comma: "null," for the null marker, otherwise the
// text in single quotes with its quotes doubled. Used to show a failed insert.
void appendSqlValue(std::string& statementText, const std::string& value);

// One value of a row on its way to the target.
struct InsertValue {
  std::string data;    // the text, or the bytes of a binary source column
  bool null = false;   // SQL NULL; data is then ignored
  bool bytes = false;  // data holds bytes, shown as hex digits when a failed row is shown
};

// Rows collected by one InsertBatch and sent by another (engine/TargetWriters): the values of
// rows rows, one per column that gets one, row after row.
struct RowBlock {
  std::vector<InsertValue> values;
  size_t rows = 0;
};

// What the target's driver has shown of inserts of several rows in one statement, learnt by
// the inserts of one table and kept by the run for the next tables into the same database.
struct MultiRowInserts {
  bool refused = false;      // it takes one row per statement only
  int64_t maxValues = 0;     // the most values a statement may carry; 0 while none is known
  int64_t largestTaken = 0;  // the most values a statement of several rows has carried
};

class InsertBatch {
 public:
  // types: the catalog types of the columns that get values, in column order. At most
  // maxParameters values go into one statement (fewer where known holds a lower limit), however
  // many rows batchRows asks for; what the driver shows is learnt into known. columnList names
  // those columns when the insert leaves some of the table's out for the database to fill
  // ("insert into T (a, b) values ...", and with no column at all "insert into T default
  // values", a row at a time); empty, the insert gives every column. The names are written into
  // the statement as given; shownTable is the table's name in the failure lines (empty: table).
  InsertBatch(std::string table, const std::vector<ColumnType>& types, ConnectionHandle target,
              MultiRowInserts& known, int64_t batchRows, int64_t maxParameters,
              const std::vector<std::string>& columnList = {}, std::string shownTable = {});
  InsertBatch(const InsertBatch&) = delete;
  InsertBatch& operator=(const InsertBatch&) = delete;

  // The values of the next row, one per column that gets one, to be filled in place; the
  // storage is reused from batch to batch, up to a short value's room.
  InsertValue* nextRow();
  // The row of nextRow is complete; returns the bytes of its values.
  size_t add();
  int64_t pending() const { return static_cast<int64_t>(pending_); }
  bool full() const { return pending_ == rowsPerStatement_; }
  // Swaps the collected rows with the block's: the batch then holds the block's rows as its
  // pending ones, and the block what the batch held. Either batch may send a block, whatever
  // its own statement size.
  void exchange(RowBlock& block);

  // Inserts the collected rows and sets inserted to the number that went in. False after the
  // failing row's diagnostics and the failure lines "unable to insert into table T" and
  // "query insert into T values (...)" with that row written as a literal statement; the rows
  // in front of it are then inserted.
  bool send(int64_t& inserted);

  // The rows sent since forgetSent are kept, so that they can go again once the database
  // refused their commit; false when they were too many to keep (more than kMaxKeptBytes), or
  // none is kept (keepNoSentRows).
  bool keepsSent() const { return keepsSentRows_ && keptBytes_ <= kMaxKeptBytes; }
  size_t sentRows() const { return sentRows_; }
  void forgetSent();
  // For a caller that keeps the rows it hands over itself, or whose commits nothing can refuse:
  // none is kept here, and the rows of a block stay in the batch's storage after send, for
  // exchange to give back as they were.
  void keepNoSentRows() { keepsSentRows_ = false; }
  // Moves the kept rows out, sentRows() rows of one value per column, and forgets them.
  std::vector<InsertValue> takeSent();
  // Sends rows [first, end) of rows (from takeSent) again, as send does; they are kept anew.
  bool resend(const std::vector<InsertValue>& rows, size_t first, size_t end,
              int64_t& inserted);
  // The failure lines of send for row `row` of rows (from takeSent), after the database
  // refused it.
  void reportRefused(const std::vector<InsertValue>& rows, size_t row);

 private:
  // The bytes of values kept since the last commit at most: a commit interval longer than
  // this keeps none, and a refused commit then fails the table as it stands.
  static constexpr size_t kMaxKeptBytes = size_t{64} << 20;

  struct Parameter {
    const char* boundData = nullptr;  // the value storage the driver reads; rebound on change
    SQLULEN boundSize = 0;
  };
  struct Prepared {
    size_t rows = 0;
    StatementHandle statement;
    std::vector<Parameter> parameters;  // rows * columns_, in statement order
  };

  // The statement for rows rows, prepared on first use; null when the driver refused it
  // (reported, with row firstRow shown, unless quiet).
  Prepared* statementFor(size_t rows, size_t firstRow, OnFailure onFailure);
  // Binds the values of rows firstRow, firstRow + 1, ... to the statement's parameters.
  bool bindRows(Prepared& prepared, size_t firstRow, OnFailure onFailure);
  // Binds value (of column) to the statement's parameter (from 0).
  bool bind(Prepared& prepared, size_t parameter, size_t value, size_t column,
            OnFailure onFailure);
  // The first rows of the batch in one statement; false, silently, when the driver refused it.
  bool sendTogether(size_t rows);
  bool sendOneByOne(size_t rows, int64_t& inserted);
  // Runs a bound statement so that a failure leaves nothing behind.
  bool executeWhole(Prepared& prepared, OnFailure onFailure);
  // The driver refused a statement of rows rows that it takes row by row.
  void learnRefusal(size_t rows);
  // Rows per statement by the settings and what the driver has shown.
  size_t statementRows() const;
  std::string literalText(size_t row) const;
  // "insert into T", with the column list when there is one.
  std::string insertInto() const;
  void reportFailure(const std::string& query) const;
  // Keeps the first rows of the batch, just sent.
  void keepSent(size_t rows);

  std::string table_;
  std::string shownTable_;
  std::string columnList_;  // " (a, b)", or empty
  std::vector<ColumnType> types_;
  std::vector<SQLSMALLINT> cTypes_;
  ConnectionHandle target_;
  MultiRowInserts& known_;
  size_t columns_;
  int64_t batchRows_;
  int64_t maxParameters_;
  size_t rowsPerStatement_;
  std::vector<InsertValue> values_;  // rowsPerStatement_ rows of columns_ values
  std::vector<SQLLEN> lengths_;      // one per value, sized once: the driver holds pointers
                                     // into it and reads them at every execute
  std::vector<Prepared> prepared_;
  // Where the driver keeps the rows a failed statement wrote, each statement runs inside a
  // savepoint on this statement; null where it needs none or takes none.
  StatementHandle savepoint_;
  size_t pending_ = 0;
  // The values of the sentRows_ rows sent since forgetSent, one after the other in sentData_,
  // each ending where sent_ says: one copy into storage reused from commit to commit.
  struct SentValue {
    size_t end = 0;  // in sentData_
    bool null = false;
    bool bytes = false;
  };
  std::string sentData_;
  std::vector<SentValue> sent_;
  bool keepsSentRows_ = true;
  size_t sentRows_ = 0;
  size_t keptBytes_ = 0;
};

}  // namespace rowhaul
