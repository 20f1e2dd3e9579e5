// The exported ODBC entry points on statement handles: each hands the call to its Statement
// (or to the catalog queries) through callOn (see Calls.h). The calls the driver does not
// offer are here too, answering HYC00.
#include <string>

#include "standin/Calls.h"
#include "standin/Catalog.h"

using standin::Statement;
using standin::optionalTextOf;
using standin::textOf;

extern "C" {

// The text reaches execDirect as a std::string that lives only for this call, so the Statement
// must copy whatever it wants to keep of it. The application's buffer is free again once the call
// returns, unlike the buffers given to SQLBindParameter.
SQLRETURN SQL_API SQLExecDirect(SQLHSTMT StatementHandle, SQLCHAR* StatementText,
                                SQLINTEGER TextLength) {
  return standin::callOn<Statement>(StatementHandle, [&](Statement& statement) -> SQLRETURN {
    return statement.execDirect(textOf(StatementText, TextLength));
  });
}

SQLRETURN SQL_API SQLPrepare(SQLHSTMT StatementHandle, SQLCHAR* StatementText,
                             SQLINTEGER TextLength) {
  return standin::callOn<Statement>(StatementHandle, [&](Statement& statement) -> SQLRETURN {
    return statement.prepare(textOf(StatementText, TextLength));
  });
}

// No values are passed here: they are read through the pointers that SQLBindParameter stored, so
// those buffers and their lengths must still be valid, and hold the values for this run, when it
// is called.
SQLRETURN SQL_API SQLExecute(SQLHSTMT StatementHandle) {
  return standin::callOn<Statement>(StatementHandle, [&](Statement& statement) -> SQLRETURN {
    return statement.execute();
  });
}

// The two unnamed arguments are the parameter's column size and decimal digits. They are dropped,
// so no value is checked against, or rounded to, a declared precision or scale.
SQLRETURN SQL_API SQLBindParameter(SQLHSTMT hstmt, SQLUSMALLINT ipar, SQLSMALLINT fParamType,
                                   SQLSMALLINT fCType, SQLSMALLINT fSqlType, SQLULEN,
                                   SQLSMALLINT, SQLPOINTER rgbValue, SQLLEN cbValueMax,
                                   SQLLEN* pcbValue) {
  return standin::callOn<Statement>(hstmt, [&](Statement& statement) -> SQLRETURN {
    // Refused before anything is stored, so an earlier binding of the same parameter number stays
    // as it was.
    if (fParamType != SQL_PARAM_INPUT) {
      return statement.diagnostics.add("HYC00", "Optional feature not implemented (output "
                                                 "parameters)");
    }
    // The order must follow the fields of Binding: C type, SQL type, buffer, buffer length,
    // indicator. Only the pointers are kept; bindValue looks behind them later. With no indicator
    // a text runs to its NUL or to cbValueMax if that is above 0, so at 10 at most 10 bytes are
    // read, while a binary value is refused with HY090 because it has no terminator. The SQL type
    // matters only for a text such as "Inf", which is bound as a number when the type is a
    // floating-point one.
    return statement.bindParameter(ipar, {fCType, fSqlType, rgbValue, cbValueMax, pcbValue});
  });
}

SQLRETURN SQL_API SQLBindCol(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                             SQLSMALLINT TargetType, SQLPOINTER TargetValue,
                             SQLLEN BufferLength, SQLLEN* StrLen_or_Ind) {
  return standin::callOn<Statement>(StatementHandle, [&](Statement& statement) -> SQLRETURN {
    // The 0 fills the SQL type of the Binding shared with parameters; readValue converts by the C
    // type alone. Buffer and indicator are written by later fetches, so they must outlive this
    // call until the column is unbound or bound anew.
    return statement.bindColumn(ColumnNumber,
                                 {TargetType, 0, TargetValue, BufferLength, StrLen_or_Ind});
  });
}

// Relies on the default orientation, SQL_FETCH_NEXT, so it does the same as SQLFetchScroll asked
// for the next rows, and the two can be mixed on one cursor.
SQLRETURN SQL_API SQLFetch(SQLHSTMT StatementHandle) {
  return standin::callOn<Statement>(StatementHandle, [&](Statement& statement) -> SQLRETURN {
    return statement.fetch();
  });
}

// The unnamed argument is the row offset, which has a meaning only for absolute, relative and
// bookmark fetches. The orientation is handed on unchecked, for fetch to judge.
SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT StatementHandle, SQLSMALLINT FetchOrientation,
                                 SQLLEN) {
  return standin::callOn<Statement>(StatementHandle, [&](Statement& statement) -> SQLRETURN {
    return statement.fetch(FetchOrientation);
  });
}

