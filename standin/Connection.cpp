#include "standin/Connection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "standin/Catalog.h"
#include "standin/ConnectString.h"

namespace {

// The DBQ of a data source in odbc.ini, for SQLConnect and for connect strings naming a DSN.
std::string dataSourceFile(const std::string& dataSource) {
  char file[4096] = "";
  SQLGetPrivateProfileString(dataSource.c_str(), "DBQ", "", file, sizeof file, "odbc.ini");
  return file;
}

// DBQ from the connect string, else from the data source it names.
std::string databaseFile(const ConnectString& attributes) {
  if (auto file = attributes.find("DBQ")) return *file;
  if (auto dataSource = attributes.find("DSN")) return dataSourceFile(*dataSource);
  return {};
}

// Opens the file for reading as the Access driver would before it accepts it, so that a
// missing, unreadable or non-regular file fails the connect with a message that names it.
bool checkReadable(Diagnostics& diagnostics, const std::string& file) {
  int descriptor = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
      diagnostics.add("HY000", "Could not find file '" + file + "'.");
    } else {
      diagnostics.add("HY000",
                      "Could not open file '" + file + "': " + std::strerror(error) + ".");
    }
    return false;
  }
  struct stat status {};
  bool regular = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
  close(descriptor);
  if (!regular) diagnostics.add("HY000", "'" + file + "' is not a database file.");
  return regular;
}

std::string sqliteMessage(sqlite3* db, int code) {
  return std::string(db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code)) + " (" +
         std::to_string(code) + ")";
}

// How long a statement waits for another connection's lock before it fails (SQLITE_BUSY),
// as long as the SQLite ODBC driver used to wait.
constexpr int kBusyTimeoutMs = 100000;

}  // namespace

SQLRETURN Connection::reportSqliteError(Diagnostics& into, int code) const {
  const char* state = "HY000";
  std::string message = sqliteMessage(db_.get(), code);
  if ((code & 0xff) == SQLITE_CONSTRAINT) {
    state = "23000";
  } else if ((code & 0xff) == SQLITE_ERROR &&
             (message.find("syntax error") != std::string::npos ||
              message.find("incomplete input") != std::string::npos)) {
    state = "42000";
  }
  return into.add(state, message);
}

SQLRETURN Connection::connectFile(const std::string& file) {
  if (connected()) return diagnostics.add("08002", "Connection name in use");
  if (file.empty()) return diagnostics.add("HY000", "No database file given (DBQ).");
  std::string name;
  std::string problem;
  if (!sqliteFileName(file, &name, &problem)) return diagnostics.add("HY000", problem);
  if (!checkReadable(diagnostics, file)) return SQL_ERROR;
  sqlite3* opened = nullptr;
  // Read-write only, never SQLITE_OPEN_CREATE: a missing file is an error, not a new database.
  // No URI names either, so the name is always a file's. No mutexes: see mutex().
  int code = sqlite3_open_v2(name.c_str(), &opened, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
  std::unique_ptr<sqlite3, SqliteCloser> db(opened);
  if (code != SQLITE_OK) {
    return diagnostics.add("08001",
                           "Could not open file '" + file + "': " + sqliteMessage(opened, code) + ".");
  }
  sqlite3_extended_result_codes(opened, 0);
  sqlite3_busy_timeout(opened, kBusyTimeoutMs);
  registerCatalogFunctions(opened);
  // SQLite opens any file lazily; reading its schema once shows whether it is a database.
  sqlite3_stmt* check = nullptr;
  code = sqlite3_prepare_v2(opened, "select count(*) from sqlite_master", -1, &check, nullptr);
  if (code == SQLITE_OK) {
    code = sqlite3_step(check);
    if (code == SQLITE_ROW) code = SQLITE_OK;
  }
  std::string reason = code == SQLITE_OK ? "" : sqliteMessage(opened, code);
  sqlite3_finalize(check);
  if (code != SQLITE_OK) {
    return diagnostics.add("HY000",
                           "Unrecognized database format '" + file + "' (" + reason + ").");
  }
  db_ = std::move(db);
  return SQL_SUCCESS;
}

SQLRETURN Connection::driverConnect(const std::string& connectString) {
  return connectFile(databaseFile(ConnectString(connectString)));
}

SQLRETURN Connection::connectDataSource(const std::string& dataSource) {
  return connectFile(dataSourceFile(dataSource));
}

SQLRETURN Connection::disconnect() {
  // An open transaction is rolled back, as closing the file would do anyway.
  if (db_ && !sqlite3_get_autocommit(db_.get())) run("ROLLBACK");
  db_.reset();
  return SQL_SUCCESS;
}

bool Connection::run(const char* sql) {
  int code = sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) reportSqliteError(diagnostics, code);
  return code == SQLITE_OK;
}

