// The stand-in for the Microsoft Access ODBC driver: the library that unixODBC loads for
// "Microsoft Access Driver (*.mdb)". Each database file is served as a SQLite database through
// libsqlite3 directly. This file holds the exported ODBC entry points: each one clears the
// diagnostics of its handle, as ODBC asks, and hands the call to the handle's object
// (Environment, Connection, Statement). Calls the driver does not offer answer HYC00.
#include <cstring>
#include <mutex>
#include <string>

#include "standin/Catalog.h"
#include "standin/ConnectString.h"
#include "standin/Connection.h"
#include "standin/Statement.h"

namespace {

Environment* environmentOf(SQLHANDLE handle) { return static_cast<Environment*>(handle); }
Connection* connectionOf(SQLHANDLE handle) { return static_cast<Connection*>(handle); }
Statement* statementOf(SQLHANDLE handle) { return static_cast<Statement*>(handle); }

std::string textOf(const SQLCHAR* text, SQLINTEGER length) {
  if (text == nullptr) return {};
  auto* chars = reinterpret_cast<const char*>(text);
  return length == SQL_NTS || length < 0 ? std::string(chars)
                                         : std::string(chars, static_cast<size_t>(length));
}

SQLRETURN notImplemented(SQLSMALLINT handleType, SQLHANDLE handle) {
  if (handle == SQL_NULL_HANDLE) return SQL_ERROR;
  Diagnostics* diagnostics = nullptr;
  switch (handleType) {
    case SQL_HANDLE_ENV: diagnostics = &environmentOf(handle)->diagnostics; break;
    case SQL_HANDLE_DBC: diagnostics = &connectionOf(handle)->diagnostics; break;
    case SQL_HANDLE_STMT: diagnostics = &statementOf(handle)->diagnostics; break;
    default: return SQL_ERROR;
  }
  diagnostics->clear();
  return diagnostics->add("HYC00", "Optional feature not implemented");
}

Diagnostics* diagnosticsOf(SQLSMALLINT handleType, SQLHANDLE handle) {
  if (handle == SQL_NULL_HANDLE) return nullptr;
  switch (handleType) {
    case SQL_HANDLE_ENV: return &environmentOf(handle)->diagnostics;
    case SQL_HANDLE_DBC: return &connectionOf(handle)->diagnostics;
    case SQL_HANDLE_STMT: return &statementOf(handle)->diagnostics;
    default: return nullptr;
  }
}

// The lock of the connection a connection or statement handle belongs to (see
// Connection::mutex); none for an environment, whose records no other call changes.
std::unique_lock<std::mutex> lockFor(SQLSMALLINT handleType, SQLHANDLE handle) {
  if (handle == SQL_NULL_HANDLE) return {};
  if (handleType == SQL_HANDLE_DBC) return std::unique_lock(connectionOf(handle)->mutex());
  if (handleType == SQL_HANDLE_STMT) {
    return std::unique_lock(statementOf(handle)->connection().mutex());
  }
  return {};
}

// The functions this driver offers, for SQLGetFunctions.
const SQLUSMALLINT kFunctions[] = {
    SQL_API_SQLALLOCHANDLE, SQL_API_SQLFREEHANDLE, SQL_API_SQLALLOCENV, SQL_API_SQLALLOCCONNECT,
    SQL_API_SQLALLOCSTMT, SQL_API_SQLFREEENV, SQL_API_SQLFREECONNECT, SQL_API_SQLFREESTMT,
    SQL_API_SQLCONNECT, SQL_API_SQLDRIVERCONNECT, SQL_API_SQLBROWSECONNECT, SQL_API_SQLDISCONNECT,
    SQL_API_SQLEXECDIRECT, SQL_API_SQLPREPARE, SQL_API_SQLEXECUTE, SQL_API_SQLBINDPARAMETER,
    SQL_API_SQLFETCH, SQL_API_SQLGETDATA, SQL_API_SQLNUMRESULTCOLS, SQL_API_SQLCOLUMNS,
    SQL_API_SQLTABLES, SQL_API_SQLGETTYPEINFO, SQL_API_SQLSETCONNECTATTR,
    SQL_API_SQLGETCONNECTATTR, SQL_API_SQLSETCONNECTOPTION, SQL_API_SQLENDTRAN,
    SQL_API_SQLTRANSACT, SQL_API_SQLGETDIAGREC, SQL_API_SQLGETDIAGFIELD, SQL_API_SQLERROR,
    SQL_API_SQLGETINFO, SQL_API_SQLGETFUNCTIONS, SQL_API_SQLROWCOUNT, SQL_API_SQLDESCRIBECOL,
    SQL_API_SQLCOLATTRIBUTE, SQL_API_SQLNUMPARAMS, SQL_API_SQLMORERESULTS,
    SQL_API_SQLCLOSECURSOR, SQL_API_SQLGETSTMTATTR, SQL_API_SQLSETSTMTATTR,
    SQL_API_SQLGETENVATTR, SQL_API_SQLSETENVATTR, SQL_API_SQLCANCEL, SQL_API_SQLBINDCOL,
    SQL_API_SQLNATIVESQL,
};

}  // namespace