// Its rowset size is kept apart from that of SQLFetch: setting SQL_ATTR_ROW_ARRAY_SIZE to 100
// leaves this call at its own size, 1 unless SQL_ROWSET_SIZE was set.
SQLRETURN SQL_API SQLExtendedFetch(SQLHSTMT hstmt, SQLUSMALLINT fFetchType, SQLLEN,
                                   SQLULEN* pcrow, SQLUSMALLINT* rgfRowStatus) {
  return standin::callOn<Statement>(hstmt, [&](Statement& statement) -> SQLRETURN {
    return statement.extendedFetch(fFetchType, pcrow, rgfRowStatus);
  });
}

// irow counts from 1, but the Statement's currentRow_ counts from 0, so row 3 here is row 2 there.
SQLRETURN SQL_API SQLSetPos(SQLHSTMT hstmt, SQLSETPOSIROW irow, SQLUSMALLINT fOption,
                            SQLUSMALLINT fLock) {
  return standin::callOn<Statement>(hstmt, [&](Statement& statement) -> SQLRETURN {
    return statement.setPosition(irow, fOption, fLock);
  });
}

// Repeated calls on one column hand out a long value in pieces. For the 8-byte text "abcdefgh" and
// a BufferLength of 5, the first call gives "abcd" with its NUL, indicator 8 and 01004; the second
// gives "efgh", indicator 4 and SQL_SUCCESS; the third gives SQL_NO_DATA. The indicator thus tells
// what was left before the call, not what was copied. Fixed-size types ignore BufferLength and are
// given once. A NULL needs an indicator, or the call fails with 22002.
SQLRETURN SQL_API SQLGetData(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                             SQLSMALLINT TargetType, SQLPOINTER TargetValue,
                             SQLLEN BufferLength, SQLLEN* StrLen_or_Ind) {
  return standin::callOn<Statement>(StatementHandle, [&](Statement& statement) -> SQLRETURN {
    return statement.getData(ColumnNumber, TargetType, TargetValue, BufferLength, StrLen_or_Ind);
  });
}

SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT StatementHandle, SQLSMALLINT* ColumnCount) {
  return standin::callOn<Statement>(StatementHandle, [&](Statement& statement) -> SQLRETURN {
    return statement.numResultCols(ColumnCount);
  });
}

SQLRETURN SQL_API SQLNumParams(SQLHSTMT StatementHandle, SQLSMALLINT* ParameterCount) {
  return standin::callOn<Statement>(StatementHandle, [&](Statement& statement) -> SQLRETURN {
    return statement.numParams(ParameterCount);
  });
}

// The count starts out as -1, which in ODBC means that the number of rows is not known.
SQLRETURN SQL_API SQLRowCount(SQLHSTMT StatementHandle, SQLLEN* RowCount) {
  return standin::callOn<Statement>(StatementHandle, [&](Statement& statement) -> SQLRETURN {
    return statement.rowCount(RowCount);
  });
}

// SQLite gives types to values rather than to columns, so what is described rests on the column's
// declaration, or for catalog results on the types given to runCatalog. A single cell may still
// hold a value of another type.
SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                 SQLCHAR* ColumnName, SQLSMALLINT BufferLength,
                                 SQLSMALLINT* NameLength, SQLSMALLINT* DataType,
                                 SQLULEN* ColumnSize, SQLSMALLINT* DecimalDigits,
                                 SQLSMALLINT* Nullable) {
  return standin::callOn<Statement>(StatementHandle, [&](Statement& statement) -> SQLRETURN {
    return statement.describeColumn(ColumnNumber, ColumnName, BufferLength, NameLength, DataType,
                                     ColumnSize, DecimalDigits, Nullable);
  });
}

