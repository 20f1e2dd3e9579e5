// Statements through the stand-in driver as rowhaul runs them: an insert prepared once and
// executed per row with text parameters, values read back in pieces, transactions and
// diagnostics; through unixODBC on SQLite files made here.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/TestSupport.h"
#include "tests/standin/OdbcClient.h"

namespace {

// Five rows go in through one prepared insert with the numbers sent as texts, so the column's
// affinity decides what SQLite stores. "12.00" in the numeric column becomes the integer 12 and
// "0.10" a real, while "abc" in the integer column stays a text. The typeof texts check this.
TEST(StandinStatementTest, TextParametersArriveAsQuotedLiteralsWouldAndReadBackUnchanged) {
  OpenDatabase db("create table v(t text, n integer, r real, d numeric(12,2), c varchar(40));");
  const std::string longText(9000, 'q');
  struct Case {
    // std::nullopt stands for NULL and is distinct from an empty string: the second row expects
    // typeof "text" for its empty t and c, and "null" for the three columns between.
    std::optional<std::string> t, n, r, d, c;
    std::string types;  // typeof of each column as SQLite stored it
  } cases[] = {
      {"O'Brien said \"hi\"", "12", "2.50", "12.00", "C:\\data\\Ann\\n", "text|integer|real|integer|text"},
      {"", std::nullopt, std::nullopt, std::nullopt, "", "text|null|null|null|text"},
      {std::nullopt, "-7", "1e3", "0.10", std::nullopt, "null|integer|real|real|null"},
      {longText, "abc", "x", "12.345", "é☃𝄞", "text|text|text|real|text"},
      {"line\nbreak\ttab", "9223372036854775807", "0.30000000000000004", "100", "'; drop table v; --",
       "text|integer|real|integer|text"},
  };
  OdbcStatement insert(db.connection.handle());
  // Prepared once, executed for every row.
  ASSERT_EQ(insert.prepare("insert into v values (?, ?, ?, ?, ?)"), SQL_SUCCESS);
  // ODBC keeps the addresses of bound parameters and reads them at execute, so this storage is
  // declared outside the loop and outlives each execution.
  std::vector<std::string> buffers;
  std::vector<SQLLEN> lengths;
  for (const Case& c : cases) {
    ASSERT_TRUE(SQL_SUCCEEDED(executeWith(insert, {c.t, c.n, c.r, c.d, c.c}, buffers, lengths)))
        << insert.diagnostic();
  }
  // Rows come back by rowid, which is the order of insertion, so the n-th fetch pairs with the
  // n-th case.
  OdbcStatement select(db.connection.handle());
  ASSERT_EQ(select.execDirect("select t, n, r, d, c, typeof(t) || '|' || typeof(n) || '|' || "
                              "typeof(r) || '|' || typeof(d) || '|' || typeof(c) from v order by rowid"),
            SQL_SUCCESS);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.types);
    ASSERT_EQ(SQLFetch(select.handle()), SQL_SUCCESS);
    // Columns are read in rising order, 1, 5, then 6, which is the order SQLGetData guarantees to
    // support for every driver.
    EXPECT_EQ(readText(select.handle(), 1, 100), c.t);
    // A buffer of 7 holds 6 bytes and the terminator, while "é☃𝄞" takes 2 + 3 + 4 = 9 bytes in
    // UTF-8. The sixth byte falls inside the last character, and the joined pieces must still
    // equal the whole text.
    EXPECT_EQ(readText(select.handle(), 5, 7), c.c);
    EXPECT_EQ(readText(select.handle(), 6, 100), c.types);
  }
  EXPECT_EQ(SQLFetch(select.handle()), SQL_NO_DATA);
  // Numbers read back as SQLite writes them, a real with as many digits as it needs to read
  // back as the same number.
  EXPECT_EQ(db.connection.rows("select n, r, d from v where rowid in (1, 5) order by rowid"),
            (std::vector<std::string>{"12|2.5|12", "9223372036854775807|0.30000000000000004|100"}));
}

