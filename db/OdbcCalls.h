// Small helpers shared by the database layer's sources around every ODBC call. Internal to
// db/: nothing outside it includes this.
#pragma once

#include <sql.h>

#include <string>

namespace rowhaul {

// A driver call succeeded: SQL_SUCCESS or SQL_SUCCESS_WITH_INFO.
inline bool succeeded(SQLRETURN returnCode) {
  return returnCode == SQL_SUCCESS || returnCode == SQL_SUCCESS_WITH_INFO;
}

// The driver manager takes input texts through non-const pointers but never writes them.
inline SQLCHAR* sqlText(const char* text) {
  return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text));
}
inline SQLCHAR* sqlText(const std::string& text) { return sqlText(text.c_str()); }

}  // namespace rowhaul
