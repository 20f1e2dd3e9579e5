// The ODBC description of a declared SQLite column type: used by SQLDescribeCol and
// SQLColAttribute (Statement.cpp) and, through the SQL function registered here, by the
// SQLColumns query (Catalog.cpp), so that both describe a column alike.
#pragma once

#include <sqlite3.h>

#include <optional>

#include "standin/OdbcHeaders.h"

namespace standin {

struct DeclaredType {
  SQLSMALLINT sqlType;
  // Characters for texts, bytes for binary values, digits (bits for SQL_DOUBLE) for numbers.
  SQLINTEGER columnSize;
  // The most bytes a value takes: UTF-8 takes up to four a character.
  SQLINTEGER octetLength;
  std::optional<SQLSMALLINT> decimalDigits;  // none where they do not apply
  std::optional<SQLSMALLINT> radix;          // 10, or 2 for SQL_DOUBLE; none for the rest
};
DeclaredType declaredType(const char* declared);

// Registers rowhaul_declared_type(declared type, field) on a new connection. The field is the
// name of a column of SQLColumns: DATA_TYPE, COLUMN_SIZE, BUFFER_LENGTH, DECIMAL_DIGITS,
// NUM_PREC_RADIX or CHAR_OCTET_LENGTH; NULL where the value does not apply.
void registerColumnTypeFunction(sqlite3* db);

}  // namespace standin