// The application may change what its bound buffers hold between two executions without
// binding them again: each execution takes what they hold then, as texts or bytes, in an
// insert of values as in statements whose plan may depend on the value (a LIKE pattern).
TEST(StandinStatementTest, BoundBuffersGiveWhatTheyHoldAtEachExecution) {
  // The nocase index lets SQLite turn a LIKE with a fixed prefix into a range search. A range
  // taken from 'c%' and kept for the next execution would miss amy and ann under 'a%'.
  OpenDatabase db(
      "create table t(name text collate nocase); create index t_name on t(name);"
      "insert into t values ('ann'), ('amy'), ('bob'), ('cid');"
      "create table texts(v, w); create table bytes(v, w); create table picked(name text);");
  struct Case {
    std::string statement;
    SQLSMALLINT cType;
    int parameters;
    // The LIKE cases give 2 for values of 3 bytes, so the trailing x must be ignored. Were it
    // read, "c%x" would match no name and the expected "cid" would be absent.
    SQLLEN length;  // of every value but a NULL
    // Each value that is not NULL needs at least 3 bytes, since the loop below copies the full
    // buffer size from it whatever the length says.
    std::vector<std::optional<std::string>> values;  // held in turn by one buffer of 3 bytes
    std::string query;  // the rows the statements leave
    std::vector<std::string> rows;
  } cases[] = {
      {"insert into texts values (?, ?)", SQL_C_CHAR, 2, 3,
       {"aaa", "bbb", std::nullopt, "ccc", "ccc"},
       "select ifnull(v, 'NULL') || ':' || typeof(w) from texts order by rowid",
       {"aaa:text", "bbb:text", "NULL:null", "ccc:text", "ccc:text"}},
      {"insert into bytes values (?, ?)", SQL_C_BINARY, 2, 3,
       {std::string("\x01\x00\x02", 3), std::string("\x03\x04\x05", 3)},
       "select hex(v) || ':' || typeof(w) from bytes order by rowid",
       {"010002:blob", "030405:blob"}},
      {"insert into picked select name from t where name like ? order by name", SQL_C_CHAR, 1,
       2, {"c%x", "a%x"}, "select name from picked order by rowid", {"cid", "amy", "ann"}},
      {"delete from t where name like ?", SQL_C_CHAR, 1, 2, {"a%x", "b%x"},
       "select name from t", {"cid"}},
  };
  // The cases share one database and their order matters: the delete comes last because the case
  // before it still needs the names in t.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    OdbcStatement statement(db.connection.handle());
    ASSERT_EQ(statement.prepare(c.statement), SQL_SUCCESS);
    char buffer[3] = {};
    SQLLEN length = 0;
    // All parameters of a statement share one buffer and one length, so v and w receive the same
    // value. The queries can then check the content of one and the type of the other.
    for (SQLUSMALLINT k = 1; k <= c.parameters; ++k) {
      ASSERT_EQ(SQLBindParameter(statement.handle(), k, SQL_PARAM_INPUT, c.cType,
                                 c.cType == SQL_C_CHAR ? SQL_VARCHAR : SQL_VARBINARY, 3, 0,
                                 buffer, sizeof buffer, &length),
                SQL_SUCCESS);
    }
    for (const std::optional<std::string>& value : c.values) {
      // For a NULL the buffer keeps the bytes of the value before it, here "bbb", and only the
      // length says NULL. The "ccc" after it shows that a NULL does not stick, and its repeat that
      // an unchanged buffer is inserted again.
      if (value) std::memcpy(buffer, value->data(), sizeof buffer);
      length = value ? c.length : SQL_NULL_DATA;
      ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(statement.handle()))) << statement.diagnostic();
    }
    // The rows are those left by all executions together: "cid" comes from the first pattern, then
    // amy and ann from the second.
    EXPECT_EQ(db.connection.rows(c.query), c.rows);
  }
}