extern "C" {

// --- Handles ---------------------------------------------------------------------------------

SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT HandleType, SQLHANDLE InputHandle,
                                 SQLHANDLE* OutputHandle) {
  if (OutputHandle == nullptr) return SQL_ERROR;
  *OutputHandle = SQL_NULL_HANDLE;
  switch (HandleType) {
    case SQL_HANDLE_ENV:
      *OutputHandle = new Environment;
      return SQL_SUCCESS;
    case SQL_HANDLE_DBC:
      if (InputHandle == SQL_NULL_HANDLE) return SQL_INVALID_HANDLE;
      environmentOf(InputHandle)->diagnostics.clear();
      *OutputHandle = new Connection(environmentOf(InputHandle));
      return SQL_SUCCESS;
    case SQL_HANDLE_STMT: {
      if (InputHandle == SQL_NULL_HANDLE) return SQL_INVALID_HANDLE;
      Connection* connection = connectionOf(InputHandle);
      connection->diagnostics.clear();
      if (!connection->connected()) {
        return connection->diagnostics.add("08003", "Connection not open");
      }
      *OutputHandle = new Statement(connection);
      return SQL_SUCCESS;
    }
    default:
      return notImplemented(SQL_HANDLE_DBC, InputHandle);
  }
}

SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT HandleType, SQLHANDLE Handle) {
  if (Handle == SQL_NULL_HANDLE) return SQL_INVALID_HANDLE;
  switch (HandleType) {
    case SQL_HANDLE_ENV:
      delete environmentOf(Handle);
      return SQL_SUCCESS;
    case SQL_HANDLE_DBC: {
      Connection* connection = connectionOf(Handle);
      {
        std::lock_guard<std::mutex> lock(connection->mutex());
        connection->disconnect();
      }
      delete connection;
      return SQL_SUCCESS;
    }
    case SQL_HANDLE_STMT: {
      Statement* statement = statementOf(Handle);
      std::lock_guard<std::mutex> lock(statement->connection().mutex());
      delete statement;
      return SQL_SUCCESS;
    }
    default:
      return SQL_ERROR;
  }
}

SQLRETURN SQL_API SQLAllocEnv(SQLHENV* EnvironmentHandle) {
  return SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, EnvironmentHandle);
}
SQLRETURN SQL_API SQLAllocConnect(SQLHENV EnvironmentHandle, SQLHDBC* ConnectionHandle) {
  return SQLAllocHandle(SQL_HANDLE_DBC, EnvironmentHandle, ConnectionHandle);
}
SQLRETURN SQL_API SQLAllocStmt(SQLHDBC ConnectionHandle, SQLHSTMT* StatementHandle) {
  return SQLAllocHandle(SQL_HANDLE_STMT, ConnectionHandle, StatementHandle);
}
SQLRETURN SQL_API SQLFreeEnv(SQLHENV EnvironmentHandle) {
  return SQLFreeHandle(SQL_HANDLE_ENV, EnvironmentHandle);
}
SQLRETURN SQL_API SQLFreeConnect(SQLHDBC ConnectionHandle) {
  return SQLFreeHandle(SQL_HANDLE_DBC, ConnectionHandle);
}

SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT StatementHandle, SQLUSMALLINT Option) {
  if (StatementHandle == SQL_NULL_HANDLE) return SQL_INVALID_HANDLE;
  Statement* statement = statementOf(StatementHandle);
  std::lock_guard<std::mutex> lock(statement->connection().mutex());
  statement->diagnostics.clear();
  switch (Option) {
    case SQL_CLOSE:
      return statement->close();
    case SQL_DROP:
      delete statement;
      return SQL_SUCCESS;
    case SQL_UNBIND:
      statement->unbindColumns();
      return SQL_SUCCESS;
    case SQL_RESET_PARAMS:
      statement->resetParameters();
      return SQL_SUCCESS;
    default:
      return statement->diagnostics.add("HY092", "Invalid attribute/option identifier");
  }
}

// --- Environment -----------------------------------------------------------------------------

SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV EnvironmentHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                SQLINTEGER) {
  if (EnvironmentHandle == SQL_NULL_HANDLE) return SQL_INVALID_HANDLE;
  Environment* environment = environmentOf(EnvironmentHandle);
  environment->diagnostics.clear();
  switch (Attribute) {
    case SQL_ATTR_ODBC_VERSION:
      environment->odbcVersion = static_cast<SQLINTEGER>(reinterpret_cast<SQLLEN>(Value));
      return SQL_SUCCESS;
    case SQL_ATTR_OUTPUT_NTS:
    case SQL_ATTR_CONNECTION_POOLING:
    case SQL_ATTR_CP_MATCH:
      return SQL_SUCCESS;
    default:
      return environment->diagnostics.add("HYC00", "Optional feature not implemented");
  }
}

SQLRETURN SQL_API SQLGetEnvAttr(SQLHENV EnvironmentHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                SQLINTEGER, SQLINTEGER*) {
  if (EnvironmentHandle == SQL_NULL_HANDLE) return SQL_INVALID_HANDLE;
  Environment* environment = environmentOf(EnvironmentHandle);
  environment->diagnostics.clear();
  SQLINTEGER number = 0;
  switch (Attribute) {
    case SQL_ATTR_ODBC_VERSION: number = environment->odbcVersion; break;
    case SQL_ATTR_OUTPUT_NTS: number = SQL_TRUE; break;
    case SQL_ATTR_CONNECTION_POOLING: number = SQL_CP_OFF; break;
    case SQL_ATTR_CP_MATCH: number = SQL_CP_STRICT_MATCH; break;
    default: return environment->diagnostics.add("HYC00", "Optional feature not implemented");
  }
  if (Value != nullptr) *static_cast<SQLINTEGER*>(Value) = number;
  return SQL_SUCCESS;
}

// --- Connections -----------------------------------------------------------------------------

SQLRETURN SQL_API SQLDriverConnect(SQLHDBC hdbc, SQLHWND, SQLCHAR* szConnStrIn,
                                   SQLSMALLINT cbConnStrIn, SQLCHAR* szConnStrOut,
                                   SQLSMALLINT cbConnStrOutMax, SQLSMALLINT* pcbConnStrOut,
                                   SQLUSMALLINT) {
  if (hdbc == SQL_NULL_HANDLE) return SQL_INVALID_HANDLE;
  Connection* connection = connectionOf(hdbc);
  std::lock_guard<std::mutex> lock(connection->mutex());
  connection->diagnostics.clear();
  // Nothing is ever prompted for: the file is either in the string (or its DSN) or missing.
  std::string input = textOf(szConnStrIn, cbConnStrIn);
  SQLRETURN result = connection->driverConnect(input);
  if (!SQL_SUCCEEDED(result)) return result;
  // Nothing was added to the string, so the completed string is the one given.
  if (copyOut(input, szConnStrOut, cbConnStrOutMax, pcbConnStrOut) == SQL_SUCCESS_WITH_INFO) {
    return connection->diagnostics.add("01004", "String data, right truncated",
                                       SQL_SUCCESS_WITH_INFO);
  }
  return result;
}

SQLRETURN SQL_API SQLConnect(SQLHDBC ConnectionHandle, SQLCHAR* ServerName,
                             SQLSMALLINT NameLength1, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                             SQLSMALLINT) {
  if (ConnectionHandle == SQL_NULL_HANDLE) return SQL_INVALID_HANDLE;
  Connection* connection = connectionOf(ConnectionHandle);
  std::lock_guard<std::mutex> lock(connection->mutex());
  connection->diagnostics.clear();
  // SQLite has no login: the user name and password are accepted and not used.
  return connection->connectDataSource(textOf(ServerName, NameLength1));
}

SQLRETURN SQL_API SQLBrowseConnect(SQLHDBC hdbc, SQLCHAR* szConnStrIn, SQLSMALLINT cbConnStrIn,
                                   SQLCHAR* szConnStrOut, SQLSMALLINT cbConnStrOutMax,
                                   SQLSMALLINT* pcbConnStrOut) {
  if (hdbc == SQL_NULL_HANDLE) return SQL_INVALID_HANDLE;
  Connection* connection = connectionOf(hdbc);
  std::lock_guard<std::mutex> lock(connection->mutex());
  connection->diagnostics.clear();
  std::string input = textOf(szConnStrIn, cbConnStrIn);
  ConnectString attributes(input);
  if (!attributes.find("DBQ") && !attributes.find("DSN")) {
    // The one attribute still needed.
    copyOut("DBQ:Database file=?;", szConnStrOut, cbConnStrOutMax, pcbConnStrOut);
    return SQL_NEED_DATA;
  }
  SQLRETURN result = connection->driverConnect(input);
  if (SQL_SUCCEEDED(result)) copyOut(input, szConnStrOut, cbConnStrOutMax, pcbConnStrOut);
  return result;
}

