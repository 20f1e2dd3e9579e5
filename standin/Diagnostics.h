// Diagnostics that the stand-in itself raises on a connection handle (a database file that is
// missing, unreadable or not a database, a file name the SQLite driver cannot take), kept
// until the next call on that handle. AccessDriver.cpp answers the diagnostic calls from here
// while a handle has one and passes them on to the SQLite driver otherwise.
#pragma once

#include <string>

#include "standin/OdbcHeaders.h"

struct Diagnostic {
  std::string sqlState;  // five characters
  std::string message;
  SQLRETURN returnCode = SQL_ERROR;  // what the failed call returned
};

// Replaces the handle's diagnostic.
void postDiagnostic(SQLHANDLE handle, Diagnostic diagnostic);
// Drops the handle's diagnostic, as every new call on a handle does in ODBC. Cheap when no
// handle has one, which is nearly always.
void forgetDiagnostic(SQLHANDLE handle);
// Copies the handle's diagnostic out; false when it has none.
bool findDiagnostic(SQLHANDLE handle, Diagnostic* diagnostic);
// Like findDiagnostic, and drops it: SQLError hands each record out once.
bool takeDiagnostic(SQLHANDLE handle, Diagnostic* diagnostic);

// The diagnostic calls' answers from a record: SQLGetDiagRec (and SQLError) for record 1,
// SQLGetDiagField for the header (record 0) and record 1.
SQLRETURN diagnosticRecord(const Diagnostic& diagnostic, SQLSMALLINT recordNumber,
                           SQLCHAR* sqlState, SQLINTEGER* nativeError, SQLCHAR* messageText,
                           SQLSMALLINT bufferLength, SQLSMALLINT* textLength);
SQLRETURN diagnosticField(const Diagnostic& diagnostic, SQLSMALLINT recordNumber,
                          SQLSMALLINT identifier, SQLPOINTER info, SQLSMALLINT bufferLength,
                          SQLSMALLINT* stringLength);

// Copies text into an ODBC output buffer of bufferLength bytes, NUL-terminated and cut to fit;
// stores the full length. SQL_SUCCESS_WITH_INFO when it was cut.
SQLRETURN copyOut(const std::string& text, SQLCHAR* buffer, SQLSMALLINT bufferLength,
                  SQLSMALLINT* length);