// Reads a text of 250 characters through a buffer of 100 bytes, then a NULL, and checks result,
// indicator and state at each call.
TEST(StandinStatementTest, GetDataHandsOutALongTextInPiecesThenNoData) {
  OpenDatabase db("create table v(t text); insert into v values (printf('%.250c', 'x')), (null);");
  OdbcStatement select(db.connection.handle());
  ASSERT_EQ(select.execDirect("select t from v order by rowid"), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(select.handle()), SQL_SUCCESS);
  struct Step {
    SQLRETURN result;
    SQLLEN indicator;  // the length still to come
    std::string state;
  } steps[] = {
      {SQL_SUCCESS_WITH_INFO, 250, "01004"},
      {SQL_SUCCESS_WITH_INFO, 151, "01004"},
      {SQL_SUCCESS, 52, ""},
      {SQL_NO_DATA, -99, ""},
  };
  // Each call delivers 99 characters and a terminator, and the indicator tells what was left
  // before that call: 250, then 250 - 99 = 151, then 151 - 99 = 52, which fits and ends the text
  // without a warning.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.indicator);
    char buffer[100];
    // Set anew for each call to a value that is no length, so that the last step can show that
    // SQL_NO_DATA leaves the indicator unwritten.
    SQLLEN indicator = -99;
    EXPECT_EQ(SQLGetData(select.handle(), 1, SQL_C_CHAR, buffer, sizeof buffer, &indicator),
              step.result);
    EXPECT_EQ(indicator, step.indicator);
    EXPECT_EQ(select.diagnostic().substr(0, 5), step.state);
  }
  ASSERT_EQ(SQLFetch(select.handle()), SQL_SUCCESS);
  char buffer[10];
  SQLLEN indicator = 0;
  EXPECT_EQ(SQLGetData(select.handle(), 1, SQL_C_CHAR, buffer, sizeof buffer, &indicator),
            SQL_SUCCESS);
  // A NULL is handed out once, as a success with this indicator and no text. Asking again gives
  // SQL_NO_DATA, as after the last piece of a text.
  EXPECT_EQ(indicator, SQL_NULL_DATA);
  EXPECT_EQ(SQLGetData(select.handle(), 1, SQL_C_CHAR, buffer, sizeof buffer, &indicator),
            SQL_NO_DATA);
  EXPECT_EQ(SQLFetch(select.handle()), SQL_NO_DATA);
}

// The second "2" breaks the primary key in the middle of a transaction. The rows around it must
// stay pending, so that a commit keeps 1, 2 and 4 and a rollback keeps none.
TEST(StandinStatementTest, AFailingInsertInATransactionLeavesTheRowsBeforeIt) {
  struct Case {
    SQLSMALLINT completion;
    std::vector<std::string> rows;
  } cases[] = {
      {SQL_COMMIT, {"1", "2", "4"}},
      {SQL_ROLLBACK, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.completion);
    OpenDatabase db("create table k(id integer primary key);");
    // This has to come before the first insert, or that row would be committed on its own and
    // survive the rollback case.
    ASSERT_EQ(db.connection.setAutocommit(false), SQL_SUCCESS);
    OdbcStatement insert(db.connection.handle());
    ASSERT_EQ(insert.prepare("insert into k values (?)"), SQL_SUCCESS);
    std::vector<std::string> buffers;
    std::vector<SQLLEN> lengths;
    for (const char* id : {"1", "2"}) {
      ASSERT_EQ(executeWith(insert, {id}, buffers, lengths), SQL_SUCCESS) << insert.diagnostic();
    }
    EXPECT_EQ(executeWith(insert, {"2"}, buffers, lengths), SQL_ERROR);
    EXPECT_EQ(insert.diagnostic(),
              "23000 [rowhaul][Access stand-in] UNIQUE constraint failed: k.id (19)");
    // The same prepared statement works again after its error, without another prepare.
    ASSERT_EQ(executeWith(insert, {"4"}, buffers, lengths), SQL_SUCCESS) << insert.diagnostic();
    // Nothing is written before the transaction ends.
    EXPECT_EQ(queryRows(db.dir.file("shop.db"), "select count(*) from k"),
              std::vector<std::string>{"0"});
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, db.connection.handle(), c.completion), SQL_SUCCESS);
    EXPECT_EQ(queryRows(db.dir.file("shop.db"), "select id from k order by id"), c.rows);
  }
}

