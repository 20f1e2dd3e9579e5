// The environment and connection handles of the stand-in driver. A connection owns one SQLite
// database file opened read-write (never created) and the transaction state that ODBC's
// autocommit setting asks for: with autocommit off, a transaction is begun before the first
// statement after a connect, commit or rollback, so that every statement runs inside one.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <mutex>
#include <string>

#include "standin/Diagnostics.h"

struct Environment {
  Diagnostics diagnostics;
  SQLINTEGER odbcVersion = SQL_OV_ODBC3;
};

struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};

class Connection {
 public:
  explicit Connection(Environment* environment) : environment_(environment) {}

  Diagnostics diagnostics;

  // The connect calls: the database file from a connect string (DBQ, or the DBQ of a DSN it
  // names) or from a data source name.
  SQLRETURN driverConnect(const std::string& connectString);
  SQLRETURN connectDataSource(const std::string& dataSource);
  SQLRETURN disconnect();

  SQLRETURN setAttribute(SQLINTEGER attribute, SQLULEN value);
  SQLRETURN getAttribute(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                         SQLINTEGER* stringLength);
  SQLRETURN endTransaction(SQLSMALLINT completion);
  SQLRETURN getInfo(SQLUSMALLINT infoType, SQLPOINTER value, SQLSMALLINT bufferLength,
                    SQLSMALLINT* stringLength);

  sqlite3* db() const { return db_.get(); }
  // Held by every entry point for the whole call on this connection or one of its statements.
  // SQLite is opened without its own mutexes (which it would take on every column read and
  // bind, dozens of times per row); this one lock per ODBC call keeps two threads from using
  // the database at once all the same.
  std::mutex& mutex() { return mutex_; }
  bool connected() const { return db_ != nullptr; }
  // Reports SQLite's last error on this connection into `into`: 23000 for a constraint,
  // 42000 for a syntax error, else HY000; the message is SQLite's with its code.
  SQLRETURN reportSqliteError(Diagnostics& into, int code) const;
  // Begins the transaction that autocommit off asks for, when none is open; false with a
  // diagnostic in `into` when it cannot.
  bool beginIfNeeded(Diagnostics& into);

 private:
  SQLRETURN connectFile(const std::string& file);
  // Runs a statement without a result (BEGIN, COMMIT, ROLLBACK).
  bool run(const char* sql);

  Environment* environment_;
  std::mutex mutex_;
  std::unique_ptr<sqlite3, SqliteCloser> db_;
  bool autocommit_ = true;
};
