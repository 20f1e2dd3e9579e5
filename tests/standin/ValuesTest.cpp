// Values through the stand-in, byte for byte and digit for digit: binary parameters and BLOB
// columns, doubles and 64-bit integers as texts and as C numbers; through unixODBC on SQLite
// files made here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/standin/OdbcClient.h"

namespace {

std::string hexOf(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

TEST(StandinValuesTest, BinaryParametersAndBlobsArriveByteForByte) {
  OpenDatabase db("create table b(id integer primary key, v blob);");
  std::string large(100000, '\0');
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7);
  const std::vector<std::string> values = {
      std::string("\x00\xff\x00", 3), std::string("\xff"), std::string(), std::string("a\0b", 3),
      large};
  OdbcStatement insert(db.connection.handle());
  ASSERT_EQ(insert.prepare("insert into b(v) values (?)"), SQL_SUCCESS);
  for (const std::string& value : values) {
    std::string buffer = value;
    SQLLEN length = static_cast<SQLLEN>(buffer.size());
    ASSERT_EQ(SQLBindParameter(insert.handle(), 1, SQL_PARAM_INPUT, SQL_C_BINARY,
                               SQL_LONGVARBINARY, buffer.size(), 0, buffer.data(), length,
                               &length),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(insert.handle()), SQL_SUCCESS) << insert.diagnostic();
  }
  OdbcStatement select(db.connection.handle());
  ASSERT_EQ(select.execDirect("select v, v, typeof(v) from b order by id"), SQL_SUCCESS);
  for (const std::string& value : values) {
    SCOPED_TRACE(value.size());
    ASSERT_EQ(SQLFetch(select.handle()), SQL_SUCCESS);
    EXPECT_EQ(readPieces(select.handle(), 1, SQL_C_BINARY, 999), value);
    // As character data a binary value is its hex text.
    EXPECT_EQ(readPieces(select.handle(), 2, SQL_C_CHAR, 999), hexOf(value));
    EXPECT_EQ(readText(select.handle(), 3, 16), "blob");
  }
  EXPECT_EQ(SQLFetch(select.handle()), SQL_NO_DATA);
  // A text read as binary is its UTF-8 bytes.
  OdbcStatement text(db.connection.handle());
  ASSERT_EQ(text.execDirect("select 'é€'"), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(text.handle()), SQL_SUCCESS);
  EXPECT_EQ(readPieces(text.handle(), 1, SQL_C_BINARY, 2), "\xc3\xa9\xe2\x82\xac");
}

// An insert reads a binary parameter during its execute; a query steps its later rows at
// fetch, after the application may have written over its buffer: every row still has the
// value the buffer held at execute.
TEST(StandinValuesTest, BinaryParameterOfAQueryIsTheValueItHadAtExecute) {
  OpenDatabase db("create table b(id integer primary key, v blob);"
                  "insert into b(id) values (1), (2), (3);");
  std::string buffer(5000, '\x5a');
  buffer[0] = '\0';
  const std::string atExecute = buffer;
  SQLLEN length = static_cast<SQLLEN>(buffer.size());
  OdbcStatement select(db.connection.handle());
  ASSERT_EQ(select.prepare("select ?, id from b order by id"), SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(select.handle(), 1, SQL_PARAM_INPUT, SQL_C_BINARY,
                             SQL_LONGVARBINARY, buffer.size(), 0, buffer.data(), length, &length),
            SQL_SUCCESS);
  ASSERT_EQ(SQLExecute(select.handle()), SQL_SUCCESS) << select.diagnostic();
  std::fill(buffer.begin(), buffer.end(), '\xff');
  for (int row = 1; row <= 3; ++row) {
    SCOPED_TRACE(row);
    ASSERT_EQ(SQLFetch(select.handle()), SQL_SUCCESS);
    EXPECT_EQ(readPieces(select.handle(), 1, SQL_C_BINARY, 999), atExecute);
  }
  EXPECT_EQ(SQLFetch(select.handle()), SQL_NO_DATA);
}

bool sameDouble(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every double and 64-bit integer goes in as a text or a C number and comes back as the same
// number, read as a text or as a C number.
TEST(StandinValuesTest, DoublesAndBigIntegersRoundTripExactly) {
  OpenDatabase db("create table n(id integer primary key, i integer, r real);");
  const std::vector<std::string> integers = {"9223372036854775807", "-9223372036854775808", "0",
                                             "-1", "9007199254740993"};
  const std::vector<std::string> doubles = {
      "0.1", "0.30000000000000004", "1.7976931348623157e+308", "5e-324",
      "2.2250738585072014e-308", "-1.5e-10", "123456789.12345679", "1e+100"};
  OdbcStatement insert(db.connection.handle());
  ASSERT_EQ(insert.prepare("insert into n(i, r) values (?, ?)"), SQL_SUCCESS);
  std::vector<std::string> buffers;
  std::vector<SQLLEN> lengths;
  // As texts: integer i with double i (the lists are cycled to the longer one's length).
  const size_t rows = std::max(integers.size(), doubles.size());
  for (size_t i = 0; i < rows; ++i) {
    ASSERT_EQ(executeWith(insert, {integers[i % integers.size()], doubles[i % doubles.size()]},
                          buffers, lengths),
              SQL_SUCCESS)
        << insert.diagnostic();
  }
  // As C numbers.
  for (size_t i = 0; i < rows; ++i) {
    SQLBIGINT integer = std::strtoll(integers[i % integers.size()].c_str(), nullptr, 10);
    SQLDOUBLE real = std::strtod(doubles[i % doubles.size()].c_str(), nullptr);
    SQLBindParameter(insert.handle(), 1, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                     &integer, 0, nullptr);
    SQLBindParameter(insert.handle(), 2, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &real,
                     0, nullptr);
    ASSERT_EQ(SQLExecute(insert.handle()), SQL_SUCCESS) << insert.diagnostic();
  }
  OdbcStatement select(db.connection.handle());
  ASSERT_EQ(select.execDirect("select i, r, i, r, typeof(i) || typeof(r) from n order by id"),
            SQL_SUCCESS);
  for (size_t row = 0; row < 2 * rows; ++row) {
    const std::string& integer = integers[row % rows % integers.size()];
    const std::string& real = doubles[row % rows % doubles.size()];
    SCOPED_TRACE(integer + " " + real);
    ASSERT_EQ(SQLFetch(select.handle()), SQL_SUCCESS);
    EXPECT_EQ(readText(select.handle(), 1, 64), integer);
    std::optional<std::string> realText = readText(select.handle(), 2, 64);
    ASSERT_TRUE(realText);
    EXPECT_TRUE(sameDouble(std::strtod(realText->c_str(), nullptr),
                           std::strtod(real.c_str(), nullptr)))
        << *realText;
    SQLBIGINT integerValue = 0;
    SQLDOUBLE realValue = 0;
    SQLLEN indicator = 0;
    SQLGetData(select.handle(), 3, SQL_C_SBIGINT, &integerValue, 0, &indicator);
    SQLGetData(select.handle(), 4, SQL_C_DOUBLE, &realValue, 0, &indicator);
    EXPECT_EQ(integerValue, std::strtoll(integer.c_str(), nullptr, 10));
    EXPECT_TRUE(sameDouble(realValue, std::strtod(real.c_str(), nullptr)));
    EXPECT_EQ(readText(select.handle(), 5, 64), "integerreal");
  }
  EXPECT_EQ(SQLFetch(select.handle()), SQL_NO_DATA);
}

}  // namespace
