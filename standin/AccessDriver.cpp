// The stand-in for the Microsoft Access ODBC driver: the library that unixODBC loads for
// "Microsoft Access Driver (*.mdb)". It serves each database file as a SQLite database through
// the SQLite ODBC driver. Every entry point of that driver is exported here; all but the
// connect and diagnostic calls pass straight on to it (see EntryPoints.def). The connect calls
// take the Access keys (DBQ for the file, UID and PWD, which SQLite has no use for), check the
// file and open it through the SQLite driver, which is never allowed to create it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "standin/ConnectString.h"
#include "standin/Diagnostics.h"
#include "standin/OdbcHeaders.h"
#include "standin/SqliteDriver.h"

namespace {

const char kMessagePrefix[] = "[rowhaul][Access stand-in] ";

SQLRETURN fail(SQLHDBC connection, const std::string& sqlState, const std::string& message) {
  postDiagnostic(connection, {sqlState, std::string(kMessagePrefix) + message, SQL_ERROR});
  return SQL_ERROR;
}

std::string textOf(const SQLCHAR* text, SQLINTEGER length) {
  if (text == nullptr) return {};
  auto* chars = reinterpret_cast<const char*>(text);
  return length == SQL_NTS || length < 0 ? std::string(chars)
                                         : std::string(chars, static_cast<size_t>(length));
}

// The DBQ of a data source in odbc.ini, for SQLConnect and for connect strings naming a DSN.
std::string dataSourceFile(const std::string& dataSource) {
  char file[4096] = "";
  SQLGetPrivateProfileString(dataSource.c_str(), "DBQ", "", file, sizeof file, "odbc.ini");
  return file;
}

// Opens the file for reading as the Access driver would before it accepts it, so that a
// missing, unreadable or non-regular file fails the connect with a message that names it.
bool checkReadable(SQLHDBC connection, const std::string& file) {
  int descriptor = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
      fail(connection, "HY000", "Could not find file '" + file + "'.");
    } else {
      fail(connection, "HY000",
           "Could not open file '" + file + "': " + std::strerror(error) + ".");
    }
    return false;
  }
  struct stat status {};
  bool regular = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
  close(descriptor);
  if (!regular) fail(connection, "HY000", "'" + file + "' is not a database file.");
  return regular;
}

// SQLite opens any file lazily; reading its schema once shows whether it is a database.
bool checkDatabase(const SqliteDriver& driver, SQLHDBC connection, const std::string& file) {
  SQLHSTMT statement = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(driver.SQLAllocHandle(SQL_HANDLE_STMT, connection, &statement))) {
    return true;  // nothing learned; the first real statement will tell
  }
  char query[] = "select count(*) from sqlite_master";
  SQLRETURN result = driver.SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(query), SQL_NTS);
  std::string reason;
  if (!SQL_SUCCEEDED(result)) {
    SQLCHAR state[6] = "";
    SQLINTEGER native = 0;
    SQLCHAR text[SQL_MAX_MESSAGE_LENGTH] = "";
    SQLSMALLINT length = 0;
    driver.SQLGetDiagRec(SQL_HANDLE_STMT, statement, 1, state, &native, text, sizeof text,
                         &length);
    reason = reinterpret_cast<char*>(text);
  }
  driver.SQLFreeHandle(SQL_HANDLE_STMT, statement);
  if (SQL_SUCCEEDED(result)) return true;
  driver.SQLDisconnect(connection);
  fail(connection, "HY000", "Unrecognized database format '" + file + "' (" + reason + ").");
  return false;
}

// The one way in for every connect call: file checks, then the SQLite driver.
SQLRETURN connectFile(SQLHDBC connection, const std::string& file) {
  const SqliteDriver* driver = sqliteDriver();
  if (driver == nullptr) {
    return fail(connection, "HY000", "The SQLite ODBC driver could not be loaded.");
  }
  if (file.empty()) {
    return fail(connection, "HY000", "No database file given (DBQ).");
  }
  std::string sqliteString;
  std::string problem;
  if (!sqliteConnectString(file, &sqliteString, &problem)) {
    return fail(connection, "HY000", problem);
  }
  if (!checkReadable(connection, file)) return SQL_ERROR;
  SQLRETURN result = driver->SQLDriverConnect(
      connection, nullptr, reinterpret_cast<SQLCHAR*>(sqliteString.data()), SQL_NTS, nullptr, 0,
      nullptr, SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(result)) return result;
  return checkDatabase(*driver, connection, file) ? result : SQL_ERROR;
}

// DBQ from the connect string, else from the data source it names.
std::string databaseFile(const ConnectString& attributes) {
  if (auto file = attributes.find("DBQ")) return *file;
  if (auto dataSource = attributes.find("DSN")) return dataSourceFile(*dataSource);
  return {};
}

}  // namespace

#define ROWHAUL_FORWARD(result, name, parameters, arguments, handle)                    \
  extern "C" result SQL_API name parameters {                                           \
    forgetDiagnostic(handle);                                                           \
    const SqliteDriver* driver = sqliteDriver();                                        \
    return driver == nullptr ? static_cast<result>(SQL_ERROR) : driver->name arguments; \
  }
#define ROWHAUL_OWN(name)
#include "standin/EntryPoints.def"
#undef ROWHAUL_FORWARD
#undef ROWHAUL_OWN

