// An ODBC client of the stand-in driver for the tests: one environment and one connection
// through unixODBC, with helpers that run statements and read their rows and diagnostics.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"

inline const std::string kDriver = "DRIVER=Microsoft Access Driver (*.mdb);";

// How the application made its environment: as an ODBC 3 application does, or with
// SQLAllocEnv and no version, as an ODBC 2 application (rowhaul among them) does.
enum class Application { kOdbc3, kOdbc2 };

// One environment and one connection handle, freed in reverse order.
class OdbcConnection {
 public:
  explicit OdbcConnection(Application application = Application::kOdbc3) {
    if (application == Application::kOdbc2) {
      SQLAllocEnv(&environment_);
    } else {
      SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment_);
      SQLSetEnvAttr(environment_, SQL_ATTR_ODBC_VERSION,
                    reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    }
    SQLAllocHandle(SQL_HANDLE_DBC, environment_, &connection_);
  }
  OdbcConnection(const OdbcConnection&) = delete;
  OdbcConnection& operator=(const OdbcConnection&) = delete;
  ~OdbcConnection() {
    if (connected_) SQLDisconnect(connection_);
    SQLFreeHandle(SQL_HANDLE_DBC, connection_);
    SQLFreeHandle(SQL_HANDLE_ENV, environment_);
  }

  bool driverConnect(const std::string& text) {
    std::string copy = text;
    SQLRETURN result = SQLDriverConnect(connection_, nullptr, reinterpret_cast<SQLCHAR*>(copy.data()),
                                        SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    return connected_ = SQL_SUCCEEDED(result);
  }
  bool connect(const std::string& dataSource, const std::string& user, const std::string& password) {
    std::string d = dataSource, u = user, p = password;
    SQLRETURN result = SQLConnect(connection_, reinterpret_cast<SQLCHAR*>(d.data()), SQL_NTS,
                                  reinterpret_cast<SQLCHAR*>(u.data()), SQL_NTS,
                                  reinterpret_cast<SQLCHAR*>(p.data()), SQL_NTS);
    return connected_ = SQL_SUCCEEDED(result);
  }

  SQLRETURN setAutocommit(bool on) {
    return SQLSetConnectAttr(connection_, SQL_ATTR_AUTOCOMMIT,
                             reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON
                                                             : SQL_AUTOCOMMIT_OFF),
                             0);
  }
  SQLRETURN disconnect() {
    connected_ = false;
    return SQLDisconnect(connection_);
  }

  // "SQLSTATE message" of the connection's first diagnostic.
  std::string diagnostic() {
    SQLCHAR state[6] = "";
    SQLINTEGER native = 0;
    SQLCHAR text[1024] = "";
    SQLSMALLINT length = 0;
    SQLGetDiagRec(SQL_HANDLE_DBC, connection_, 1, state, &native, text, sizeof text, &length);
    return std::string(reinterpret_cast<char*>(state)) + " " + reinterpret_cast<char*>(text);
  }

  SQLHDBC handle() const { return connection_; }

  // The rows of a query, columns joined by "|", NULL shown as "NULL".
  std::vector<std::string> rows(const std::string& query) {
    std::vector<std::string> rows;
    SQLHSTMT statement = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, connection_, &statement);
    std::string copy = query;
    EXPECT_TRUE(SQL_SUCCEEDED(
        SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(copy.data()), SQL_NTS)));
    SQLSMALLINT columns = 0;
    SQLNumResultCols(statement, &columns);
    while (SQL_SUCCEEDED(SQLFetch(statement))) {
      std::string row;
      for (SQLUSMALLINT c = 1; c <= columns; ++c) {
        char value[256] = "";
        SQLLEN indicator = 0;
        SQLGetData(statement, c, SQL_C_CHAR, value, sizeof value, &indicator);
        row += (c > 1 ? "|" : "") + (indicator == SQL_NULL_DATA ? std::string("NULL") : value);
      }
      rows.push_back(row);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    return rows;
  }

 private:
  SQLHENV environment_ = SQL_NULL_HENV;
  SQLHDBC connection_ = SQL_NULL_HDBC;
  bool connected_ = false;
};

// "SQLSTATE message" of a handle's first diagnostic, "" when it has none.
inline std::string diagnosticOf(SQLSMALLINT handleType, SQLHANDLE handle) {
  SQLCHAR state[6] = "";
  SQLINTEGER native = 0;
  SQLCHAR text[1024] = "";
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(SQLGetDiagRec(handleType, handle, 1, state, &native, text, sizeof text,
                                   &length))) {
    return "";
  }
  return std::string(reinterpret_cast<char*>(state)) + " " + reinterpret_cast<char*>(text);
}

