#include "standin/Connection.h"

#include <algorithm>

#include "standin/ConnectString.h"

namespace standin {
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

}  // namespace

SQLRETURN Connection::connectFile(const std::string& file) {
  if (database_.isOpen()) return diagnostics.add("08002", "Connection name in use");
  return database_.open(file, diagnostics) ? SQL_SUCCESS : SQL_ERROR;
}

SQLRETURN Connection::driverConnect(const std::string& connectString) {
  return connectFile(databaseFile(ConnectString(connectString)));
}

SQLRETURN Connection::connectDataSource(const std::string& dataSource) {
  return connectFile(dataSourceFile(dataSource));
}

SQLRETURN Connection::disconnect() {
  statements_.clear();
  database_.close();
  return SQL_SUCCESS;
}

Statement* Connection::allocateStatement() {
  if (!database_.isOpen()) {
    diagnostics.add("08003", "Connection not open");
    return nullptr;
  }
  statements_.push_back(std::make_unique<Statement>(database_, *this));
  return statements_.back().get();
}

void Connection::freeStatement(Statement* statement) {
  auto owned = std::find_if(statements_.begin(), statements_.end(),
                            [statement](const auto& s) { return s.get() == statement; });
  if (owned != statements_.end()) statements_.erase(owned);
}

SQLRETURN Connection::setAttribute(SQLINTEGER attribute, SQLULEN value) {
  switch (attribute) {
    case SQL_ATTR_AUTOCOMMIT:
      return database_.setAutocommit(value != SQL_AUTOCOMMIT_OFF, diagnostics);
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

SQLRETURN Connection::getAttribute(SQLINTEGER attribute, SQLPOINTER value) {
  SQLUINTEGER number = 0;
  switch (attribute) {
    case SQL_ATTR_AUTOCOMMIT:
      number = database_.autocommit() ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
      break;
    case SQL_ATTR_ACCESS_MODE:
      number = SQL_MODE_READ_WRITE;
      break;
    case SQL_ATTR_TXN_ISOLATION:
      number = SQL_TXN_SERIALIZABLE;
      break;
    case SQL_ATTR_CONNECTION_DEAD:
      number = database_.isOpen() ? SQL_CD_FALSE : SQL_CD_TRUE;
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

}  // namespace standin