SQLRETURN SQL_API SQLDisconnect(SQLHDBC ConnectionHandle) {
  if (ConnectionHandle == SQL_NULL_HANDLE) return SQL_INVALID_HANDLE;
  std::lock_guard<std::mutex> lock(connectionOf(ConnectionHandle)->mutex());
  connectionOf(ConnectionHandle)->diagnostics.clear();
  return connectionOf(ConnectionHandle)->disconnect();
}

SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC ConnectionHandle, SQLINTEGER Attribute,
                                    SQLPOINTER Value, SQLINTEGER) {
  if (ConnectionHandle == SQL_NULL_HANDLE) return SQL_INVALID_HANDLE;
  std::lock_guard<std::mutex> lock(connectionOf(ConnectionHandle)->mutex());
  connectionOf(ConnectionHandle)->diagnostics.clear();
  return connectionOf(ConnectionHandle)->setAttribute(Attribute, reinterpret_cast<SQLULEN>(Value));
}

SQLRETURN SQL_API SQLSetConnectOption(SQLHDBC ConnectionHandle, SQLUSMALLINT Option,
                                      SQLULEN Value) {
  if (ConnectionHandle == SQL_NULL_HANDLE) return SQL_INVALID_HANDLE;
  std::lock_guard<std::mutex> lock(connectionOf(ConnectionHandle)->mutex());
  connectionOf(ConnectionHandle)->diagnostics.clear();
  return connectionOf(ConnectionHandle)->setAttribute(Option, Value);
}

SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC ConnectionHandle, SQLINTEGER Attribute,
                                    SQLPOINTER Value, SQLINTEGER BufferLength,
                                    SQLINTEGER* StringLength) {
  if (ConnectionHandle == SQL_NULL_HANDLE) return SQL_INVALID_HANDLE;
  std::lock_guard<std::mutex> lock(connectionOf(ConnectionHandle)->mutex());
  connectionOf(ConnectionHandle)->diagnostics.clear();
  return connectionOf(ConnectionHandle)->getAttribute(Attribute, Value, BufferLength,
                                                      StringLength);
}

SQLRETURN SQL_API SQLEndTran(SQLSMALLINT HandleType, SQLHANDLE Handle,
                             SQLSMALLINT CompletionType) {
  if (Handle == SQL_NULL_HANDLE) return SQL_INVALID_HANDLE;
  // On an environment the driver manager ends each connection's transaction itself.
  if (HandleType != SQL_HANDLE_DBC) return notImplemented(HandleType, Handle);
  std::lock_guard<std::mutex> lock(connectionOf(Handle)->mutex());
  connectionOf(Handle)->diagnostics.clear();
  return connectionOf(Handle)->endTransaction(CompletionType);
}

SQLRETURN SQL_API SQLTransact(SQLHENV EnvironmentHandle, SQLHDBC ConnectionHandle,
                              SQLUSMALLINT CompletionType) {
  if (ConnectionHandle != SQL_NULL_HANDLE) {
    return SQLEndTran(SQL_HANDLE_DBC, ConnectionHandle, static_cast<SQLSMALLINT>(CompletionType));
  }
  return notImplemented(SQL_HANDLE_ENV, EnvironmentHandle);
}

SQLRETURN SQL_API SQLGetInfo(SQLHDBC ConnectionHandle, SQLUSMALLINT InfoType,
                             SQLPOINTER InfoValue, SQLSMALLINT BufferLength,
                             SQLSMALLINT* StringLength) {
  if (ConnectionHandle == SQL_NULL_HANDLE) return SQL_INVALID_HANDLE;
  std::lock_guard<std::mutex> lock(connectionOf(ConnectionHandle)->mutex());
  connectionOf(ConnectionHandle)->diagnostics.clear();
  return connectionOf(ConnectionHandle)->getInfo(InfoType, InfoValue, BufferLength, StringLength);
}