// Batches of rows as one prepared multi-row insert per batch size, each executed again and
// again: a failing row undoes its own statement, and the transaction keeps the statements
// before it.
TEST(StandinStatementTest, AFailingRowOfAMultiRowInsertUndoesThatStatementOnly) {
  // The failing row is the first, middle or last of three, so that zero, one or two rows come
  // before it in the statement that has to be undone.
  for (size_t failing : {0, 1, 2}) {
    SCOPED_TRACE("failing row " + std::to_string(failing + 1) + " of 3");
    OpenDatabase db("create table k(id integer primary key, name text not null);");
    ASSERT_EQ(db.connection.setAutocommit(false), SQL_SUCCESS);
    OdbcStatement three(db.connection.handle()), two(db.connection.handle());
    ASSERT_EQ(three.prepare("insert into k values (?, ?), (?, ?), (?, ?)"), SQL_SUCCESS);
    ASSERT_EQ(two.prepare("insert into k values (?, ?), (?, ?)"), SQL_SUCCESS);
    std::vector<std::string> buffers;
    std::vector<SQLLEN> lengths;
    // Builds the flat parameter list, a key and a name per row: rows(4, 3, 1) gives 4, n, 5, NULL,
    // 6, n. An empty nullName equals no index, so then every row gets its name.
    auto rows = [](int first, size_t count, std::optional<size_t> nullName) {
      std::vector<std::optional<std::string>> values;
      for (size_t i = 0; i < count; ++i) {
        values.push_back(std::to_string(first + static_cast<int>(i)));
        values.push_back(nullName == i ? std::nullopt : std::optional<std::string>("n"));
      }
      return values;
    };
    SQLLEN count = 0;
    ASSERT_EQ(executeWith(three, rows(1, 3, std::nullopt), buffers, lengths), SQL_SUCCESS);
    EXPECT_EQ(SQLRowCount(three.handle(), &count), SQL_SUCCESS);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(executeWith(three, rows(4, 3, failing), buffers, lengths), SQL_ERROR);
    EXPECT_EQ(three.diagnostic(),
              "23000 [rowhaul][Access stand-in] NOT NULL constraint failed: k.name (19)");
    // The failed statement left none of its rows: the same keys go in again.
    ASSERT_EQ(executeWith(three, rows(4, 3, std::nullopt), buffers, lengths), SQL_SUCCESS)
        << three.diagnostic();
    // The shorter insert was prepared beside the longer one and still runs after the other's
    // failure, adding keys 7 and 8 in the same transaction.
    ASSERT_EQ(executeWith(two, rows(7, 2, std::nullopt), buffers, lengths), SQL_SUCCESS)
        << two.diagnostic();
    EXPECT_EQ(SQLRowCount(two.handle(), &count), SQL_SUCCESS);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, db.connection.handle(), SQL_COMMIT), SQL_SUCCESS);
    EXPECT_EQ(queryRows(db.dir.file("shop.db"), "select group_concat(id) from k"),
              std::vector<std::string>{"1,2,3,4,5,6,7,8"});
  }
}

// SQLite stops an update or insert "or fail" at its failing row and keeps the rows it wrote
// before; the stand-in leaves nothing of a failed statement, in autocommit and in a
// transaction.
TEST(StandinStatementTest, AStatementSqliteStopsPartWayLeavesNothing) {
  for (const bool autocommit : {true, false}) {
    for (const char* sql : {"update or fail u set v = v * 10",
                            "insert or fail into u select id + 10, v * 10 from u order by id"}) {
      SCOPED_TRACE(std::string(sql) + (autocommit ? ", autocommit" : ", in a transaction"));
      // Both statements fail at their third row: 1 and 2 become 10 and 20, which pass the check,
      // and 3 becomes 30, which does not. Without an undo, two changed or added rows would remain.
      OpenDatabase db("create table u(id integer primary key, v integer check (v < 25));"
                      "insert into u values (1, 1), (2, 2), (3, 3);");
      ASSERT_EQ(db.connection.setAutocommit(autocommit), SQL_SUCCESS);
      OdbcStatement statement(db.connection.handle());
      EXPECT_EQ(statement.execDirect(sql), SQL_ERROR);
      EXPECT_EQ(statement.diagnostic(),
                "23000 [rowhaul][Access stand-in] CHECK constraint failed: v < 25 (19)");
      // In the transaction case the commit would bring any row kept by mistake into the file,
      // where the next query would see it. In autocommit the call must simply succeed.
      ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, db.connection.handle(), SQL_COMMIT), SQL_SUCCESS);
      EXPECT_EQ(queryRows(db.dir.file("shop.db"), "select group_concat(id || ':' || v) from u"),
                std::vector<std::string>{"1:1,2:2,3:3"});
    }
  }
}