bool Connection::beginIfNeeded(Diagnostics& into) {
  // With autocommit off every statement runs in a transaction that only SQLEndTran ends. The
  // transaction begins with the first statement after a connect or an end, so that an idle
  // connection holds no lock.
  if (autocommit_ || !sqlite3_get_autocommit(db_.get())) return true;
  int code = sqlite3_exec(db_.get(), "BEGIN", nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) reportSqliteError(into, code);
  return code == SQLITE_OK;
}

SQLRETURN Connection::endTransaction(SQLSMALLINT completion) {
  if (!connected()) return diagnostics.add("08003", "Connection not open");
  if (completion != SQL_COMMIT && completion != SQL_ROLLBACK) {
    return diagnostics.add("HY012", "Invalid transaction operation code");
  }
  if (sqlite3_get_autocommit(db_.get())) return SQL_SUCCESS;  // no transaction is open
  return run(completion == SQL_COMMIT ? "COMMIT" : "ROLLBACK") ? SQL_SUCCESS : SQL_ERROR;
}

SQLRETURN Connection::setAttribute(SQLINTEGER attribute, SQLULEN value) {
  switch (attribute) {
    case SQL_ATTR_AUTOCOMMIT: {
      bool on = value != SQL_AUTOCOMMIT_OFF;
      // Turning autocommit on commits the open transaction, as ODBC says.
      if (on && !autocommit_ && connected() && !sqlite3_get_autocommit(db_.get()) &&
          !run("COMMIT")) {
        return SQL_ERROR;
      }
      autocommit_ = on;
      return SQL_SUCCESS;
    }
    case SQL_ATTR_ACCESS_MODE:
    case SQL_ATTR_LOGIN_TIMEOUT:
    case SQL_ATTR_CONNECTION_TIMEOUT:
    case SQL_ATTR_TXN_ISOLATION:  // SQLite transactions are always serializable
    case SQL_ATTR_QUIET_MODE:
    case SQL_ATTR_METADATA_ID:
    case SQL_ATTR_ODBC_CURSORS:
    case SQL_ATTR_TRACE:
    case SQL_ATTR_TRACEFILE:
    case SQL_ATTR_PACKET_SIZE:
      return SQL_SUCCESS;
    default:
      return diagnostics.add("HYC00", "Optional feature not implemented");
  }
}

SQLRETURN Connection::getAttribute(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER,
                                   SQLINTEGER*) {
  SQLUINTEGER number = 0;
  switch (attribute) {
    case SQL_ATTR_AUTOCOMMIT:
      number = autocommit_ ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
      break;
    case SQL_ATTR_ACCESS_MODE:
      number = SQL_MODE_READ_WRITE;
      break;
    case SQL_ATTR_TXN_ISOLATION:
      number = SQL_TXN_SERIALIZABLE;
      break;
    case SQL_ATTR_CONNECTION_DEAD:
      number = connected() ? SQL_CD_FALSE : SQL_CD_TRUE;
      break;
    case SQL_ATTR_LOGIN_TIMEOUT:
    case SQL_ATTR_CONNECTION_TIMEOUT:
    case SQL_ATTR_METADATA_ID:
      number = 0;
      break;
    default:
      return diagnostics.add("HYC00", "Optional feature not implemented");
  }
  if (value != nullptr) *static_cast<SQLUINTEGER*>(value) = number;
  return SQL_SUCCESS;
}
