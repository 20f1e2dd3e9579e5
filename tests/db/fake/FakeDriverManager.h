// Control of the fake ODBC driver manager, a shared library that exports the ODBC entry
// points the database layer binds. A test loads the binding from the library's path and
// reaches this table with dlsym("fakeDriverControl") on the same library, so both see one
// state. The state lives as long as the library stays loaded; reset it at the start of a test.
#pragma once

#include <sql.h>

struct FakeDriverControl {
  // Forgets every scripted result and every recorded call.
  void (*reset)();
  // The next call of the named function returns this code instead of its normal result;
  // several codes for one name are used in order. SQL_SUCCESS_WITH_INFO for SQLGetData is a
  // warning on a read that still delivers the value.
  void (*queueReturn)(const char* function, SQLRETURN code);
  // A diagnostic record for SQLError to hand out, first queued first.
  void (*addDiagnostic)(const char* state, const char* text);
  // The value every column of the current row reads as through SQLGetData; null is NULL.
  void (*setValue)(const char* value);
  // Number of rows SQLFetch delivers before SQL_NO_DATA_FOUND.
  void (*setRows)(int rows);
  // The calls made since the last reset, one per line, as "SQLName(arguments)".
  const char* (*calls)();
};

extern "C" const FakeDriverControl* fakeDriverControl();
