// The diagnostic records of one ODBC handle (environment, connection or statement): what the
// last call on it reported, handed out by SQLGetDiagRec, SQLGetDiagField and SQLError. Every
// entry point clears its handle's records first, as ODBC requires (see Calls.h).
#pragma once

#include <string>
#include <vector>

#include "standin/OdbcHeaders.h"

namespace standin {

// Every message the driver gives starts with this, so that a user can tell its messages from
// the driver manager's and the application's.
inline constexpr char kMessagePrefix[] = "[rowhaul][Access stand-in] ";

struct Diagnostic {
  std::string sqlState;  // five characters
  std::string message;   // with kMessagePrefix
};

class Diagnostics {
 public:
  void clear() {
    records_.clear();
    returnCode_ = SQL_SUCCESS;
  }
  bool empty() const { return records_.empty(); }
  // Adds a record; the text gets the prefix. Returns returnCode, so that a caller can write
  // `return diagnostics.add(...)`.
  SQLRETURN add(const char* sqlState, const std::string& text, SQLRETURN returnCode = SQL_ERROR);
  // Copies text into an output buffer as copyOut does, and posts 01004 when it had to be cut.
  SQLRETURN giveText(const std::string& text, SQLPOINTER buffer, SQLLEN bufferLength,
                     SQLSMALLINT* length);

  SQLRETURN record(SQLSMALLINT recordNumber, SQLCHAR* sqlState, SQLINTEGER* nativeError,
                   SQLCHAR* messageText, SQLSMALLINT bufferLength, SQLSMALLINT* textLength) const;
  SQLRETURN field(SQLSMALLINT recordNumber, SQLSMALLINT identifier, SQLPOINTER info,
                  SQLSMALLINT bufferLength, SQLSMALLINT* stringLength) const;
  // SQLError hands each record out once: the first one, then it is gone.
  SQLRETURN takeFirst(SQLCHAR* sqlState, SQLINTEGER* nativeError, SQLCHAR* messageText,
                      SQLSMALLINT bufferLength, SQLSMALLINT* textLength);

 private:
  std::vector<Diagnostic> records_;
  SQLRETURN returnCode_ = SQL_SUCCESS;
};

// Copies text into an ODBC output buffer of bufferLength bytes, NUL-terminated and cut to fit;
// stores the full length. SQL_SUCCESS_WITH_INFO when it was cut.
SQLRETURN copyOut(const std::string& text, SQLPOINTER buffer, SQLLEN bufferLength,
                  SQLSMALLINT* length);
// The same for the few outputs whose length is an SQLINTEGER or SQLLEN.
SQLRETURN copyOutLong(const std::string& text, SQLPOINTER buffer, SQLLEN bufferLength,
                      SQLLEN* length);

}  // namespace standin
