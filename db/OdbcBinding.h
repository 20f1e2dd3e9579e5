// The table of ODBC driver-manager entry points, resolved at run time from the library the
// base name stands for (support/Library.h). Every ODBC call of the database layer goes
// through it. Owned by the OdbcEnvironment through an OdbcBindingPtr.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <memory>
#include <type_traits>

#include "support/Library.h"

namespace rowhaul {

struct OdbcBinding {
  LibraryHandle library;
  SQLRETURN(SQL_API* SQLAllocConnect)(SQLHENV, SQLHDBC*);
  SQLRETURN(SQL_API* SQLAllocEnv)(SQLHENV*);
  SQLRETURN(SQL_API* SQLAllocStmt)(SQLHDBC, SQLHSTMT*);
  SQLRETURN(SQL_API* SQLBindCol)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*);
  SQLRETURN(SQL_API* SQLColumns)(SQLHSTMT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                 SQLSMALLINT, SQLCHAR*, SQLSMALLINT);
  SQLRETURN(SQL_API* SQLConnect)(SQLHDBC, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                 SQLSMALLINT);
  SQLRETURN(SQL_API* SQLDataSources)(SQLHENV, SQLUSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*,
                                     SQLCHAR*, SQLSMALLINT, SQLSMALLINT*);  // optional
  SQLRETURN(SQL_API* SQLDescribeCol)(SQLHSTMT, SQLUSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*,
                                     SQLSMALLINT*, SQLULEN*, SQLSMALLINT*, SQLSMALLINT*);
  SQLRETURN(SQL_API* SQLDisconnect)(SQLHDBC);
  SQLRETURN(SQL_API* SQLError)(SQLHENV, SQLHDBC, SQLHSTMT, SQLCHAR*, SQLINTEGER*, SQLCHAR*,
                               SQLSMALLINT, SQLSMALLINT*);
  SQLRETURN(SQL_API* SQLExecDirect)(SQLHSTMT, SQLCHAR*, SQLINTEGER);
  SQLRETURN(SQL_API* SQLExecute)(SQLHSTMT);
  SQLRETURN(SQL_API* SQLFetch)(SQLHSTMT);
  SQLRETURN(SQL_API* SQLFreeConnect)(SQLHDBC);
  SQLRETURN(SQL_API* SQLFreeEnv)(SQLHENV);
  SQLRETURN(SQL_API* SQLFreeStmt)(SQLHSTMT, SQLUSMALLINT);
  SQLRETURN(SQL_API* SQLGetConnectOption)(SQLHDBC, SQLUSMALLINT, SQLPOINTER);  // optional
  SQLRETURN(SQL_API* SQLGetData)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*);
  SQLRETURN(SQL_API* SQLGetFunctions)(SQLHDBC, SQLUSMALLINT, SQLUSMALLINT*);
  SQLRETURN(SQL_API* SQLGetTypeInfo)(SQLHSTMT, SQLSMALLINT);
  SQLRETURN(SQL_API* SQLNumResultCols)(SQLHSTMT, SQLSMALLINT*);
  SQLRETURN(SQL_API* SQLPrepare)(SQLHSTMT, SQLCHAR*, SQLINTEGER);
  SQLRETURN(SQL_API* SQLRowCount)(SQLHSTMT, SQLLEN*);
  SQLRETURN(SQL_API* SQLSetConnectOption)(SQLHDBC, SQLUSMALLINT, SQLULEN);
  SQLRETURN(SQL_API* SQLSetStmtOption)(SQLHSTMT, SQLUSMALLINT, SQLULEN);
  SQLRETURN(SQL_API* SQLSpecialColumns)(SQLHSTMT, SQLUSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                        SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLUSMALLINT,
                                        SQLUSMALLINT);
  SQLRETURN(SQL_API* SQLStatistics)(SQLHSTMT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                                    SQLCHAR*, SQLSMALLINT, SQLUSMALLINT, SQLUSMALLINT);
  SQLRETURN(SQL_API* SQLTables)(SQLHSTMT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                SQLSMALLINT, SQLCHAR*, SQLSMALLINT);
  SQLRETURN(SQL_API* SQLTransact)(SQLHENV, SQLHDBC, SQLUSMALLINT);
  SQLRETURN(SQL_API* SQLBindParameter)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLSMALLINT,
                                       SQLSMALLINT, SQLULEN, SQLSMALLINT, SQLPOINTER, SQLLEN,
                                       SQLLEN*);
  SQLRETURN(SQL_API* SQLDriverConnect)(SQLHDBC, SQLHWND, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                       SQLSMALLINT, SQLSMALLINT*, SQLUSMALLINT);
  SQLRETURN(SQL_API* SQLExtendedFetch)(SQLHSTMT, SQLUSMALLINT, SQLLEN, SQLULEN*,
                                       SQLUSMALLINT*);  // optional
  SQLRETURN(SQL_API* SQLPrimaryKeys)(SQLHSTMT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                                     SQLCHAR*, SQLSMALLINT);
  // Beyond the ODBC 2.x set, all optional and called only when present: what a driver can do
  // for reading a result in blocks (SQLGetInfo), the rows per fetch and their counters
  // (SQLSetStmtAttr, SQLGetStmtAttr), and the row of a block that SQLGetData reads (SQLSetPos).
  SQLRETURN(SQL_API* SQLGetInfo)(SQLHDBC, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT, SQLSMALLINT*);
  SQLRETURN(SQL_API* SQLSetStmtAttr)(SQLHSTMT, SQLINTEGER, SQLPOINTER, SQLINTEGER);
  SQLRETURN(SQL_API* SQLGetStmtAttr)(SQLHSTMT, SQLINTEGER, SQLPOINTER, SQLINTEGER, SQLINTEGER*);
  SQLRETURN(SQL_API* SQLSetPos)(SQLHSTMT, SQLSETPOSIROW, SQLUSMALLINT, SQLUSMALLINT);
};

// The record is plain data, so it is filled in place in the block allocateChecked gives.
static_assert(std::is_trivially_default_constructible_v<OdbcBinding> &&
              std::is_trivially_destructible_v<OdbcBinding>);

// Closes the library and frees the record.
void unloadOdbcBinding(OdbcBinding* binding);

struct OdbcBindingUnload {
  void operator()(OdbcBinding* binding) const { unloadOdbcBinding(binding); }
};
// The owner of a binding: unloadOdbcBinding is its one release.
using OdbcBindingPtr = std::unique_ptr<OdbcBinding, OdbcBindingUnload>;

// A new binding for the library that baseName stands for, or null when the library did not
// open or lacks one of the 30 required names (of the 33 ODBC 2.x names; the 4 later ones are
// all optional). Nothing is left loaded after a failure.
OdbcBindingPtr loadOdbcBinding(const char* baseName);

}  // namespace rowhaul
