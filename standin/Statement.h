// A statement handle: one SQLite prepared statement that is kept between executes (reset and
// bound again, never compiled again), the application's parameter and column bindings, and
// the cursor over its result, which is stepped one row per fetch so that no result is ever
// held whole in memory. Owned by its Connection, which frees it at the latest when it
// disconnects; it compiles and steps on the connection's Database.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "standin/ColumnTypes.h"
#include "standin/Database.h"
#include "standin/Values.h"

namespace standin {

class Connection;

class Statement {
 public:
  Statement(Database& database, Connection& owner) : database_(database), owner_(owner) {}
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Diagnostics diagnostics;
  // The connection that owns this statement, for the entry points' lock and for freeing it.
  Connection& owner() const { return owner_; }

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

  SQLRETURN fetch();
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
  // Compiles sql, which must hold one statement.
  SQLRETURN compile(const std::string& sql);
  SQLRETURN bindAll();
  SQLRETURN start();  // steps to the first row or to the end
  bool checkColumn(SQLUSMALLINT column);
  DeclaredType describe(int column) const;

  struct Finalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
  };

  Database& database_;
  Connection& owner_;
  std::unique_ptr<sqlite3_stmt, Finalizer> statement_;
  std::vector<std::optional<Binding>> parameters_;
  std::vector<std::string> parameterCopies_;  // the texts bound, see bindValue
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
  SQLULEN* rowsFetched_ = nullptr;
  SQLUSMALLINT* rowStatus_ = nullptr;
};

}  // namespace standin
