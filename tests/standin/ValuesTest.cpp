// Values through the stand-in, byte for byte and digit for digit: binary parameters and BLOB
// columns, doubles and 64-bit integers as texts and as C numbers; through unixODBC on SQLite
// files made here.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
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

// The text of a real as SQLite writes it (15 significant digits), where that reads back as
// the same number (-0.0 as "0.0" too), else the shortest text that does, with ".0" after one
// that would read as an integer.
std::string expectedRealText(double value, const std::string& sqliteText) {
  if (std::strtod(sqliteText.c_str(), nullptr) == value) return sqliteText;
  char buffer[64];
  std::string text(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

// Reals of every kind: amounts of money, integers, the edges of 15 and 17 digits, of 0.0001
// and 10^15 and of the doubles, and random ones of every exponent and of few digits.
std::vector<double> realsToRead() {
  std::vector<double> reals = {
      0.0, -0.0, 1.0, -1.0, 0.1, 0.5, 12.34, -12.34, 100.0, 1e10, 1e14, 1e15, 1e16, 1e20,
      999999999999999.0, 999999999999999.9, 99999999999999.98, 123456789012345.0,
      123456789012345.6, 1234567890123456.0, 0.30000000000000004, 0.1 + 0.7, 1.0 / 3,
      2.0 / 3, 0.0001, 0.00010000000000000002, 0.00009999999999999999, 0.001, 1e-5, 1.5e-5,
      9.999999999999999e-5, 1e-300, 5e-324, 2.2250738585072014e-308, 1.7976931348623157e308,
      std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
      9007199254740993.0, 4503599627370497.5, 0.07, 19.99, 1234.5678, 8.5e-5};
  std::mt19937_64 random(20261219);
  for (int i = 0; i < 4000; ++i) {
    // Any bit pattern but a NaN's.
    uint64_t bits = random();
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isnan(value)) reals.push_back(value);
    // A decimal of 1 to 17 digits between 10^-6 and 10^17.
    const int digits = 1 + static_cast<int>(random() % 17);
    const std::string mantissa = std::to_string(random() % static_cast<uint64_t>(
                                                              std::pow(10.0, digits)));
    const int exponent = static_cast<int>(random() % 24) - 6 - digits;
    reals.push_back(std::strtod((mantissa + "e" + std::to_string(exponent)).c_str(), nullptr));
    reals.push_back(static_cast<double>(random() % 100000000) / 100 *
                    (random() % 2 != 0 ? 1 : -1));
  }
  return reals;
}

// A real read as a text, bound in a block of rows or in pieces with SQLGetData, is SQLite's
// own text where that reads back as the same number, and the shortest text otherwise: a
// text column that receives it gets the text it always got.
TEST(StandinValuesTest, RealsReadAsTextsAreSqlitesTextsWhereTheyReadBack) {
  OpenDatabase db("create table n(id integer primary key, r real);");
  const std::vector<double> reals = realsToRead();
  OdbcStatement insert(db.connection.handle());
  ASSERT_EQ(insert.prepare("insert into n(r) values (?)"), SQL_SUCCESS);
  SQLSetConnectAttr(db.connection.handle(), SQL_ATTR_AUTOCOMMIT,
                    reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
  for (double value : reals) {
    SQLDOUBLE real = value;
    SQLBindParameter(insert.handle(), 1, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &real,
                     0, nullptr);
    ASSERT_EQ(SQLExecute(insert.handle()), SQL_SUCCESS) << insert.diagnostic();
  }
  ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, db.connection.handle(), SQL_COMMIT), SQL_SUCCESS);
  // SQLite's own text of each.
  std::vector<std::string> sqliteTexts;
  {
    OdbcStatement select(db.connection.handle());
    ASSERT_EQ(select.execDirect("select cast(r as text) from n order by id"), SQL_SUCCESS);
    while (SQLFetch(select.handle()) == SQL_SUCCESS) {
      sqliteTexts.push_back(readText(select.handle(), 1, 64).value_or("NULL"));
    }
  }
  ASSERT_EQ(sqliteTexts.size(), reals.size());

  constexpr SQLULEN kRows = 100;
  constexpr SQLLEN kWidth = 64;
  OdbcStatement block(db.connection.handle());
  ASSERT_EQ(SQLSetStmtAttr(block.handle(), SQL_ATTR_ROW_ARRAY_SIZE,
                           reinterpret_cast<SQLPOINTER>(kRows), 0),
            SQL_SUCCESS);
  SQLULEN fetched = 0;
  SQLSetStmtAttr(block.handle(), SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
  std::vector<char> texts(kRows * kWidth);
  std::vector<SQLLEN> lengths(kRows);
  ASSERT_EQ(block.execDirect("select r from n order by id"), SQL_SUCCESS);
  ASSERT_EQ(SQLBindCol(block.handle(), 1, SQL_C_CHAR, texts.data(), kWidth, lengths.data()),
            SQL_SUCCESS);
  // One row per fetch, in pieces of 3 bytes and 2 characters.
  OdbcStatement pieces(db.connection.handle());
  ASSERT_EQ(pieces.execDirect("select r from n order by id"), SQL_SUCCESS);
  size_t row = 0;
  while (SQLFetch(block.handle()) == SQL_SUCCESS) {
    for (SQLULEN k = 0; k < fetched; ++k, ++row) {
      ASSERT_LT(row, reals.size());
      const std::string expected = expectedRealText(reals[row], sqliteTexts[row]);
      SCOPED_TRACE(sqliteTexts[row] + " is " + expected);
      EXPECT_EQ(std::string(texts.data() + k * kWidth, static_cast<size_t>(lengths[k])),
                expected);
      ASSERT_EQ(SQLFetch(pieces.handle()), SQL_SUCCESS);
      EXPECT_EQ(readText(pieces.handle(), 1, 3), expected);
    }
  }
  EXPECT_EQ(row, reals.size());
}

}  // namespace
