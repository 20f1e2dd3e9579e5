// A real PostgreSQL server as the new database, through psqlODBC with an odbc: argument; the
// old database is a SQLite file served by the stand-in. Every test starts its own private
// server (PrivatePostgres) and stops it on the way out.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"
#include "tests/common/PrivatePostgres.h"
#include "tests/common/PrivateServerTest.h"

namespace {

class PostgresTargetTest : public PrivateServerTest<PrivatePostgres> {
 protected:
  RunResult convert(const std::string& script, const std::vector<std::string>& environment = {}) {
    writeFile(dir_.file("convert.rhs"), script);
    return runRowhaul({oldFile_, "odbc:" + server_->connectString(), dir_.file("convert.rhs")},
                      environment);
  }

  // The other way: the server as the old database, a SQLite file as the new one.
  RunResult convertFromServer(const std::string& script,
                              const std::vector<std::string>& environment = {}) {
    writeFile(dir_.file("convert.rhs"), script);
    return runRowhaul({"odbc:" + server_->connectString(), newFile_, dir_.file("convert.rhs")},
                      environment);
  }

  TempDir dir_;
  std::string oldFile_ = dir_.file("old.db");
  std::string newFile_ = dir_.file("new.db");
};

// The doubles of a SQLite file's column, as SQLite holds them, in rowid order.
std::vector<double> sqliteDoubles(const std::string& database, const std::string& query) {
  std::vector<double> values;
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, query.c_str(), -1, &statement, nullptr), SQLITE_OK);
  while (statement && sqlite3_step(statement) == SQLITE_ROW) {
    EXPECT_EQ(sqlite3_column_type(statement, 0), SQLITE_FLOAT);
    values.push_back(sqlite3_column_double(statement, 0));
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return values;
}

// Bit for bit: 0.1 and the double next to it differ, -0.0 and 0.0 too.
std::vector<uint64_t> bits(const std::vector<double>& values) {
  std::vector<uint64_t> result;
  for (double value : values) {
    uint64_t pattern = 0;
    std::memcpy(&pattern, &value, sizeof pattern);
    result.push_back(pattern);
  }
  return result;
}

TEST_F(PostgresTargetTest, SqliteRowsArriveInTypedColumns) {
  runSql(oldFile_, R"(
    create table items (id integer, name text, price text, bought text, active text, note text,
                        obsolete text);
    insert into items values (1, 'Käse', '12.50', '1996-07-04', '1', 'O''Brien \ back', 'x');
    insert into items values (2, 'Smørrebrød', '7', '2001-12-31 00:00:00', 'true', null, 'x');
    insert into items values (3, '', '-0.5', '2020-02-29', 'f', 'two
lines', 'x');
  )");
  serverSql(R"(create table items (id integer primary key, name varchar(40), price numeric(10,2),
                                   bought date, active boolean, note text, label text))");
  RunResult result = convert(R"(table 'items' copy
  delete 'obsolete'
  preselect 'select name from items'
  add 'label' if #1 = '' then 'unnamed' else 'item ' | #1 endif
)");
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output, "rowhaul version 1.02\nprocessing table items\n");
  EXPECT_EQ(server_->rows("select * from items order by id"),
            (std::vector<std::string>{
                "1|Käse|12.50|1996-07-04|t|O'Brien \\ back|item Käse",
                "2|Smørrebrød|7.00|2001-12-31|t|NULL|item Smørrebrød",
                "3||-0.50|2020-02-29|f|two", "lines|unnamed"}));
}

// Which row of how many fails: first of all, first, middle and last of a batch of 3, of the
// default batch.
struct FailingInsert {
  int rows;
  int failing;
};

void PrintTo(const FailingInsert& c, std::ostream* out) {
  *out << c.failing << " of " << c.rows;
}

class PostgresFailingInsertTest : public PostgresTargetTest,
                                  public testing::WithParamInterface<FailingInsert> {};

