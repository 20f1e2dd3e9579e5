// What every exported entry point does before the work: find the driver's object behind an
// ODBC handle, hold its connection's lock for the whole call (see Connection::mutex) and
// clear the handle's diagnostics, as ODBC asks; and read the texts ODBC passes with a length
// or SQL_NTS. Used by EntryPoints.cpp and StatementCalls.cpp.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "standin/Connection.h"

namespace standin {

inline std::string textOf(const SQLCHAR* text, SQLINTEGER length) {
  if (text == nullptr) return {};
  auto* chars = reinterpret_cast<const char*>(text);
  return length == SQL_NTS || length < 0 ? std::string(chars)
                                         : std::string(chars, static_cast<size_t>(length));
}

// An argument that may be left out (a null pointer), such as a catalog call's pattern.
inline std::optional<std::string> optionalTextOf(const SQLCHAR* text, SQLINTEGER length) {
  if (text == nullptr) return std::nullopt;
  return textOf(text, length);
}

inline Environment* environmentOf(SQLHANDLE handle) { return static_cast<Environment*>(handle); }
inline Connection* connectionOf(SQLHANDLE handle) { return static_cast<Connection*>(handle); }
inline Statement* statementOf(SQLHANDLE handle) { return static_cast<Statement*>(handle); }

// Runs call(environment) with the environment's diagnostics cleared; an environment has no
// lock, since no other call changes its records.
template <typename Call>
SQLRETURN onEnvironment(SQLHENV handle, Call&& call) {
  if (handle == SQL_NULL_HANDLE) return SQL_INVALID_HANDLE;
  Environment& environment = *environmentOf(handle);
  environment.diagnostics.clear();
  return call(environment);
}

inline std::mutex& lockOf(Connection& connection) { return connection.mutex(); }
inline std::mutex& lockOf(Statement& statement) { return statement.owner().mutex(); }

// Runs call(object) for the Connection or Statement behind a handle, under the connection's
// lock and with the handle's diagnostics cleared.
template <typename Object, typename Call>
SQLRETURN callOn(SQLHANDLE handle, Call&& call) {
  if (handle == SQL_NULL_HANDLE) return SQL_INVALID_HANDLE;
  Object& object = *static_cast<Object*>(handle);
  std::lock_guard<std::mutex> lock(lockOf(object));
  object.diagnostics.clear();
  return call(object);
}

}  // namespace standin