extern "C" SQLRETURN SQL_API SQLDriverConnect(SQLHDBC hdbc, SQLHWND, SQLCHAR* szConnStrIn,
                                              SQLSMALLINT cbConnStrIn, SQLCHAR* szConnStrOut,
                                              SQLSMALLINT cbConnStrOutMax,
                                              SQLSMALLINT* pcbConnStrOut, SQLUSMALLINT) {
  forgetDiagnostic(hdbc);
  // Nothing is ever prompted for: the file is either in the string (or its DSN) or missing.
  std::string input = textOf(szConnStrIn, cbConnStrIn);
  SQLRETURN result = connectFile(hdbc, databaseFile(ConnectString(input)));
  if (!SQL_SUCCEEDED(result)) return result;
  // Nothing was added to the string, so the completed string is the one given.
  if (copyOut(input, szConnStrOut, cbConnStrOutMax, pcbConnStrOut) == SQL_SUCCESS_WITH_INFO) {
    postDiagnostic(hdbc, {"01004", std::string(kMessagePrefix) + "String data, right truncated",
                          SQL_SUCCESS_WITH_INFO});
    return SQL_SUCCESS_WITH_INFO;
  }
  return result;
}

extern "C" SQLRETURN SQL_API SQLConnect(SQLHDBC ConnectionHandle, SQLCHAR* ServerName,
                                        SQLSMALLINT NameLength1, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                        SQLSMALLINT) {
  forgetDiagnostic(ConnectionHandle);
  // SQLite has no login: the user name and password are accepted and not used.
  return connectFile(ConnectionHandle, dataSourceFile(textOf(ServerName, NameLength1)));
}

extern "C" SQLRETURN SQL_API SQLBrowseConnect(SQLHDBC hdbc, SQLCHAR* szConnStrIn,
                                              SQLSMALLINT cbConnStrIn, SQLCHAR* szConnStrOut,
                                              SQLSMALLINT cbConnStrOutMax,
                                              SQLSMALLINT* pcbConnStrOut) {
  forgetDiagnostic(hdbc);
  std::string input = textOf(szConnStrIn, cbConnStrIn);
  std::string file = databaseFile(ConnectString(input));
  if (file.empty()) {
    // The one attribute still needed.
    copyOut("DBQ:Database file=?;", szConnStrOut, cbConnStrOutMax, pcbConnStrOut);
    return SQL_NEED_DATA;
  }
  SQLRETURN result = connectFile(hdbc, file);
  if (SQL_SUCCEEDED(result)) copyOut(input, szConnStrOut, cbConnStrOutMax, pcbConnStrOut);
  return result;
}

extern "C" SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT HandleType, SQLHANDLE Handle,
                                           SQLSMALLINT RecNumber, SQLCHAR* Sqlstate,
                                           SQLINTEGER* NativeError, SQLCHAR* MessageText,
                                           SQLSMALLINT BufferLength, SQLSMALLINT* TextLength) {
  Diagnostic diagnostic;
  if (findDiagnostic(Handle, &diagnostic)) {
    return diagnosticRecord(diagnostic, RecNumber, Sqlstate, NativeError, MessageText,
                            BufferLength, TextLength);
  }
  const SqliteDriver* driver = sqliteDriver();
  return driver == nullptr ? SQL_NO_DATA
                           : driver->SQLGetDiagRec(HandleType, Handle, RecNumber, Sqlstate,
                                                   NativeError, MessageText, BufferLength,
                                                   TextLength);
}

extern "C" SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT HandleType, SQLHANDLE Handle,
                                             SQLSMALLINT RecNumber, SQLSMALLINT DiagIdentifier,
                                             SQLPOINTER DiagInfo, SQLSMALLINT BufferLength,
                                             SQLSMALLINT* StringLength) {
  Diagnostic diagnostic;
  if (findDiagnostic(Handle, &diagnostic)) {
    return diagnosticField(diagnostic, RecNumber, DiagIdentifier, DiagInfo, BufferLength,
                           StringLength);
  }
  const SqliteDriver* driver = sqliteDriver();
  return driver == nullptr ? SQL_NO_DATA
                           : driver->SQLGetDiagField(HandleType, Handle, RecNumber,
                                                     DiagIdentifier, DiagInfo, BufferLength,
                                                     StringLength);
}

extern "C" SQLRETURN SQL_API SQLError(SQLHENV EnvironmentHandle, SQLHDBC ConnectionHandle,
                                      SQLHSTMT StatementHandle, SQLCHAR* Sqlstate,
                                      SQLINTEGER* NativeError, SQLCHAR* MessageText,
                                      SQLSMALLINT BufferLength, SQLSMALLINT* TextLength) {
  Diagnostic diagnostic;
  if (StatementHandle == SQL_NULL_HSTMT && takeDiagnostic(ConnectionHandle, &diagnostic)) {
    return diagnosticRecord(diagnostic, 1, Sqlstate, NativeError, MessageText, BufferLength,
                            TextLength);
  }
  const SqliteDriver* driver = sqliteDriver();
  return driver == nullptr ? SQL_NO_DATA
                           : driver->SQLError(EnvironmentHandle, ConnectionHandle,
                                              StatementHandle, Sqlstate, NativeError,
                                              MessageText, BufferLength, TextLength);
}
