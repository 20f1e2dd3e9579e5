# Fails unless the stand-in defines the ODBC entry points that rowhaul, isql and pyodbc call
# through unixODBC, exports nothing but ODBC entry points, and stands on libsqlite3 alone
# (no other ODBC driver underneath). Run with -DNM=<nm> -DREADELF=<readelf>
# -DSTANDIN=<stand-in library>.
cmake_minimum_required(VERSION 3.20)

execute_process(COMMAND ${NM} -D --defined-only ${STANDIN} OUTPUT_VARIABLE listing
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} cannot read ${STANDIN}")
endif()
string(REGEX MATCHALL "[^ \n]+\n" lines "${listing}")
set(present)
foreach(line ${lines})
  string(STRIP "${line}" name)
  list(APPEND present ${name})
endforeach()

set(wanted
  SQLAllocHandle SQLFreeHandle SQLAllocEnv SQLAllocConnect SQLAllocStmt SQLFreeEnv
  SQLFreeConnect SQLFreeStmt SQLDriverConnect SQLConnect SQLDisconnect SQLExecDirect SQLPrepare
  SQLExecute SQLBindParameter SQLFetch SQLGetData SQLNumResultCols SQLColumns SQLTables
  SQLSetConnectAttr SQLSetConnectOption SQLGetConnectAttr SQLEndTran SQLTransact SQLGetDiagRec
  SQLGetDiagField SQLError SQLGetInfo SQLGetFunctions SQLGetTypeInfo SQLRowCount SQLDescribeCol
  SQLColAttribute SQLNumParams SQLMoreResults SQLCloseCursor SQLGetStmtAttr SQLSetStmtAttr
  SQLGetEnvAttr SQLSetEnvAttr SQLCancel SQLBindCol SQLNativeSql SQLFetchScroll SQLExtendedFetch
  SQLSetPos SQLForeignKeys SQLPrimaryKeys)
set(missing ${wanted})
list(REMOVE_ITEM missing ${present})
if(missing)
  message(FATAL_ERROR "the stand-in lacks: ${missing}")
endif()

set(foreign ${present})
list(FILTER foreign EXCLUDE REGEX "^SQL[A-Za-z]+$")
if(foreign)
  message(FATAL_ERROR "the stand-in exports more than ODBC entry points: ${foreign}")
endif()

execute_process(COMMAND ${READELF} -d ${STANDIN} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${READELF} cannot read ${STANDIN}")
endif()
if(NOT dynamic MATCHES "libsqlite3\\.so")
  message(FATAL_ERROR "the stand-in does not link libsqlite3")
endif()
if(dynamic MATCHES "sqlite3?odbc")
  message(FATAL_ERROR "the stand-in links an SQLite ODBC driver")
endif()
