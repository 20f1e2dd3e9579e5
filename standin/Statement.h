// A statement handle: one SQLite prepared statement that is kept between executes (reset and
// bound again, never compiled again), the application's parameter and column bindings, and
// the cursor over its result, which steps only as far as each fetch's rowset asks, so that no
// result is ever held whole in memory. Owned by its Connection, which frees it at the latest
// when it disconnects; it compiles and steps on the connection's Database.
#pragma once

#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

#include "standin/ColumnTypes.h"
#include "standin/Database.h"
#include "standin/Values.h"

namespace standin {

class Connection;

// The most rows one fetch delivers: SQL_ATTR_ROW_ARRAY_SIZE and SQL_ROWSET_SIZE above it are
// taken as it (01S02). It bounds the table of kept cells, rows by columns, of a rowset.
inline constexpr SQLULEN kMaxRowsetSize = 4096;

class Statement {
 public:
  Statement(Database& database, Connection& owner);
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Diagnostics diagnostics;
  // The connection that owns this statement, for the entry points' lock and for freeing it.
  Connection& owner() const { return owner_; }
  // SQL_ATTR_METADATA_ID: the catalog calls take identifiers ("x" quoted, or plain), not
  // search patterns.
  bool metadataId() const { return metadataId_; }

  SQLRETURN prepare(const std::string& sql);
  SQLRETURN execute();
  SQLRETURN execDirect(const std::string& sql);
  // Runs one of the driver's own catalog queries with its text arguments (NULL for none).
  // columnTypes gives the SQL type of each of its result columns.
  SQLRETURN runCatalog(const char* sql, const std::vector<std::optional<std::string>>& arguments,
                       std::vector<SQLSMALLINT> columnTypes);

  SQLRETURN bindParameter(SQLUSMALLINT number, Binding binding);
  SQLRETURN bindColumn(SQLUSMALLINT number, Binding binding);
  void resetParameters() { parameters_.clear(); }
  void unbindColumns() { columns_.clear(); }

  // SQLFetch and SQLFetchScroll: the next SQL_ATTR_ROW_ARRAY_SIZE rows into the bound buffers,
  // their count and status into the buffers SQL_ATTR_ROWS_FETCHED_PTR and
  // SQL_ATTR_ROW_STATUS_PTR give. Only SQL_FETCH_NEXT: the cursor is forward-only.
  SQLRETURN fetch(SQLSMALLINT orientation = SQL_FETCH_NEXT);
  // SQLExtendedFetch: the same for SQL_ROWSET_SIZE rows, count and status into its arguments.
  SQLRETURN extendedFetch(SQLUSMALLINT orientation, SQLULEN* rowsFetched,
                          SQLUSMALLINT* rowStatus);
  // SQLSetPos: SQL_POSITION only, onto a row (from 1) of the rowset, for SQLGetData.
  SQLRETURN setPosition(SQLSETPOSIROW row, SQLUSMALLINT operation, SQLUSMALLINT lock);
  SQLRETURN getData(SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER buffer, SQLLEN bufferLength,
                    SQLLEN* indicator);
  // Ends the cursor (SQL_CLOSE); 24000 when asked through SQLCloseCursor with none open.
  SQLRETURN close(bool mustBeOpen = false);

  SQLRETURN numResultCols(SQLSMALLINT* count);
  SQLRETURN numParams(SQLSMALLINT* count);
  SQLRETURN rowCount(SQLLEN* count);
  SQLRETURN describeColumn(SQLUSMALLINT column, SQLCHAR* name, SQLSMALLINT bufferLength,
                           SQLSMALLINT* nameLength, SQLSMALLINT* dataType, SQLULEN* columnSize,
                           SQLSMALLINT* decimalDigits, SQLSMALLINT* nullable);
  SQLRETURN columnAttribute(SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER text,
                            SQLSMALLINT bufferLength, SQLSMALLINT* textLength, SQLLEN* number);
  SQLRETURN setAttribute(SQLINTEGER attribute, SQLPOINTER value);
  SQLRETURN getAttribute(SQLINTEGER attribute, SQLPOINTER value);

 private:
  // Closes the cursor and lets the compiled statement go.
  void discard();
  // Compiles sql, which must hold one statement.
  SQLRETURN compile(const std::string& sql);
  SQLRETURN bindAll();
  SQLRETURN start();  // steps to the first row or to the end
  SQLRETURN setRowsetSize(SQLULEN& size, SQLULEN value);
  SQLRETURN fetchRows(SQLULEN rows, SQLULEN* rowsFetched, SQLUSMALLINT* rowStatus);
  // Moves to the next row; false at the end or at an error, which waits in deferred_.
  bool stepRow();
  // Writes the row the statement stands on into slot `row` of the bound buffers. A rowset of
  // one row is read from the statement, which stays on it; of a larger one the cells that
  // SQLGetData may still read are kept (the unbound ones and the truncated ones), since the
  // statement steps on.
  SQLRETURN writeRow(SQLULEN row, SQLULEN rows);
  bool checkColumn(SQLUSMALLINT column);
  DeclaredType describe(int column) const;

  Database& database_;
  Connection& owner_;
  CompiledStatement statement_;
  bool runsWhole_ = false;  // runs whole or not at all (Database::stepWhole)
  std::vector<std::optional<Binding>> parameters_;
  std::vector<std::string> parameterCopies_;  // the texts bound, see bindValue
  // An insert of values keeps the buffers its parameters were bound to (BoundBuffer).
  bool keepsBindings_ = false;
  std::vector<BoundBuffer> boundBuffers_;
  std::vector<std::optional<Binding>> columns_;
  std::vector<SQLSMALLINT> catalogTypes_;  // set for catalog results only
  bool cursorOpen_ = false;
  bool rowPending_ = false;  // the first row was stepped by execute and not fetched yet
  bool onRow_ = false;       // the cursor stands on a row
  bool done_ = false;        // the last row was passed
  SQLLEN rowCount_ = -1;
  // SQLGetData in pieces: the column last read and how far.
  int pieceColumn_ = 0;
  Piece piece_;

  // The rowset: what the application asked for, and what the last fetch delivered.
  SQLULEN rowArraySize_ = 1;  // SQL_ATTR_ROW_ARRAY_SIZE, for SQLFetch and SQLFetchScroll
  SQLULEN rowsetSize_ = 1;    // SQL_ROWSET_SIZE, for SQLExtendedFetch
  bool metadataId_ = false;
  SQLULEN bindType_ = SQL_BIND_BY_COLUMN;  // or the size of one row's structure
  SQLULEN* rowsFetched_ = nullptr;
  SQLUSMALLINT* rowStatus_ = nullptr;
  SQLULEN fetchedRows_ = 0;   // rows in the rowset
  SQLULEN fetchedSize_ = 1;   // the rowset size it was fetched with
  SQLULEN currentRow_ = 0;    // the row of the rowset SQLGetData reads, from 0
  // Cells of a rowset of more than one row that SQLGetData may read: a row of one is read
  // from the statement, which still stands on it.
  KeptCells kept_;
  // A failure met after some rows of a rowset were fetched, reported by the next fetch.
  Diagnostics deferred_;
};

}  // namespace standin