// "SQLSTATE message" of every diagnostic of a handle.
inline std::vector<std::string> diagnosticsOf(SQLSMALLINT handleType, SQLHANDLE handle) {
  std::vector<std::string> records;
  for (SQLSMALLINT record = 1;; ++record) {
    SQLCHAR state[6] = "";
    SQLINTEGER native = 0;
    SQLCHAR text[1024] = "";
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRec(handleType, handle, record, state, &native, text,
                                     sizeof text, &length))) {
      return records;
    }
    records.push_back(std::string(reinterpret_cast<char*>(state)) + " " +
                      reinterpret_cast<char*>(text));
  }
}

// A statement handle on a connection, freed at the end of its scope.
class OdbcStatement {
 public:
  explicit OdbcStatement(SQLHDBC connection) {
    SQLAllocHandle(SQL_HANDLE_STMT, connection, &statement_);
  }
  OdbcStatement(const OdbcStatement&) = delete;
  OdbcStatement& operator=(const OdbcStatement&) = delete;
  ~OdbcStatement() { SQLFreeHandle(SQL_HANDLE_STMT, statement_); }

  SQLHSTMT handle() const { return statement_; }
  SQLRETURN execDirect(const std::string& sql) {
    std::string copy = sql;
    return SQLExecDirect(statement_, reinterpret_cast<SQLCHAR*>(copy.data()), SQL_NTS);
  }
  SQLRETURN prepare(const std::string& sql) {
    std::string copy = sql;
    return SQLPrepare(statement_, reinterpret_cast<SQLCHAR*>(copy.data()), SQL_NTS);
  }
  std::string diagnostic() { return diagnosticOf(SQL_HANDLE_STMT, statement_); }

 private:
  SQLHSTMT statement_ = SQL_NULL_HSTMT;
};

// A SQLite file made from a schema and a stand-in connection to it.
struct OpenDatabase {
  TempDir dir;
  OdbcConnection connection;
  explicit OpenDatabase(const std::string& schema) {
    runSql(dir.file("shop.db"), schema);
    EXPECT_TRUE(connection.driverConnect(kDriver + "DBQ=" + dir.file("shop.db") + ";"))
        << connection.diagnostic();
  }
};

// A column's value read with SQLGetData as cType (SQL_C_CHAR or SQL_C_BINARY) in pieces of
// pieceSize bytes; nullopt for NULL.
inline std::optional<std::string> readPieces(SQLHSTMT statement, SQLUSMALLINT column,
                                             SQLSMALLINT cType, size_t pieceSize) {
  const size_t terminator = cType == SQL_C_CHAR ? 1 : 0;
  std::string value;
  std::vector<char> buffer(pieceSize);
  for (;;) {
    SQLLEN indicator = 0;
    SQLRETURN result = SQLGetData(statement, column, cType, buffer.data(),
                                  static_cast<SQLLEN>(buffer.size()), &indicator);
    if (result == SQL_NO_DATA) return value;
    EXPECT_TRUE(SQL_SUCCEEDED(result)) << diagnosticOf(SQL_HANDLE_STMT, statement);
    if (!SQL_SUCCEEDED(result)) return value;
    if (indicator == SQL_NULL_DATA) return std::nullopt;
    value.append(buffer.data(), result == SQL_SUCCESS ? static_cast<size_t>(indicator)
                                                      : pieceSize - terminator);
    if (result == SQL_SUCCESS) return value;
  }
}

inline std::optional<std::string> readText(SQLHSTMT statement, SQLUSMALLINT column,
                                           size_t pieceSize) {
  return readPieces(statement, column, SQL_C_CHAR, pieceSize);
}

// Binds the texts (nullopt for NULL) as SQL_C_CHAR parameters and executes.
inline SQLRETURN executeWith(OdbcStatement& statement,
                             const std::vector<std::optional<std::string>>& values,
                             std::vector<std::string>& buffers, std::vector<SQLLEN>& lengths) {
  buffers.assign(values.size(), "");
  lengths.assign(values.size(), 0);
  for (size_t i = 0; i < values.size(); ++i) {
    buffers[i] = values[i].value_or("");
    lengths[i] = values[i] ? static_cast<SQLLEN>(buffers[i].size()) : SQL_NULL_DATA;
    SQLBindParameter(statement.handle(), static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT,
                     SQL_C_CHAR, SQL_VARCHAR, buffers[i].size() + 1, 0, buffers[i].data(),
                     static_cast<SQLLEN>(buffers[i].size() + 1), &lengths[i]);
  }
  return SQLExecute(statement.handle());
}