// Each call asks for one field. By ODBC's rules a text field is answered in CharacterAttribute,
// with its length in StringLength, and a number in NumericAttribute, so a caller has to supply the
// one that fits the field.
SQLRETURN SQL_API SQLColAttribute(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                  SQLUSMALLINT FieldIdentifier, SQLPOINTER CharacterAttribute,
                                  SQLSMALLINT BufferLength, SQLSMALLINT* StringLength,
                                  SQLLEN* NumericAttribute) {
  return standin::callOn<Statement>(StatementHandle, [&](Statement& statement) -> SQLRETURN {
    return statement.columnAttribute(ColumnNumber, FieldIdentifier, CharacterAttribute,
                                      BufferLength, StringLength, NumericAttribute);
  });
}

// The usual loop that handles a result and then asks for more ends after its first pass.
SQLRETURN SQL_API SQLMoreResults(SQLHSTMT StatementHandle) {
  return standin::callOn<Statement>(StatementHandle, [](Statement&) -> SQLRETURN {
    // One result per statement: there is never a next one.
    return SQL_NO_DATA;
  });
}

SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT StatementHandle) {
  return standin::callOn<Statement>(StatementHandle, [&](Statement& statement) -> SQLRETURN {
    // True makes a missing cursor an error, as ODBC asks of this call; SQLCancel below leaves it
    // false, so cancelling an idle statement is no error.
    return statement.close(true);
  });
}

SQLRETURN SQL_API SQLCancel(SQLHSTMT StatementHandle) {
  return standin::callOn<Statement>(StatementHandle, [&](Statement& statement) -> SQLRETURN {
    // Nothing runs asynchronously, so there is nothing to cancel but an open cursor.
    return statement.close();
  });
}

// Value is either the setting itself or an address, depending on the attribute: a row array size
// of 100 arrives as the number 100 cast to a pointer, whereas SQL_ATTR_ROW_STATUS_PTR brings an
// array that later fetches write to, which must stay valid and have room for the whole rowset. The
// unnamed argument is the length of a text value and is not used.
SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT StatementHandle, SQLINTEGER Attribute,
                                 SQLPOINTER Value, SQLINTEGER) {
  return standin::callOn<Statement>(StatementHandle, [&](Statement& statement) -> SQLRETURN {
    return statement.setAttribute(Attribute, Value);
  });
}

// Here Value is the place the answer is written to. The last two arguments, buffer length and
// returned length, are unused, so a caller finds its length variable unchanged.
SQLRETURN SQL_API SQLGetStmtAttr(SQLHSTMT StatementHandle, SQLINTEGER Attribute,
                                 SQLPOINTER Value, SQLINTEGER, SQLINTEGER*) {
  return standin::callOn<Statement>(StatementHandle, [&](Statement& statement) -> SQLRETURN {
    return statement.getAttribute(Attribute, Value);
  });
}

// The unnamed arguments are the catalog and schema names with their lengths. Whatever they hold,
// the result is not narrowed by them.
SQLRETURN SQL_API SQLColumns(SQLHSTMT StatementHandle, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                             SQLSMALLINT, SQLCHAR* TableName, SQLSMALLINT NameLength3,
                             SQLCHAR* ColumnName, SQLSMALLINT NameLength4) {
  return standin::callOn<Statement>(StatementHandle, [&](Statement& statement) -> SQLRETURN {
    // SQLite has neither catalogs nor schemas; the table and column patterns choose.
    return standin::catalogColumns(statement, optionalTextOf(TableName, NameLength3),
                                   optionalTextOf(ColumnName, NameLength4));
  });
}

// By ODBC's rules TableType is a list of types separated by commas, such as TABLE,VIEW, and not a
// search pattern like TableName.
SQLRETURN SQL_API SQLTables(SQLHSTMT StatementHandle, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                            SQLSMALLINT, SQLCHAR* TableName, SQLSMALLINT NameLength3,
                            SQLCHAR* TableType, SQLSMALLINT NameLength4) {
  return standin::callOn<Statement>(StatementHandle, [&](Statement& statement) -> SQLRETURN {
    return standin::catalogTables(statement, optionalTextOf(TableName, NameLength3),
                                  optionalTextOf(TableType, NameLength4));
  });
}

