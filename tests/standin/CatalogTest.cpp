// The stand-in's catalog as clients read it: column descriptions in SQLColumns and for a
// prepared query; through unixODBC on SQLite files made here.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/standin/OdbcClient.h"

namespace {

// The rows of an open catalog result, the given columns joined by "|", NULL as "NULL".
std::vector<std::string> catalogRows(SQLHSTMT statement, const std::vector<SQLUSMALLINT>& columns) {
  std::vector<std::string> rows;
  while (SQLFetch(statement) == SQL_SUCCESS) {
    std::string row;
    for (SQLUSMALLINT column : columns) {
      row += (row.empty() ? "" : "|") + readText(statement, column, 64).value_or("NULL");
    }
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::string> fieldsOf(const std::string& row) {
  std::vector<std::string> fields;
  for (size_t at = 0; at <= row.size();) {
    size_t bar = std::min(row.find('|', at), row.size());
    fields.push_back(row.substr(at, bar - at));
    at = bar + 1;
  }
  return fields;
}

TEST(StandinCatalogTest, ColumnsAndPreparedQueriesDescribeDeclaredTypesAlike) {
  OpenDatabase db("create table t(a INTEGER, b TEXT, c VARCHAR(40), d NUMERIC(12,2), e REAL,"
                  " f DATE, g TIMESTAMP, h BIGINT, i BLOB, j VARBINARY(16), k BINARY(4),"
                  " l DECIMAL(10,2), m);");
  // COLUMN_NAME, DATA_TYPE, TYPE_NAME, COLUMN_SIZE, BUFFER_LENGTH, DECIMAL_DIGITS,
  // NUM_PREC_RADIX, SQL_DATA_TYPE, SQL_DATETIME_SUB, CHAR_OCTET_LENGTH
  const std::vector<std::string> expected = {
      "a|4|INTEGER|10|4|0|10|4|NULL|NULL",
      "b|-1|TEXT|65536|262144|NULL|NULL|-1|NULL|262144",
      "c|12|VARCHAR(40)|40|160|NULL|NULL|12|NULL|160",
      "d|8|NUMERIC(12,2)|53|8|NULL|2|8|NULL|NULL",
      "e|8|REAL|53|8|NULL|2|8|NULL|NULL",
      "f|91|DATE|10|6|NULL|NULL|9|1|NULL",
      "g|93|TIMESTAMP|23|16|3|NULL|9|3|NULL",
      "h|-5|BIGINT|19|8|0|10|-5|NULL|NULL",
      "i|-4|BLOB|65536|65536|NULL|NULL|-4|NULL|65536",
      "j|-3|VARBINARY(16)|16|16|NULL|NULL|-3|NULL|16",
      "k|-2|BINARY(4)|4|4|NULL|NULL|-2|NULL|4",
      "l|12|DECIMAL(10,2)|255|1020|NULL|NULL|12|NULL|1020",
      "m|12||255|1020|NULL|NULL|12|NULL|1020",
  };
  OdbcStatement columns(db.connection.handle());
  char table[] = "t";
  ASSERT_EQ(SQLColumns(columns.handle(), nullptr, 0, nullptr, 0,
                       reinterpret_cast<SQLCHAR*>(table), SQL_NTS, nullptr, 0),
            SQL_SUCCESS);
  EXPECT_EQ(catalogRows(columns.handle(), {4, 5, 6, 7, 8, 9, 10, 14, 15, 16}), expected);

  // A query prepared and never executed describes its columns the same way.
  OdbcStatement query(db.connection.handle());
  ASSERT_EQ(query.prepare("select * from t"), SQL_SUCCESS);
  SQLSMALLINT count = 0;
  ASSERT_EQ(SQLNumResultCols(query.handle(), &count), SQL_SUCCESS);
  ASSERT_EQ(static_cast<size_t>(count), expected.size());
  for (SQLUSMALLINT column = 1; column <= count; ++column) {
    const std::string& row = expected[column - 1];
    SCOPED_TRACE(row);
    SQLCHAR name[64] = "";
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    ASSERT_EQ(SQLDescribeCol(query.handle(), column, name, sizeof name, &nameLength, &type, &size,
                             &digits, &nullable),
              SQL_SUCCESS);
    SQLLEN conciseType = 0, octets = 0;
    SQLColAttribute(query.handle(), column, SQL_DESC_CONCISE_TYPE, nullptr, 0, nullptr,
                    &conciseType);
    SQLColAttribute(query.handle(), column, SQL_DESC_OCTET_LENGTH, nullptr, 0, nullptr, &octets);
    const std::vector<std::string> fields = fieldsOf(row);
    EXPECT_EQ(reinterpret_cast<char*>(name), fields[0]);
    EXPECT_EQ(std::to_string(type), fields[1]);
    EXPECT_EQ(std::to_string(conciseType), fields[1]);
    EXPECT_EQ(std::to_string(size), fields[3]);
    EXPECT_EQ(std::to_string(octets), fields[4]);
    EXPECT_EQ(std::to_string(digits), fields[5] == "NULL" ? "0" : fields[5]);
    EXPECT_EQ(nullable, SQL_NULLABLE);
  }
}

}  // namespace
