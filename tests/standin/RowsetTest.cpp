// Block fetches through the stand-in, as a client reading many rows per call uses them:
// column-wise and row-wise bound arrays filled by SQLFetch, SQLFetchScroll and, for ODBC 2
// applications, SQLExtendedFetch; values longer than their buffer completed with SQLSetPos and
// SQLGetData; failures inside a rowset. Through unixODBC on SQLite files made here.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/standin/OdbcClient.h"

namespace {

// Builds a small table from kPeople, fetches it back through bound application buffers and
// compares the result with the same list, so the table and the expectations come from one source.
// The fetching tests follow one path: the rowset size and the place for the row count go on the
// statement, the query runs, the columns are bound, and rowsets are fetched until no data is left.
// The driver writes through the bound addresses at each fetch, so the buffers must stay in place
// and hold a full rowset. Every test makes its own temporary database, so nothing carries over
// between them.
struct Person {
  SQLINTEGER id;
  std::string name;
  std::optional<std::string> notes;
};

// Listed in ascending id, because the tests match the rows of "order by id" to this list by
// position. Names 2, 4 and 8 are too long for kNameBuffer, and row 3 has the one NULL note.
const std::vector<Person> kPeople = {
    {1, "Ann", "n1"}, {2, "Bartholomew", "n2"}, {3, "Cy", std::nullopt},
    {4, "Dorothea Elisabeth", "n4"}, {5, "Ed", "n5"}, {6, "Flo", "n6"},
    {7, "Gus", "n7"}, {8, "Hieronymus", "n8"}, {9, "Ida", "n9"}, {10, "Jo", "n10"},
};

// Names and notes go into the SQL literals as they are, so none may contain an apostrophe.
std::string peopleTable() {
  std::string sql = "create table people(id integer primary key, name text, notes text);";
  for (const Person& p : kPeople) {
    // A missing note becomes the bare word null, which makes it SQL NULL and not text: row 3 gives
    // "values (3, 'Cy', null)".
    sql += "insert into people values (" + std::to_string(p.id) + ", '" + p.name + "', " +
           (p.notes ? "'" + *p.notes + "'" : "null") + ");";
  }
  return sql;
}

// ODBC takes integers and addresses through the same pointer argument, so callers cast an address
// to SQLULEN. A failed ASSERT_EQ leaves only this helper: the failure is recorded, but the calling
// test runs on.
void setAttribute(SQLHSTMT statement, SQLINTEGER attribute, SQLULEN value) {
  ASSERT_EQ(SQLSetStmtAttr(statement, attribute, reinterpret_cast<SQLPOINTER>(value), 0),
            SQL_SUCCESS);
}

// Room for 7 characters and the terminator, so "Bartholomew" arrives as "Barthol".
constexpr SQLLEN kNameBuffer = 8;

TEST(StandinRowsetTest, ColumnWiseArraysTakeSeveralRowsPerFetch) {
  OpenDatabase db(peopleTable());
  // With 10 rows these sizes cover single rows, a short last rowset (3 leaves 1 row, 4 leaves 2),
  // an exact fit, and a rowset larger than the whole table.
  for (SQLULEN size : {1, 3, 4, 10, 11}) {
    SCOPED_TRACE("rowset of " + std::to_string(size));
    OdbcStatement select(db.connection.handle());
    SQLHSTMT h = select.handle();
    std::vector<SQLINTEGER> ids(size);
    std::vector<char> names(size * kNameBuffer);
    std::vector<SQLLEN> idLengths(size), nameLengths(size);
    std::vector<SQLUSMALLINT> status(size);
    // More than the table has rows, so a count the driver never wrote cannot pass for a real one.
    SQLULEN fetched = 99;
    setAttribute(h, SQL_ATTR_ROW_ARRAY_SIZE, size);
    setAttribute(h, SQL_ATTR_ROWS_FETCHED_PTR, reinterpret_cast<SQLULEN>(&fetched));
    setAttribute(h, SQL_ATTR_ROW_STATUS_PTR, reinterpret_cast<SQLULEN>(status.data()));
    ASSERT_EQ(select.execDirect("select id, name, notes from people order by id"), SQL_SUCCESS);
    SQLBindCol(h, 1, SQL_C_SLONG, ids.data(), 0, idLengths.data());
    // In column-wise binding the buffer length is also the step between rows: row r's name starts
    // at names[r * 8]. The integer column passes 0, as its C type fixes its size.
    SQLBindCol(h, 2, SQL_C_CHAR, names.data(), kNameBuffer, nameLengths.data());
    size_t next = 0, fetches = 0;
    // The step runs after the body, while fetched still counts the rowset just checked, so next
    // becomes the index in kPeople of the coming rowset's first row. SQL_NO_DATA leaves the loop
    // before the step.
    for (SQLRETURN result; (result = SQLFetch(h)) != SQL_NO_DATA; ++fetches, next += fetched) {
      ASSERT_TRUE(SQL_SUCCEEDED(result)) << select.diagnostic();
      ASSERT_EQ(fetched, std::min<size_t>(size, kPeople.size() - next));
      bool anyTruncated = false;
      for (SQLULEN row = 0; row < size; ++row) {
        // Entries past the end of the result are marked as no row, and their buffers are not
        // looked at.
        if (row >= fetched) {
          EXPECT_EQ(status[row], SQL_ROW_NOROW);
          continue;
        }
        const Person& p = kPeople[next + row];
        SCOPED_TRACE(p.name);
        // A name of exactly 8 characters would count as truncated too, since the terminator needs
        // a byte.
        const bool truncated = p.name.size() >= static_cast<size_t>(kNameBuffer);
        anyTruncated = anyTruncated || truncated;
        EXPECT_EQ(ids[row], p.id);
        // The length is that of the whole value, not of the part copied: 11 for "Bartholomew",
        // though the buffer holds 7 characters.
        EXPECT_EQ(nameLengths[row], static_cast<SQLLEN>(p.name.size()));
        EXPECT_EQ(std::string(&names[row * kNameBuffer]), p.name.substr(0, kNameBuffer - 1));
        EXPECT_EQ(status[row], truncated ? SQL_ROW_SUCCESS_WITH_INFO : SQL_ROW_SUCCESS);
        // Positioned on the row, SQLGetData reads a truncated value from its start and any
        // column left unbound. A bound value that arrived whole is only in its buffer, except
        // in a rowset of one, which is read from SQLite itself.
        ASSERT_EQ(SQLSetPos(h, row + 1, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_SUCCESS);
        if (truncated || size == 1) {
          // Pieces of 5 bytes carry 4 characters each, so "Bartholomew" is put together from
          // "Bart", "holo" and "mew". Had the read gone on from where the bound buffer stopped,
          // the start would be absent.
          EXPECT_EQ(readText(h, 2, 5), p.name);
        } else {
          char buffer[kNameBuffer];
          SQLLEN indicator = 0;
          // Called directly because readText would itself report the expected error as a test
          // failure.
          EXPECT_EQ(SQLGetData(h, 2, SQL_C_CHAR, buffer, sizeof buffer, &indicator), SQL_ERROR);
          EXPECT_EQ(select.diagnostic(),
                    "HYC00 [rowhaul][Access stand-in] Optional feature not implemented "
                    "(SQLGetData on column 2, which arrived whole in its bound buffer)");
        }
        // Pieces of 2 bytes bring one character per call, so "n10" takes three calls; the NULL of
        // row 3 must come back as nullopt, not as an empty string.
        EXPECT_EQ(readText(h, 3, 2), p.notes);
      }
      // One truncated name is enough to change the result of the whole fetch: in rowsets of 3, the
      // first three fetches return SQL_SUCCESS_WITH_INFO and the last, with only "Jo",
      // SQL_SUCCESS.
      EXPECT_EQ(result, anyTruncated ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS);
      // The limit is the number of rows fetched, not the size of the arrays: in the last rowset of
      // size 4, which holds 2 rows, position 3 is refused.
      EXPECT_EQ(SQLSetPos(h, fetched + 1, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_ERROR);
      EXPECT_EQ(select.diagnostic().substr(0, 5), "HY107");
    }
    EXPECT_EQ(next, kPeople.size());
    // Division rounded up: size 3 gives (10 + 2) / 3 = 4 fetches, and size 11 gives 20 / 11 = 1.
    EXPECT_EQ(fetches, (kPeople.size() + size - 1) / size);
    // The fetch that found no data must also have set the count back to 0.
    EXPECT_EQ(fetched, 0u);
  }
}

TEST(StandinRowsetTest, RowWiseStructuresTakeSeveralRowsPerFetch) {
  OpenDatabase db(peopleTable());
  struct Row {
    SQLINTEGER id;
    SQLLEN idLength;
    char name[kNameBuffer];
    SQLLEN nameLength;
  } rows[3];
  OdbcStatement select(db.connection.handle());
  SQLHSTMT h = select.handle();
  SQLULEN fetched = 0;
  // With a structure size as bind type, the driver steps every bound address, values and lengths
  // alike, by sizeof(Row). That is why only the members of rows[0] are bound below.
  setAttribute(h, SQL_ATTR_ROW_BIND_TYPE, sizeof(Row));
  // Must not exceed the length of rows, as the driver fills this many structures.
  setAttribute(h, SQL_ATTR_ROW_ARRAY_SIZE, 3);
  setAttribute(h, SQL_ATTR_ROWS_FETCHED_PTR, reinterpret_cast<SQLULEN>(&fetched));
  ASSERT_EQ(select.execDirect("select id, name from people order by id"), SQL_SUCCESS);
  SQLBindCol(h, 1, SQL_C_SLONG, &rows[0].id, 0, &rows[0].idLength);
  SQLBindCol(h, 2, SQL_C_CHAR, rows[0].name, sizeof rows[0].name, &rows[0].nameLength);
  std::vector<std::string> read, expected;
  // Truncated names make fetches return SQL_SUCCESS_WITH_INFO, which has to keep the loop going.
  // An error would end it like the end of the data, and then show as rows absent from the
  // comparison.
  while (SQL_SUCCEEDED(SQLFetchScroll(h, SQL_FETCH_NEXT, 0))) {
    for (SQLULEN row = 0; row < fetched; ++row) {
      read.push_back(std::to_string(rows[row].id) + "|" + rows[row].name + "|" +
                     std::to_string(rows[row].nameLength));
    }
  }
  for (const Person& p : kPeople) {
    // For row 2 this is "2|Barthol|11": the cut text beside the full length.
    expected.push_back(std::to_string(p.id) + "|" + p.name.substr(0, kNameBuffer - 1) + "|" +
                       std::to_string(p.name.size()));
  }
  EXPECT_EQ(read, expected);
}

TEST(StandinRowsetTest, RowsetSizesAndFetchDirectionsOutsideTheLimitsAreRefused) {
  OpenDatabase db(peopleTable());
  OdbcStatement statement(db.connection.handle());
  SQLHSTMT h = statement.handle();
  // The cases run in order on one statement, and taken is what the attribute reads back
  // afterwards. The refused 0 therefore still reads 4096, left by the case before it, while values
  // above the limit are lowered to 4096 with a warning.
  struct Case {
    SQLINTEGER attribute;
    SQLULEN value;
    SQLRETURN result;
    std::string state;
    SQLULEN taken;
  } cases[] = {
      {SQL_ATTR_ROW_ARRAY_SIZE, 4096, SQL_SUCCESS, "", 4096},
      {SQL_ATTR_ROW_ARRAY_SIZE, 5000, SQL_SUCCESS_WITH_INFO, "01S02", 4096},
      {SQL_ATTR_ROW_ARRAY_SIZE, 0, SQL_ERROR, "HY024", 4096},
      {SQL_ROWSET_SIZE, 7, SQL_SUCCESS, "", 7},
      {SQL_ROWSET_SIZE, 100000, SQL_SUCCESS_WITH_INFO, "01S02", 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.attribute) + "=" + std::to_string(c.value));
    EXPECT_EQ(SQLSetStmtAttr(h, c.attribute, reinterpret_cast<SQLPOINTER>(c.value), 0), c.result);
    // Without a diagnostic the text is empty, and so is its prefix, which matches the empty state
    // of the successful cases.
    EXPECT_EQ(statement.diagnostic().substr(0, 5), c.state);
    SQLULEN taken = 0;
    EXPECT_EQ(SQLGetStmtAttr(h, c.attribute, &taken, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(taken, c.taken);
  }
  ASSERT_EQ(statement.execDirect("select id from people"), SQL_SUCCESS);
  // Refused even before any row is fetched, when the first rowset and the next one would be the
  // same.
  EXPECT_EQ(SQLFetchScroll(h, SQL_FETCH_FIRST, 0), SQL_ERROR);
  EXPECT_EQ(statement.diagnostic().substr(0, 5), "HY106");
}

// A failure while stepping ends a rowset after the rows before it, and the next fetch reports
// it; a value that cannot be converted fails its row: the fetch of a row of one, or that
// row's status in a larger rowset.
TEST(StandinRowsetTest, FailuresInsideARowsetKeepTheRowsAroundThem) {
  OpenDatabase db(peopleTable());
  const std::string kOverflow = "HY000 [rowhaul][Access stand-in] integer overflow (1)";
  const std::string kNoDate =
      "22018 [rowhaul][Access stand-in] Invalid character value for cast";
  struct Case {
    std::string query;
    SQLULEN size;
    std::vector<SQLRETURN> results;          // of the fetches in turn, up to SQL_NO_DATA
    std::vector<std::string> ids;            // the rows delivered
    std::vector<SQLUSMALLINT> lastStatus;    // of the last rowset delivered
    std::string diagnostic;                  // of the one fetch that did not succeed
  } cases[] = {
      // SQLite fails the step on row 3 (abs() of the smallest integer overflows).
      {"select id, case when id = 3 then abs(-9223372036854775807 - 1) end from people "
       "where id <= 5 order by id",
       1, {SQL_SUCCESS, SQL_SUCCESS, SQL_ERROR, SQL_NO_DATA}, {"1", "2"}, {SQL_ROW_SUCCESS},
       kOverflow},
      {"select id, case when id = 3 then abs(-9223372036854775807 - 1) end from people "
       "where id <= 5 order by id",
       4, {SQL_SUCCESS, SQL_ERROR, SQL_NO_DATA}, {"1", "2"},
       {SQL_ROW_SUCCESS, SQL_ROW_SUCCESS, SQL_ROW_NOROW, SQL_ROW_NOROW}, kOverflow},
      // The second column is bound as a date; row 2 holds no date.
      {"select id, case when id = 2 then 'no date' else '2024-01-0' || id end from people "
       "where id <= 3 order by id",
       1, {SQL_SUCCESS, SQL_ERROR, SQL_SUCCESS, SQL_NO_DATA}, {"1", "2", "3"},
       {SQL_ROW_SUCCESS}, kNoDate},
      {"select id, case when id = 2 then 'no date' else '2024-01-0' || id end from people "
       "where id <= 3 order by id",
       4, {SQL_SUCCESS_WITH_INFO, SQL_NO_DATA}, {"1", "2", "3"},
       {SQL_ROW_SUCCESS, SQL_ROW_ERROR, SQL_ROW_SUCCESS, SQL_ROW_NOROW}, kNoDate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query + ", rowset of " + std::to_string(c.size));
    OdbcStatement select(db.connection.handle());
    SQLHSTMT h = select.handle();
    std::vector<SQLINTEGER> ids(c.size);
    std::vector<SQL_DATE_STRUCT> dates(c.size);
    std::vector<SQLLEN> idLengths(c.size), dateLengths(c.size);
    std::vector<SQLUSMALLINT> status(c.size);
    SQLULEN fetched = 0;
    setAttribute(h, SQL_ATTR_ROW_ARRAY_SIZE, c.size);
    setAttribute(h, SQL_ATTR_ROWS_FETCHED_PTR, reinterpret_cast<SQLULEN>(&fetched));
    setAttribute(h, SQL_ATTR_ROW_STATUS_PTR, reinterpret_cast<SQLULEN>(status.data()));
    ASSERT_EQ(select.execDirect(c.query), SQL_SUCCESS);
    SQLBindCol(h, 1, SQL_C_SLONG, ids.data(), 0, idLengths.data());
    // Only the conversion queries contain the text "date". The overflow queries leave column 2
    // unbound, since their failure comes from the step in SQLite and needs no conversion.
    if (c.query.find("date") != std::string::npos) {
      SQLBindCol(h, 2, SQL_C_TYPE_DATE, dates.data(), 0, dateLengths.data());
    }
    std::vector<SQLRETURN> results;
    std::vector<std::string> read;
    std::vector<SQLUSMALLINT> lastStatus;
    std::vector<std::string> diagnostics;
    // The limit of 10 ends the loop should SQL_NO_DATA never come; the longest case expects 4
    // fetches.
    for (SQLRETURN result = SQL_SUCCESS; result != SQL_NO_DATA && results.size() < 10;) {
      result = SQLFetch(h);
      results.push_back(result);
      // Read at once, because the next fetch on the handle discards these diagnostics.
      if (result == SQL_ERROR || result == SQL_SUCCESS_WITH_INFO) {
        diagnostics.push_back(select.diagnostic());
      }
      // Read whatever the result was: in a rowset of one, the failed date of row 2 returns
      // SQL_ERROR, yet the row counts as fetched and its id is delivered.
      for (SQLULEN row = 0; row < fetched; ++row) read.push_back(std::to_string(ids[row]));
      // Copied, since the driver writes into status again at the next fetch, and only for fetches
      // that delivered rows, so the closing SQL_NO_DATA does not replace it.
      if (fetched > 0) lastStatus = status;
    }
    EXPECT_EQ(results, c.results);
    EXPECT_EQ(diagnostics, std::vector<std::string>{c.diagnostic});
    EXPECT_EQ(read, c.ids);
    EXPECT_EQ(lastStatus, c.lastStatus);
  }
}

// rowhaul makes its environment with SQLAllocEnv, as an ODBC 2 application: the driver
// manager passes SQL_OV_ODBC2 on, takes SQLSetStmtOption(SQL_ROWSET_SIZE) to the stand-in's
// SQLSetStmtAttr, SQLExtendedFetch to its own, and gives the application ODBC 2 SQLSTATEs.
TEST(StandinRowsetTest, AnOdbc2ApplicationFetchesRowsetsWithSQLExtendedFetch) {
  // Set up by hand because OpenDatabase makes its connection as an ODBC 3 application. The
  // directory is declared first, so it outlives the connection to the file in it.
  TempDir dir;
  runSql(dir.file("shop.db"), peopleTable());
  OdbcConnection connection(Application::kOdbc2);
  ASSERT_TRUE(connection.driverConnect(kDriver + "DBQ=" + dir.file("shop.db")))
      << connection.diagnostic();
  SQLUINTEGER extensions = 0;
  ASSERT_EQ(SQLGetInfo(connection.handle(), SQL_GETDATA_EXTENSIONS, &extensions, 0, nullptr),
            SQL_SUCCESS);
  // SQL_GD_BLOCK and SQL_GD_BOUND tell an application that it may call SQLGetData within a rowset
  // of several rows and on bound columns, as the loop below does.
  EXPECT_EQ(extensions, static_cast<SQLUINTEGER>(SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER |
                                                 SQL_GD_BLOCK | SQL_GD_BOUND));
  for (SQLUSMALLINT function : {SQL_API_SQLEXTENDEDFETCH, SQL_API_SQLFETCHSCROLL,
                                SQL_API_SQLSETPOS}) {
    // Starts as false, so a call that fails counts as not supported.
    SQLUSMALLINT supported = SQL_FALSE;
    SQLGetFunctions(connection.handle(), function, &supported);
    EXPECT_EQ(supported, SQL_TRUE) << function;
  }
  OdbcStatement select(connection.handle());
  SQLHSTMT h = select.handle();
  // Has to match the length of the arrays below; the 10 rows then come as 4, 4 and 2.
  ASSERT_EQ(SQLSetStmtOption(h, SQL_ROWSET_SIZE, 4), SQL_SUCCESS);
  ASSERT_EQ(select.execDirect("select id, name from people order by id"), SQL_SUCCESS);
  SQLINTEGER ids[4];
  char names[4][kNameBuffer];
  SQLLEN idLengths[4], nameLengths[4];
  SQLBindCol(h, 1, SQL_C_SLONG, ids, 0, idLengths);
  SQLBindCol(h, 2, SQL_C_CHAR, names, kNameBuffer, nameLengths);
  std::vector<std::string> read, expected;
  SQLULEN fetched = 0;
  SQLUSMALLINT status[4];
  // SQLExtendedFetch takes the row count and the status array as arguments, so neither is set as a
  // statement attribute here.
  for (SQLRETURN result; SQL_SUCCEEDED(result = SQLExtendedFetch(h, SQL_FETCH_NEXT, 0, &fetched,
                                                                  status));) {
    for (SQLULEN row = 0; row < fetched; ++row) {
      std::string name = names[row];
      // The status tells which names were cut. "Bartholomew" is at index 1 of the first rowset, so
      // the cursor moves to row 2, counted from 1, and the whole name replaces "Barthol".
      if (status[row] == SQL_ROW_SUCCESS_WITH_INFO) {
        ASSERT_EQ(SQLSetPos(h, row + 1, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_SUCCESS);
        name = readText(h, 2, 64).value_or("NULL");
      }
      read.push_back(std::to_string(ids[row]) + "|" + name);
    }
  }
  // Full names are expected here, so a truncated one left uncompleted would show as a difference.
  for (const Person& p : kPeople) expected.push_back(std::to_string(p.id) + "|" + p.name);
  EXPECT_EQ(read, expected);
  // The driver's HY106 reaches an ODBC 2 application as S1106.
  ASSERT_EQ(SQLFreeStmt(h, SQL_CLOSE), SQL_SUCCESS);
  ASSERT_EQ(select.execDirect("select id from people"), SQL_SUCCESS);
  EXPECT_EQ(SQLExtendedFetch(h, SQL_FETCH_FIRST, 0, &fetched, status), SQL_ERROR);
  EXPECT_EQ(select.diagnostic(), "S1106 [rowhaul][Access stand-in] Fetch type out of range");
}

}  // namespace