// PostgreSQL aborts the whole transaction at a failed statement; psqlODBC's default
// statement-level rollback keeps what ran before it, which the commit then keeps. A batch that
// fails is undone the same way and sent again row by row: the failing row alone is reported,
// with the same lines (the server's diagnostic included) whatever the batch and commit sizes.
TEST_P(PostgresFailingInsertTest, LeavesExactlyTheRowsBeforeIt) {
  const FailingInsert& c = GetParam();
  std::string rows = "create table t (id integer, v text); insert into t values ";
  for (int i = 1; i <= c.rows; ++i) {
    rows += (i > 1 ? ",(" : "(") + std::to_string(i) + (i == c.failing ? ",'bad')" : ",'v')");
  }
  runSql(oldFile_, rows);
  std::vector<std::string> kept;
  for (int i = 1; i < c.failing; ++i) kept.push_back(std::to_string(i));
  std::string firstOutput;
  for (const char* batchRows : {"", "ROWHAUL_BATCH_ROWS=1", "ROWHAUL_BATCH_ROWS=3"})
  for (const char* commitRows : {"", "ROWHAUL_COMMIT_ROWS=2"}) {
    SCOPED_TRACE(std::string(batchRows) + " " + commitRows);
    serverSql("drop table if exists t; create table t (id integer, v text check (v <> 'bad'))");
    std::vector<std::string> environment;
    for (const char* setting : {batchRows, commitRows}) {
      if (*setting) environment.push_back(setting);
    }
    RunResult result = convert("table 't' copy order by 'id'\n", environment);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find("\nunable to insert into table t\nquery insert into t values "
                                 "('" + std::to_string(c.failing) + "','bad')\n"),
              std::string::npos)
        << result.output;
    if (firstOutput.empty()) firstOutput = result.output;
    EXPECT_EQ(result.output, firstOutput);
    EXPECT_EQ(server_->rows("select id from t order by id"), kept);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, PostgresFailingInsertTest,
                         testing::Values(FailingInsert{8, 1}, FailingInsert{8, 4},
                                         FailingInsert{8, 5}, FailingInsert{8, 6},
                                         FailingInsert{8, 8}, FailingInsert{1100, 501},
                                         FailingInsert{1100, 1000}, FailingInsert{1100, 1050}),
                         [](const testing::TestParamInfo<FailingInsert>& info) {
                           return "Row" + std::to_string(info.param.failing) + "Of" +
                                  std::to_string(info.param.rows);
                         });

// A foreign key the server checks at commit: the failing row is found and reported as a failed
// insert, with the server's diagnostic and its query line, and the rows before it stay; a
// clearing that such a key refuses is undone and fails as a delete.
TEST_F(PostgresTargetTest, DeferredKeyRefusingACommitNamesTheRowAndKeepsTheRowsBeforeIt) {
  runSql(oldFile_, "create table p(id integer); insert into p values (1), (2);"
                   "create table c(id integer, pid integer); insert into c values (1, 1),"
                   " (2, 2), (3, 1), (4, 9), (5, 2);");
  for (const char* commitRows : {"", "ROWHAUL_COMMIT_ROWS=2"}) {
    SCOPED_TRACE(commitRows);
    serverSql("drop table if exists c; drop table if exists p;"
              "create table p(id integer primary key);"
              "create table c(id integer, pid integer references p deferrable initially deferred)");
    RunResult result = convert("table 'p' copy order by 'id'\ntable 'c' copy order by 'id'\n",
                               *commitRows ? std::vector<std::string>{commitRows}
                                           : std::vector<std::string>{});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(toolLines(result.output),
              (std::vector<std::string>{"processing table p", "processing table c",
                                        "unable to insert into table c",
                                        "query insert into c values ('4','9')"}))
        << result.output;
    EXPECT_NE(result.output.find("SQL error 23503"), std::string::npos) << result.output;
    EXPECT_EQ(server_->rows("select id from c order by id"),
              (std::vector<std::string>{"1", "2", "3"}));
  }
  RunResult result = convert("table 'p' copy\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(toolLines(result.output),
            (std::vector<std::string>{
                "unable to delete table p",
                "table c, which refers to table p through a foreign key, still holds rows"}))
      << result.output;
  EXPECT_EQ(server_->rows("select id from p order by id"), (std::vector<std::string>{"1", "2"}));
}

// psqlODBC hands over a date it cannot show as no calendar date ("0000-00-00" for infinity,
// "1000-00-00" for the year 10000): the table fails with a line naming the column and the
// value, and nothing of it is stored; the rows before it are kept.
TEST_F(PostgresTargetTest, DateTheDriverCannotShowFailsTheTable) {
  runSql(newFile_, "create table d(id integer, d text);");
  const char* const values[][2] = {{"infinity", "0000-00-00"}, {"-infinity", "0000-00-00"},
                                   {"10000-01-01", "1000-00-00"}};
  for (const auto& value : values) {
    SCOPED_TRACE(value[0]);
    serverSql(std::string("drop table if exists d; create table d(id integer, d date);"
                          "insert into d values (1, '2020-02-29'), (2, '0044-03-15 BC'),"
                          " (3, '") + value[0] + "'), (4, '2021-01-01')");
    RunResult result = convertFromServer("table 'd' copy order by 'id'\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(toolLines(result.output),
              (std::vector<std::string>{"processing table d",
                                        std::string("column d of table d holds '") + value[1] +
                                            "', which is no calendar date"}))
        << result.output;
    EXPECT_EQ(queryRows(newFile_, "select * from d order by id"),
              (std::vector<std::string>{"1|2020-02-29", "2|0044-03-15"}));
  }
}