// SQLNumParams reports the count in a signed 16-bit integer, whose largest value is 32767. The
// test runs a statement at that limit and has one with a single parameter more refused.
TEST(StandinStatementTest, AStatementTakesUpTo32767Parameters) {
  OpenDatabase db("create table k(x integer);");
  // Gives one parameter per row: insertOf(3) is "insert into k values (?),(?),(?)".
  auto insertOf = [](size_t rows) {
    std::string sql = "insert into k values (?)";
    for (size_t i = 1; i < rows; ++i) sql += ",(?)";
    return sql;
  };
  OdbcStatement most(db.connection.handle());
  ASSERT_EQ(most.prepare(insertOf(32767)), SQL_SUCCESS) << most.diagnostic();
  SQLSMALLINT parameters = 0;
  EXPECT_EQ(SQLNumParams(most.handle(), &parameters), SQL_SUCCESS);
  EXPECT_EQ(parameters, 32767);
  // Sized once and never grown, because the loop binds the address of each element and a
  // reallocation would leave those addresses dangling before the execute.
  std::vector<SQLINTEGER> values(32767);
  // The unsigned counter can reach 32768 and end the loop, which a signed 16-bit one could not.
  for (SQLUSMALLINT i = 1; i <= 32767; ++i) {
    values[i - 1] = i;
    SQLBindParameter(most.handle(), i, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                     &values[i - 1], 0, nullptr);
  }
  ASSERT_EQ(SQLExecute(most.handle()), SQL_SUCCESS) << most.diagnostic();
  // The sum of 1 to 32767 is 32767 * 32768 / 2 = 536854528, so a value lost, doubled or bound to
  // the wrong element would most likely show here even where the count is right.
  EXPECT_EQ(queryRows(db.dir.file("shop.db"), "select count(*), sum(x) from k"),
            std::vector<std::string>{"32767|536854528"});
  OdbcStatement tooMany(db.connection.handle());
  // The refusal comes from the prepare, before anything is bound.
  EXPECT_EQ(tooMany.prepare(insertOf(32768)), SQL_ERROR);
  EXPECT_EQ(tooMany.diagnostic(), "HY000 [rowhaul][Access stand-in] too many SQL variables (1): "
                                  "a statement takes at most 32767 parameters");
}