SQLRETURN SQL_API SQLGetFunctions(SQLHDBC ConnectionHandle, SQLUSMALLINT FunctionId,
                                  SQLUSMALLINT* Supported) {
  if (ConnectionHandle == SQL_NULL_HANDLE) return SQL_INVALID_HANDLE;
  connectionOf(ConnectionHandle)->diagnostics.clear();
  if (Supported == nullptr) return SQL_ERROR;
  if (FunctionId == SQL_API_ODBC3_ALL_FUNCTIONS) {
    std::memset(Supported, 0, sizeof(SQLUSMALLINT) * SQL_API_ODBC3_ALL_FUNCTIONS_SIZE);
    for (SQLUSMALLINT id : kFunctions) Supported[id >> 4] |= static_cast<SQLUSMALLINT>(1 << (id & 15));
    return SQL_SUCCESS;
  }
  if (FunctionId == SQL_API_ALL_FUNCTIONS) {
    std::memset(Supported, 0, sizeof(SQLUSMALLINT) * 100);
    for (SQLUSMALLINT id : kFunctions) {
      if (id < 100) Supported[id] = SQL_TRUE;
    }
    return SQL_SUCCESS;
  }
  *Supported = SQL_FALSE;
  for (SQLUSMALLINT id : kFunctions) {
    if (id == FunctionId) *Supported = SQL_TRUE;
  }
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLNativeSql(SQLHDBC ConnectionHandle, SQLCHAR* InStatementText,
                               SQLINTEGER TextLength1, SQLCHAR* OutStatementText,
                               SQLINTEGER BufferLength, SQLINTEGER* TextLength2Ptr) {
  if (ConnectionHandle == SQL_NULL_HANDLE) return SQL_INVALID_HANDLE;
  Connection* connection = connectionOf(ConnectionHandle);
  std::lock_guard<std::mutex> lock(connection->mutex());
  connection->diagnostics.clear();
  // SQLite takes the text as it is: no escapes are rewritten.
  SQLLEN length = 0;
  SQLRETURN result = copyOutLong(textOf(InStatementText, TextLength1), OutStatementText,
                                 BufferLength, &length);
  if (TextLength2Ptr != nullptr) *TextLength2Ptr = static_cast<SQLINTEGER>(length);
  if (result == SQL_SUCCESS_WITH_INFO && OutStatementText != nullptr) {
    return connection->diagnostics.add("01004", "String data, right truncated",
                                       SQL_SUCCESS_WITH_INFO);
  }
  return SQL_SUCCESS;
}

// --- Diagnostics -----------------------------------------------------------------------------

SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT HandleType, SQLHANDLE Handle, SQLSMALLINT RecNumber,
                                SQLCHAR* Sqlstate, SQLINTEGER* NativeError, SQLCHAR* MessageText,
                                SQLSMALLINT BufferLength, SQLSMALLINT* TextLength) {
  Diagnostics* diagnostics = diagnosticsOf(HandleType, Handle);
  if (diagnostics == nullptr) return SQL_INVALID_HANDLE;
  auto lock = lockFor(HandleType, Handle);
  return diagnostics->record(RecNumber, Sqlstate, NativeError, MessageText, BufferLength,
                             TextLength);
}

SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT HandleType, SQLHANDLE Handle, SQLSMALLINT RecNumber,
                                  SQLSMALLINT DiagIdentifier, SQLPOINTER DiagInfo,
                                  SQLSMALLINT BufferLength, SQLSMALLINT* StringLength) {
  Diagnostics* diagnostics = diagnosticsOf(HandleType, Handle);
  if (diagnostics == nullptr) return SQL_INVALID_HANDLE;
  auto lock = lockFor(HandleType, Handle);
  return diagnostics->field(RecNumber, DiagIdentifier, DiagInfo, BufferLength, StringLength);
}

SQLRETURN SQL_API SQLError(SQLHENV EnvironmentHandle, SQLHDBC ConnectionHandle,
                           SQLHSTMT StatementHandle, SQLCHAR* Sqlstate, SQLINTEGER* NativeError,
                           SQLCHAR* MessageText, SQLSMALLINT BufferLength,
                           SQLSMALLINT* TextLength) {
  // The most specific handle given is the one asked about.
  Diagnostics* diagnostics = StatementHandle != SQL_NULL_HSTMT
                                 ? diagnosticsOf(SQL_HANDLE_STMT, StatementHandle)
                             : ConnectionHandle != SQL_NULL_HDBC
                                 ? diagnosticsOf(SQL_HANDLE_DBC, ConnectionHandle)
                                 : diagnosticsOf(SQL_HANDLE_ENV, EnvironmentHandle);
  if (diagnostics == nullptr) return SQL_INVALID_HANDLE;
  auto lock = StatementHandle != SQL_NULL_HSTMT ? lockFor(SQL_HANDLE_STMT, StatementHandle)
                                                : lockFor(SQL_HANDLE_DBC, ConnectionHandle);
  return diagnostics->takeFirst(Sqlstate, NativeError, MessageText, BufferLength, TextLength);
}

}  // extern "C"