// psqlODBC's dates arrive as the text it makes of them, fetched ahead in blocks or in turn:
// days of many years apart, the first and last days of the calendar it shows, leap days, BC
// dates (shown without their era), NULLs, and the days around today in every year of the last
// thirty, whose month and day psqlODBC also gives a date it cannot read.
TEST_F(PostgresTargetTest, DatesArriveAsTheirText) {
  serverSql("drop table if exists d; create table d(id serial, d date);"
            "insert into d(d) select case when i % 7 = 0 then null"
            " else date '1899-12-30' + i * 13 end from generate_series(1, 6000) i;"
            "insert into d(d) select current_date + o - make_interval(years => y)"
            " from generate_series(0, 30) y, generate_series(-1, 1) o;"
            "insert into d(d) values ('0001-01-01'), ('9999-12-31'), ('2000-02-29'),"
            " ('1900-02-28'), ('0044-03-15 BC'), ('4713-01-01 BC'), (null)");
  const std::vector<std::string> expected =
      server_->rows("select id, coalesce(to_char(d, 'YYYY-MM-DD'), 'NULL') from d order by id");
  ASSERT_EQ(expected.size(), 6000u + 31 * 3 + 7);
  for (const char* prefetch : {"", "ROWHAUL_PREFETCH=0"}) {
    SCOPED_TRACE(prefetch);
    runSql(newFile_, "drop table if exists d; create table d(id integer, d text);");
    RunResult result = convertFromServer("table 'd' copy order by 'id'\n",
                                         *prefetch ? std::vector<std::string>{prefetch}
                                                   : std::vector<std::string>{});
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(queryRows(newFile_, "select id, ifnull(d, 'NULL') from d order by id"), expected);
  }
}