TEST(StandinStatementTest, FailuresCarrySqlStatesAndSqlitesMessages) {
  OpenDatabase db("create table k(id integer primary key, name text not null);"
                  "insert into k values (1, 'Ann');");
  // Each diagnostic is the SQLSTATE, the message and SQLite's result code in parentheses. The
  // syntax error and the missing table share code 1 yet expect different states, so the code alone
  // does not determine the state.
  struct Case {
    std::string sql;
    std::string diagnostic;
  } cases[] = {
      {"selec 1", "42000 [rowhaul][Access stand-in] near \"selec\": syntax error (1)"},
      {"insert into k values (1, 'Bo')",
       "23000 [rowhaul][Access stand-in] UNIQUE constraint failed: k.id (19)"},
      {"insert into k values (2, null)",
       "23000 [rowhaul][Access stand-in] NOT NULL constraint failed: k.name (19)"},
      {"select * from missing", "HY000 [rowhaul][Access stand-in] no such table: missing (1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    OdbcStatement statement(db.connection.handle());
    EXPECT_EQ(statement.execDirect(c.sql), SQL_ERROR);
    EXPECT_EQ(statement.diagnostic(), c.diagnostic);
  }
  // A call the driver does not offer: SQLGetFunctions does not claim it, so the driver
  // manager refuses it before it reaches the driver's HYC00.
  OdbcStatement statement(db.connection.handle());
  // An array and not a literal, since the ODBC call takes a pointer to characters that are not
  // const.
  char table[] = "k";
  EXPECT_EQ(SQLStatistics(statement.handle(), nullptr, 0, nullptr, 0,
                          reinterpret_cast<SQLCHAR*>(table), SQL_NTS, SQL_INDEX_ALL, SQL_QUICK),
            SQL_ERROR);
  // Only the state is compared, as the rest of the text is the driver manager's own wording.
  EXPECT_EQ(statement.diagnostic().substr(0, 5), "IM001");
}

// A text after the end of the statement is refused, as the Access driver refuses it, so that
// a value pasted into SQL text cannot run a statement of its own ("t; drop table u").
TEST(StandinStatementTest, OneTextHoldsOneStatement) {
  // Accepted texts may end in semicolons, blanks and comments, even one left open. Anything else
  // after the first semicolon has the whole text refused, including the statement before it.
  OpenDatabase db("create table t(x); create table u(x);");
  const std::string refused = "42000 [rowhaul][Access stand-in] Characters found after end of SQL "
                              "statement.";
  struct Case {
    std::string sql;
    bool accepted;
  } cases[] = {
      {"insert into t values (1)", true},
      {"insert into t values (2);", true},
      {"insert into t values (3) ; ;\n ", true},
      {"insert into t values (4) -- a comment", true},
      {"insert into t values (5); -- a comment\n", true},
      {"insert into t values (6) /* a comment */;", true},
      {"insert into t values (7); /* a comment left open", true},
      {"-- a comment first\ninsert into t values (8)", true},
      {"delete from t; drop table u", false},
      {"insert into t values (9); insert into t values (10)", false},
      {"insert into t values (11); -- a comment\ndrop table u", false},
      {"insert into t values (12);;x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    OdbcStatement direct(db.connection.handle());
    EXPECT_EQ(direct.execDirect(c.sql), c.accepted ? SQL_SUCCESS : SQL_ERROR);
    EXPECT_EQ(direct.diagnostic(), c.accepted ? "" : refused);
    // The same text is only prepared here and never executed, so an accepted one adds no second
    // row to t.
    OdbcStatement prepared(db.connection.handle());
    EXPECT_EQ(prepared.prepare(c.sql), c.accepted ? SQL_SUCCESS : SQL_ERROR);
    EXPECT_EQ(prepared.diagnostic(), c.accepted ? "" : refused);
  }
  // Nothing of a refused text ran, and each accepted one ran once.
  EXPECT_EQ(queryRows(db.dir.file("shop.db"), "select group_concat(x) from t"),
            std::vector<std::string>{"1,2,3,4,5,6,7,8"});
  // The query itself needs the table u, so an answer of 0 also shows that no "drop table u" took
  // effect.
  EXPECT_EQ(queryRows(db.dir.file("shop.db"), "select count(*) from u"),
            std::vector<std::string>{"0"});
}

TEST(StandinStatementTest, TwoThreadsInsertThroughOneConnectionAtOnce) {
  OpenDatabase db("create table k(thread integer, n integer);");
  // Each thread has its own statement, buffers and lengths, and shares only the connection. A
  // failed ASSERT returns from this lambda alone, so the other thread carries on and both can
  // still be joined.
  auto insertRows = [&db](const std::string& thread) {
    OdbcStatement insert(db.connection.handle());
    ASSERT_EQ(insert.prepare("insert into k values (?, ?)"), SQL_SUCCESS);
    std::vector<std::string> buffers;
    std::vector<SQLLEN> lengths;
    for (int n = 0; n < 300; ++n) {
      ASSERT_EQ(executeWith(insert, {thread, std::to_string(n)}, buffers, lengths), SQL_SUCCESS)
          << insert.diagnostic();
    }
  };
  std::thread first(insertRows, "1"), second(insertRows, "2");
  // Both threads are joined before the rows are counted, and before db, which they use by
  // reference, goes out of scope.
  first.join();
  second.join();
  // Each thread inserts 0 to 299, whose sum is 299 * 300 / 2 = 44850. Count and sum per thread
  // would show a lost row or a value that crossed between the threads.
  EXPECT_EQ(queryRows(db.dir.file("shop.db"),
                      "select thread, count(*), sum(n) from k group by thread order by thread"),
            (std::vector<std::string>{"1|300|44850", "2|300|44850"}));
}

}  // namespace