// Of the six names only the third and the last are used. In ODBC the primary key table alone asks
// for the keys that refer to it, the foreign key table alone for the keys it holds, and both
// together for the keys between the two.
SQLRETURN SQL_API SQLForeignKeys(SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                                 SQLCHAR* szPkTableName, SQLSMALLINT cbPkTableName, SQLCHAR*,
                                 SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR* szFkTableName,
                                 SQLSMALLINT cbFkTableName) {
  return standin::callOn<Statement>(hstmt, [&](Statement& statement) -> SQLRETURN {
    return standin::catalogForeignKeys(statement, optionalTextOf(szPkTableName, cbPkTableName),
                                       optionalTextOf(szFkTableName, cbFkTableName));
  });
}

SQLRETURN SQL_API SQLPrimaryKeys(SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                                 SQLCHAR* szTableName, SQLSMALLINT cbTableName) {
  return standin::callOn<Statement>(hstmt, [&](Statement& statement) -> SQLRETURN {
    return standin::catalogPrimaryKeys(statement, optionalTextOf(szTableName, cbTableName));
  });
}

// The type asked for is not handed on, so the result is the same for each value of it.
SQLRETURN SQL_API SQLGetTypeInfo(SQLHSTMT StatementHandle, SQLSMALLINT) {
  return standin::callOn<Statement>(StatementHandle, [&](Statement& statement) -> SQLRETURN {
    return standin::catalogTypeInfo(statement);
  });
}

}  // extern "C"

// The statement calls the driver does not offer.
#define ROWHAUL_NOT_IMPLEMENTED(name, parameters)                                       \
  extern "C" SQLRETURN SQL_API name parameters {                                        \
    return standin::callOn<Statement>(hstmt, [](Statement& statement) -> SQLRETURN {          \
      return statement.diagnostics.add("HYC00", "Optional feature not implemented");    \
    });                                                                                 \
  }
// The first parameter must be called hstmt, since the macro's body uses that name; the others stay
// unnamed because nothing reads them. The parameter list keeps its own parentheses, so its commas
// do not split it into several macro arguments. Being defined at all, these functions can leave an
// HYC00 record on the statement for the application to read. SQLParamData and SQLPutData match
// bindValue, which refuses data at execution with the same state.
ROWHAUL_NOT_IMPLEMENTED(SQLStatistics, (SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                        SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLUSMALLINT,
                                        SQLUSMALLINT))
ROWHAUL_NOT_IMPLEMENTED(SQLSpecialColumns, (SQLHSTMT hstmt, SQLUSMALLINT, SQLCHAR*, SQLSMALLINT,
                                            SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                                            SQLUSMALLINT, SQLUSMALLINT))
ROWHAUL_NOT_IMPLEMENTED(SQLProcedures, (SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                        SQLSMALLINT, SQLCHAR*, SQLSMALLINT))
ROWHAUL_NOT_IMPLEMENTED(SQLProcedureColumns, (SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                              SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                              SQLSMALLINT))
ROWHAUL_NOT_IMPLEMENTED(SQLColumnPrivileges, (SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                              SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                              SQLSMALLINT))
ROWHAUL_NOT_IMPLEMENTED(SQLTablePrivileges, (SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                             SQLSMALLINT, SQLCHAR*, SQLSMALLINT))
ROWHAUL_NOT_IMPLEMENTED(SQLDescribeParam, (SQLHSTMT hstmt, SQLUSMALLINT, SQLSMALLINT*, SQLULEN*,
                                           SQLSMALLINT*, SQLSMALLINT*))
ROWHAUL_NOT_IMPLEMENTED(SQLParamData, (SQLHSTMT hstmt, SQLPOINTER*))
ROWHAUL_NOT_IMPLEMENTED(SQLPutData, (SQLHSTMT hstmt, SQLPOINTER, SQLLEN))
ROWHAUL_NOT_IMPLEMENTED(SQLBulkOperations, (SQLHSTMT hstmt, SQLSMALLINT))
ROWHAUL_NOT_IMPLEMENTED(SQLGetCursorName, (SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*))
ROWHAUL_NOT_IMPLEMENTED(SQLSetCursorName, (SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT))