// The same dates through a lookup, a preselect and an evaluate query fail the table with a line
// naming the query's column and the value; the rows before it are kept.
TEST_F(PostgresTargetTest, DateOfAQueryTheDriverCannotShowFailsTheTable) {
  runSql(newFile_, "create table k(id integer, v text);");
  serverSql("create table k(id integer); insert into k values (1), (2), (3);"
            "create table dates(id integer, d date);"
            "insert into dates values (1, '2020-02-29'), (2, 'infinity'), (3, '2021-01-01')");
  struct Case {
    const char* script;
    const char* line;
  };
  const Case cases[] = {
      {"  add 'v' lookup('select d from dates where id = ?', column('id'))\n",
       "column d of lookup for table k holds '0000-00-00', which is no calendar date:"
       " select d from dates where id = ?"},
      {"  add 'v' #2\n  preselect 'select id, d from dates order by id'\n",
       "column d of preselect for table k holds '0000-00-00', which is no calendar date:"
       " select id, d from dates order by id"},
      {"  add 'v' evaluate('select d from dates order by id')\n",
       "column d of evaluate for table k holds '0000-00-00', which is no calendar date:"
       " select d from dates order by id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    runSql(newFile_, "delete from k");
    RunResult result = convertFromServer(std::string("table 'k' copy order by 'id'\n") + c.script);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(toolLines(result.output),
              (std::vector<std::string>{"processing table k", c.line}))
        << result.output;
    EXPECT_EQ(queryRows(newFile_, "select * from k"), std::vector<std::string>{"1|2020-02-29"});
  }
}

struct TypedText {
  const char* type;
  const char* text;
};

// The texts of one kind of column type; each kind is a test entry with a server of its own.
struct TypedTexts {
  const char* name;
  std::vector<TypedText> cases;
};

void PrintTo(const TypedTexts& t, std::ostream* out) { *out << t.name; }

const TypedTexts kTypedTexts[] = {
    {"Integers",
     {{"integer", "42"},
      {"integer", " 7 "},
      {"integer", "-0"},
      {"integer", "1e2"},
      {"integer", "x"},
      {"integer", ""},
      {"integer", "2147483648"},
      {"bigint", "9000000000"}}},
    {"Numbers",
     {{"numeric(10,2)", "18.0000"},
      {"numeric(10,2)", "1e2"},
      {"numeric(10,2)", " 3 "},
      {"numeric(10,2)", "1,5"},
      {"double precision", "0.15000001"}}},
    {"DatesAndTimes",
     {{"date", "1996-07-04"},
      {"date", "1994-08-04 00:00:00"},
      {"date", "1996-7-4"},
      {"date", "1900-01-00 00:00:00"},
      {"date", "x"},
      {"date", "07/04/1996"},
      {"date", "July 4, 1996"},
      {"date", "19960704"},
      {"time", "10:11:12"}}},
    {"Timestamps",
     {{"timestamp", "1996-07-04T10:11:12"},
      {"timestamp", "07/04/1996 10:11"},
      {"timestamp", "1996-07-04 10:11:12"},
      {"timestamp", "1996-07-04"},
      {"timestamp", "1996-07-04 10:11:12.5"}}},
    {"Booleans",
     {{"boolean", "1"},
      {"boolean", "0"},
      {"boolean", "true"},
      {"boolean", "f"},
      {"boolean", "yes"},
      {"boolean", "x"}}},
};

class PostgresTypedColumnTest : public PostgresTargetTest,
                                public testing::WithParamInterface<TypedTexts> {};

// Every value is bound as text with the target column's type; the column takes it as it
// would take the same text written as a quoted literal, and refuses what the literal refuses.
TEST_P(PostgresTypedColumnTest, TakesTextsAsQuotedLiteralsWould) {
  runSql(oldFile_, "create table v (value text); insert into v values ('');");
  for (const TypedText& c : GetParam().cases) {
    SCOPED_TRACE(std::string(c.type) + " '" + c.text + "'");
    std::string literal;
    const bool literalTaken =
        server_->run("select ('" + std::string(c.text) + "'::" + c.type + ")::text", &literal);
    if (literalTaken) literal.pop_back();  // psql's line end
    runSql(oldFile_, "update v set value = '" + std::string(c.text) + "'");
    serverSql("drop table if exists v; create table v (value " + std::string(c.type) + ")");

    RunResult result = convert("table 'v' copy\n");
    EXPECT_EQ(result.status, literalTaken ? 0 : 1) << result.output;
    EXPECT_EQ(server_->rows("select value::text from v"),
              literalTaken ? std::vector<std::string>{literal} : std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PostgresTypedColumnTest, testing::ValuesIn(kTypedTexts),
                         [](const testing::TestParamInfo<TypedTexts>& info) {
                           return std::string(info.param.name);
                         });

// Binary values byte for byte, both ways: SQLite BLOBs into bytea and bytea into BLOBs, texts
// into bytea as their bytes (never read as hex digits), bytea into a text column as hex text.
TEST_F(PostgresTargetTest, BinaryValuesArriveByteForByteBothWays) {
  runSql(oldFile_, "create table b (id integer, v blob, t text);"
                   "insert into b values (1, x'00FF10', 'hello'), (2, x'', ''), (3, NULL, NULL),"
                   " (4, x'214E554C4C', '!NULL'), (5, zeroblob(3000), 'O''Brien \\ x'),"
                   " (6, x'5C78', 'Käse');");
  serverSql("drop table if exists b; create table b (id integer, v bytea, t bytea)");
  RunResult result = convert("table 'b' copy order by 'id'\n");
  ASSERT_EQ(result.status, 0) << result.output;
  const std::vector<std::string> bytea = {
      "1|00ff10|68656c6c6f", "2||", "3|NULL|NULL", "4|214e554c4c|NULL",
      "5|" + std::string(6000, '0') + "|4f27427269656e205c2078", "6|5c78|4bc3a47365"};
  EXPECT_EQ(server_->rows("select id, encode(v, 'hex'), encode(t, 'hex') from b order by id"),
            bytea);

  runSql(newFile_, "create table b (id integer, v blob, t text);");
  result = convertFromServer("table 'b' copy order by 'id'\n");
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(queryRows(newFile_, "select id, quote(v), t from b order by id"),
            (std::vector<std::string>{"1|X'00FF10'|68656c6c6f", "2|X''|", "3|NULL|NULL",
                                      "4|X'214E554C4C'|NULL",
                                      "5|X'" + std::string(6000, '0') + "'|4f27427269656e205c2078",
                                      "6|X'5C78'|4bc3a47365"}));
}

// A binary value that is the whole value of a binary column keeps its bytes through column(), #n
// and lookup(), both ways; where it is part of a value, or goes into a text column by itself
// alone, it is the driver's hex text as before. The server as the old database takes the
// arguments of a lookup as texts for its integer key.
TEST_F(PostgresTargetTest, BinaryValuesThroughTheScriptArriveByteForByteBothWays) {
  const std::string big = "cast(replace(hex(zeroblob(349526)), '00', x'00FF41') as blob)";
  runSql(oldFile_, "create table b (id integer, v blob);"
                   "insert into b values (1, x'00'), (2, x'FF'), (3, x''), (4, NULL),"
                   " (5, " + big + "), (6, x'214E554C4C');");
  serverSql("drop table if exists b; create table b (id integer, c bytea, p bytea, l bytea,"
            "                                        x text)");
  const std::string script =
      "table 'b' copy order by 'id'\n"
      "  delete 'v'\n"
      "  add 'c' column('v')\n"
      "  add 'p' #1\n"
      "  add 'l' lookup('select v from b where id = ?', column('id'))\n"
      "  preselect 'select v from b order by id'\n";
  RunResult result = convert(script + "  add 'x' '<' | column('v') | '>'\n");
  ASSERT_EQ(result.status, 0) << result.output;
  const std::string bigHex = "repeat('00ff41', 349526)";
  EXPECT_EQ(server_->rows("select id, encode(c, 'hex'), encode(p, 'hex'), encode(l, 'hex'), x"
                          " from b where id <> 5 order by id"),
            (std::vector<std::string>{"1|00|00|00|<00>", "2|ff|ff|ff|<FF>", "3||||<>",
                                      "4|NULL|NULL|NULL|<!NULL>", "6|214e554c4c|214e554c4c|"
                                      "214e554c4c|<214E554C4C>"}));
  EXPECT_EQ(server_->rows("select encode(c, 'hex') = " + bigHex + ", p = c, l = c,"
                          " x = '<' || upper(" + bigHex + ") || '>' from b where id = 5"),
            std::vector<std::string>{"t|t|t|t"});

  // The other way, with a lookup by an integer key.
  serverSql("drop table if exists k; create table k (id integer, v bytea);"
            "insert into k select id, c from b;"
            "drop table if exists b; create table b (id integer, v bytea);"
            "insert into b select id, v from k;");
  runSql(newFile_, "create table b (id integer, c blob, p blob, l blob, x text);");
  result = convertFromServer(
      "table 'b' copy order by 'id'\n"
      "  delete 'v'\n"
      "  add 'c' column('v')\n"
      "  add 'p' #1\n"
      "  add 'l' lookup('select v from k where id = ?', column('id'))\n"
      "  add 'x' column('v')\n"
      "  preselect 'select v from b order by id'\n");
  ASSERT_EQ(result.status, 0) << result.output;
  // The column read whole for c is read as bytes: as a text it is their hex in upper case.
  EXPECT_EQ(queryRows(newFile_, "select id, quote(c), quote(p), quote(l), x from b where id <> 5"
                                " order by id"),
            (std::vector<std::string>{"1|X'00'|X'00'|X'00'|00", "2|X'FF'|X'FF'|X'FF'|FF",
                                      "3|X''|X''|X''|", "4|NULL|NULL|NULL|NULL",
                                      "6|X'214E554C4C'|X'214E554C4C'|X'214E554C4C'|214E554C4C"}));
  EXPECT_EQ(queryRows(newFile_, "select c = " + big + ", p = c, l = c from b where id = 5"),
            std::vector<std::string>{"1|1|1"});

  // column() finds a name spelt otherwise only in case unless two columns are spelt so.
  serverSql("drop table if exists t; create table t (id integer, \"Name\" text, \"NAME\" text);"
            "insert into t values (1, 'a', 'b')");
  runSql(newFile_, "create table t (id integer, v text);");
  const std::string section = "table 't' copy delete 'Name' delete 'NAME' add 'v' ";
  result = convertFromServer(section + "column('Name') | column('NAME') | column('ID')\n");
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(queryRows(newFile_, "select * from t"), std::vector<std::string>{"1|ab1"});
  result = convertFromServer(section + "column('name')\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(toolLines(result.output),
            (std::vector<std::string>{"processing table t",
                                      "column name matches both Name and NAME, which differ only "
                                      "in case"}));
}

// Doubles (infinities included) and 64-bit integers arrive exactly, both ways: the texts they
// travel as read back as the same numbers, bit for bit.
TEST_F(PostgresTargetTest, DoublesAndBigIntegersRoundTripExactlyBothWays) {
  const std::vector<std::string> doubles = {
      "0.1", "0.3333333333333333", "1e+308", "2.2250738585072014e-308", "5e-324",
      "123456789.12345679", "9007199254740993", "-1.5", "0.30000000000000004", "1e999",
      "-1e999"};
  const std::vector<std::string> integers = {"9223372036854775807", "-9223372036854775808",
                                             "9007199254740993", "0", "-1",
                                             "1000000000000", "42", "7", "8", "9", "10"};
  std::vector<double> expected;
  std::string values;
  for (size_t i = 0; i < doubles.size(); ++i) {
    expected.push_back(std::strtod(doubles[i].c_str(), nullptr));
    values += (i ? ",(" : "(") + std::to_string(i + 1) + "," + doubles[i] + "," + integers[i] + ")";
  }
  std::vector<std::string> integerRows;
  for (size_t i = 0; i < integers.size(); ++i) {
    integerRows.push_back(std::to_string(i + 1) + "|" + integers[i]);
  }

  runSql(oldFile_, "create table n (id integer, d real, i integer); insert into n values " +
                       values + ";");
  serverSql("drop table if exists n; create table n (id integer, d double precision, i bigint)");
  RunResult result = convert("table 'n' copy order by 'id'\n");
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(server_->rows("select id, i from n order by id"), integerRows);
  // float8send gives the bits the server holds.
  std::vector<std::string> serverBits = server_->rows(
      "select encode(float8send(d), 'hex') from n order by id");
  ASSERT_EQ(serverBits.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(bits(expected)[i]));
    EXPECT_EQ(serverBits[i], hex) << doubles[i];
  }

  runSql(newFile_, "create table n (id integer, d real, i integer);");
  result = convertFromServer("table 'n' copy order by 'id'\n");
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(bits(sqliteDoubles(newFile_, "select d from n order by id")), bits(expected));
  EXPECT_EQ(queryRows(newFile_, "select id, i from n order by id"), integerRows);
  EXPECT_EQ(queryRows(newFile_, "select count(*) from n where typeof(i) <> 'integer'"),
            std::vector<std::string>{"0"});
}

// Identity, serial and stored generated columns that the script gives no value are left to the
// server, which --check names (the generated one recognised by the server's refusal of any
// value for it); a value the script gives is sent, and the server refuses it for a generated
// column as it refuses any bad insert. An ordinary column without a value still fails.
TEST_F(PostgresTargetTest, ColumnsTheServerFillsAreLeftToIt) {
  runSql(oldFile_, "create table items (name text, city text);"
                   "insert into items values ('Ann', 'Rome'), ('Bob', 'Oslo'), ('Cy', 'Bern');");
  const std::string items =
      "drop table if exists items; create table items (id integer generated always as identity,"
      " number serial, code bigint generated by default as identity, name text,"
      " name_upper text generated always as (upper(name)) stored, city text";
  struct Case {
    std::string script;
    std::vector<std::string> options;
    std::string extraColumns;
    int status;
    std::vector<std::string> lines;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases = {
      {"table 'items' copy\n", {}, "", 0, {"processing table items"},
       {"1|1|1|Ann|ANN|Rome", "2|2|2|Bob|BOB|Oslo", "3|3|3|Cy|CY|Bern"}},
      {"table 'items' copy\n", {"--check"}, "", 0,
       {"checking table items", "the database fills column id (identity or auto-increment)",
        "the database fills column number (identity or auto-increment)",
        "the database fills column code (identity or auto-increment)",
        "the database fills column name_upper (generated)", "check: 0 failures, 0 warnings"},
       {}},
      {"table 'items' copy\n  add 'code' 100 | #1\n  preselect 'select rowid from items'\n", {},
       "", 0, {"processing table items"},
       {"1|1|1001|Ann|ANN|Rome", "2|2|1002|Bob|BOB|Oslo", "3|3|1003|Cy|CY|Bern"}},
      {"table 'items' copy\n  add 'name_upper' null\n", {}, "", 1,
       {"processing table items", "unable to insert into table items",
        "query insert into items (name, name_upper, city) values ('Ann',null,'Rome')"},
       {}},
      {"table 'items' copy\n", {}, ", note text default 'none'", 1,
       {"processing table items", "Cant find a value for column note in target database"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script + c.extraColumns);
    serverSql(items + c.extraColumns + ")");
    writeFile(dir_.file("convert.rhs"), c.script);
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(),
                     {oldFile_, "odbc:" + server_->connectString(), dir_.file("convert.rhs")});
    RunResult result = runRowhaul(arguments);
    EXPECT_EQ(result.status, c.status) << result.output;
    EXPECT_EQ(toolLines(result.output), c.lines) << result.output;
    EXPECT_EQ(server_->rows("select * from items order by id"), c.rows);
  }
}

// --check on the server: its foreign keys name an order that works, the target keeps its rows,
// and with the server as the old database the queries are described (where psqlODBC meets the
// server's refusals) but never run: the sequence a preselect would advance is not advanced.
TEST_F(PostgresTargetTest, CheckReadsTheServerAndRunsNothingOnIt) {
  runSql(oldFile_, "create table customer (id integer, name text);"
                   "insert into customer values (1, 'Ann');"
                   "create table orders (id integer, customer_id integer);"
                   "insert into orders values (10, 1);");
  serverSql("create table customer (id integer primary key, name text, status text);"
            "create table orders (id integer primary key, customer_id integer references customer);"
            "insert into customer values (9, 'old', 'x'); insert into orders values (90, 9);"
            "create sequence s;");
  writeFile(dir_.file("convert.rhs"), "table 'customer' copy\n  add 'status' 'new'\n"
                                      "  add 'x' 'y'\ntable 'orders' copy\n");
  RunResult result = runRowhaul(
      {"--check", oldFile_, "odbc:" + server_->connectString(), dir_.file("convert.rhs")});
  EXPECT_EQ(result.status, 1) << result.output;
  EXPECT_EQ(toolLines(result.output),
            (std::vector<std::string>{
                "checking table customer", "Warning: unable to find column x for adding",
                "checking table orders",
                "table customer is cleared before table orders, which refers to it through a "
                "foreign key",
                "sections in an order that works: table 'orders' clear, table 'customer' copy, "
                "table 'orders' copy",
                "check: 1 failure, 1 warning"}));
  EXPECT_EQ(server_->rows("select * from customer"), std::vector<std::string>{"9|old|x"});
  EXPECT_EQ(server_->rows("select * from orders"), std::vector<std::string>{"90|9"});

  runSql(dir_.file("new.db"), "create table t (id integer, n text);");
  writeFile(dir_.file("convert.rhs"),
            "table 't' replace\n  preselect 'select nextval(chr(115)::regclass), 1'\n"
            "  add 'id' #1\n  add 'n' #3\n"
            "table 't' replace\n  add 'id' 2\n  add 'n' evaluate('select nosuch from customer')\n");
  result = runRowhaul({"--check", "odbc:" + server_->connectString(), dir_.file("new.db"),
                       dir_.file("convert.rhs")});
  EXPECT_EQ(result.status, 1) << result.output;
  EXPECT_EQ(toolLines(result.output),
            (std::vector<std::string>{
                "checking table t",
                "Error: preselect index too big: #3, the preselect gives 2 columns",
                "checking table t", "Error executeing preselect for table t",
                "check: 2 failures, 0 warnings"}));
  EXPECT_NE(result.output.find("column \"nosuch\" does not exist"), std::string::npos)
      << result.output;
  EXPECT_EQ(server_->rows("select is_called from s"), std::vector<std::string>{"f"});
}


// Tables of a schema named as "schema.table": the check finds their foreign keys and counts the
// child's rows in its own schema (not the empty table of its name on the search path), and a
// clearing the key refuses names the child that holds rows.
TEST_F(PostgresTargetTest, ForeignKeysOfSchemaQualifiedSections) {
  runSql(oldFile_, "create table customer (id integer, name text);"
                   "insert into customer values (1, 'Ann');"
                   "create table orders (id integer, customer_id integer);");
  serverSql("create schema nw; create table nw.customer (id integer primary key, name text);"
            "create table nw.\"Orders\" (id integer primary key,"
            " customer_id integer references nw.customer);"
            "insert into nw.customer values (9, 'old'); insert into nw.\"Orders\" values (90, 9);"
            "create table \"Orders\" (id integer);");
  writeFile(dir_.file("convert.rhs"), "table 'nw.customer' copy from 'customer'\n"
                                      "table 'nw.Orders' copy from 'orders'\n");
  const std::vector<std::string> arguments = {oldFile_, "odbc:" + server_->connectString(),
                                              dir_.file("convert.rhs")};
  std::vector<std::string> check = arguments;
  check.insert(check.begin(), "--check");
  RunResult result = runRowhaul(check);
  EXPECT_EQ(result.status, 1) << result.output;
  EXPECT_EQ(toolLines(result.output),
            (std::vector<std::string>{
                "checking table nw.customer", "checking table nw.Orders",
                "table nw.customer is cleared before table nw.Orders, which refers to it through "
                "a foreign key",
                "sections in an order that works: table 'nw.Orders' clear, table 'nw.customer' "
                "copy, table 'nw.Orders' copy",
                "check: 1 failure, 0 warnings"}));
  result = runRowhaul(arguments);
  EXPECT_EQ(result.status, 1) << result.output;
  EXPECT_NE(result.output.find("unable to delete table nw.customer\ntable nw.Orders, which refers"
                               " to table nw.customer through a foreign key, still holds rows\n"),
            std::string::npos)
      << result.output;
  EXPECT_EQ(server_->rows("select * from nw.customer"), std::vector<std::string>{"9|old"});
}

// psqlODBC as the old database, read in blocks of 250 rows: each block fetched while the rows
// before it are written, its values longer than their buffers read whole before the next
// fetch. Fetched ahead or in turn, every row arrives whole and in order.
TEST_F(PostgresTargetTest, ServerRowsFetchedAheadArriveWholeAndInOrder) {
  serverSql("drop table if exists t; create table t (id integer, v text);"
            "insert into t select i, case when i % 10 = 0 then repeat(chr(97 + i % 26), 3000 + i)"
            " when i % 7 = 0 then null else 'v' || i end from generate_series(1, 1000) i");
  const std::vector<std::string> expected =
      server_->rows("select id, coalesce(v, 'NULL') from t order by id");
  ASSERT_EQ(expected.size(), 1000u);
  for (const char* prefetch : {"", "ROWHAUL_PREFETCH=0"}) {
    SCOPED_TRACE(prefetch);
    runSql(newFile_, "drop table if exists t; create table t (id integer, v text);");
    RunResult result = convertFromServer("table 't' copy order by 'id'\n",
                                         *prefetch ? std::vector<std::string>{prefetch}
                                                   : std::vector<std::string>{});
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "rowhaul version 1.02\nprocessing table t\n");
    EXPECT_EQ(queryRows(newFile_, "select id, v from t order by rowid"), expected);
  }
}

// psqlODBC's cursor fetches at least as many rows per round trip as a fetch asks for, whatever
// its Fetch setting, and holds them as hex text: rows of 100 to 320 KB values are asked for a
// few at a time, so that no round trip brings more than a few MiB of them (the server's log
// shows every FETCH), while the rows of other sizes around them, and the fetches of a few rows
// that psqlODBC adds to reach a block's end, keep every value whole and in order.
TEST_F(PostgresTargetTest, WideServerRowsAreFetchedAFewAtATimeAndArriveWhole) {
  serverSql("drop table if exists t; create table t (id integer, v bytea);"
            "insert into t select i, case when i % 9 = 0 then null"
            " when i % 4 = 0 then decode(md5(i::text), 'hex')"
            " else decode(repeat(md5(i::text), 6000 + 300 * i), 'hex') end"
            " from generate_series(1, 48) i;"
            "alter database postgres set log_statement = 'all'");
  const std::vector<std::string> expected =
      server_->rows("select id, coalesce(upper(encode(v, 'hex')), 'NULL') from t order by id");
  ASSERT_EQ(expected.size(), 48u);
  constexpr size_t kShortestLong = 16 * 6300;
  const std::string log = server_->socketFolder() + "/data/server.log";
  for (const char* prefetch : {"", "ROWHAUL_PREFETCH=0"}) {
    SCOPED_TRACE(prefetch);
    runSql(newFile_, "drop table if exists t; create table t (id integer, v blob);");
    writeFile(dir_.file("convert.rhs"), "table 't' copy order by 'id'\n");
    const size_t logged = readFile(log).size();
    RunResult result =
        runRowhaul({"odbc:" + server_->connectString() + "UseDeclareFetch=1;Fetch=3;", newFile_,
                    dir_.file("convert.rhs")},
                   *prefetch ? std::vector<std::string>{prefetch} : std::vector<std::string>{});
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(
        queryRows(newFile_, "select id, iif(v is null, 'NULL', hex(v)) from t order by rowid"),
        expected);
    const std::string run = readFile(log).substr(logged);
    // "fetch N in <cursor>", alone or after the cursor's declaration or a savepoint.
    size_t fetches = 0, mostRows = 0;
    for (size_t at = run.find("fetch "); at != std::string::npos; at = run.find("fetch ", at + 1)) {
      const size_t first = at + 6;
      size_t end = first;
      while (end < run.size() && std::isdigit(static_cast<unsigned char>(run[end]))) ++end;
      if (end == first || run.compare(end, 4, " in ") != 0) continue;
      ++fetches;
      mostRows = std::max<size_t>(mostRows, std::stoul(run.substr(first, end - first)));
    }
    ASSERT_GT(fetches, 0u) << "the server's log shows no FETCH:\n" << run.substr(0, 2000);
    EXPECT_LE(mostRows * kShortestLong, size_t{4} << 20) << mostRows << " rows in one fetch";
  }
}

// The sizes of the "fetch N in <cursor>" statements in a part of the server's log.
std::vector<size_t> loggedFetches(const std::string& log) {
  std::vector<size_t> sizes;
  for (size_t at = log.find("fetch "); at != std::string::npos; at = log.find("fetch ", at + 1)) {
    size_t end = at + 6;
    while (end < log.size() && std::isdigit(static_cast<unsigned char>(log[end]))) ++end;
    if (end > at + 6 && log.compare(end, 4, " in ") == 0) {
      sizes.push_back(std::stoul(log.substr(at + 6, end - at - 6)));
    }
  }
  return sizes;
}

// Blocks of short rows divide psqlODBC's rounds of Fetch=1000 rows, fetched ahead or in turn:
// every round trip of the cursor brings a whole round, none only the few rows a block lacks
// at the end of one.
TEST_F(PostgresTargetTest, BlocksOfShortRowsTakeWholeRoundsOfTheCursor) {
  serverSql("drop table if exists t; create table t (id integer, v varchar(20));"
            "insert into t select i, 'v' || i from generate_series(1, 3500) i;"
            "alter database postgres set log_statement = 'all'");
  const std::vector<std::string> expected = server_->rows("select id, v from t order by id");
  const std::string log = server_->socketFolder() + "/data/server.log";
  for (const char* prefetch : {"", "ROWHAUL_PREFETCH=0"}) {
    SCOPED_TRACE(prefetch);
    runSql(newFile_, "drop table if exists t; create table t (id integer, v text);");
    writeFile(dir_.file("convert.rhs"), "table 't' copy order by 'id'\n");
    const size_t logged = readFile(log).size();
    RunResult result =
        runRowhaul({"odbc:" + server_->connectString() + "UseDeclareFetch=1;Fetch=1000;",
                    newFile_, dir_.file("convert.rhs")},
                   *prefetch ? std::vector<std::string>{prefetch} : std::vector<std::string>{});
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(queryRows(newFile_, "select id, v from t order by rowid"), expected);
    const std::vector<size_t> fetches = loggedFetches(readFile(log).substr(logged));
    ASSERT_GE(fetches.size(), 4u);
    EXPECT_EQ(std::count(fetches.begin(), fetches.end(), 1000u),
              static_cast<std::ptrdiff_t>(fetches.size()));
  }
}

// A refused row's diagnostic is shown whole, past 256 bytes: the server names the constraint
// and repeats the row, and psqlODBC adds a line of its own at the end.
TEST_F(PostgresTargetTest, LongDiagnosticsAreShownWhole) {
  const std::string constraint(63, 'c');
  runSql(oldFile_, "create table t (id integer, v text); insert into t values (1, '" +
                       std::string(600, 'v') + "');");
  serverSql("create table t (id integer, v text constraint " + constraint +
            " check (length(v) < 10))");
  RunResult result = convert("table 't' copy\n");
  EXPECT_EQ(result.status, 1);
  const size_t start = result.output.find("Error from sqlio: 'SQL error 23514: ");
  const size_t end = result.output.find("Error while executing the query'\n");
  ASSERT_NE(start, std::string::npos) << result.output;
  ASSERT_NE(end, std::string::npos) << result.output;
  EXPECT_GT(end - start, 256u);
  EXPECT_NE(result.output.find("violates check constraint \"" + constraint + "\""),
            std::string::npos);
}
}  // namespace
