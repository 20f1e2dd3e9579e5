// A real PostgreSQL server as the new database, through psqlODBC with an odbc: argument; the
// old database is a SQLite file served by the stand-in. Every test starts its own private
// server (PrivatePostgres) and stops it on the way out.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"
#include "tests/common/PrivatePostgres.h"

namespace {

class PostgresTargetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ROWHAUL_REQUIRE(missingPostgres());
    server_ = std::make_unique<PrivatePostgres>();
    ASSERT_EQ(server_->problem(), "");
  }

  // Creates the target tables (dropping what an earlier case left).
  void targetSql(const std::string& sql) {
    std::string output;
    ASSERT_TRUE(server_->run(sql, &output)) << output;
  }

  RunResult convert(const std::string& script, const std::vector<std::string>& environment = {}) {
    writeFile(dir_.file("convert.rhs"), script);
    return runRowhaul({oldFile_, "odbc:" + server_->connectString(), dir_.file("convert.rhs")},
                      environment);
  }

  std::unique_ptr<PrivatePostgres> server_;
  TempDir dir_;
  std::string oldFile_ = dir_.file("old.db");
};

TEST_F(PostgresTargetTest, SqliteRowsArriveInTypedColumns) {
  runSql(oldFile_, R"(
    create table items (id integer, name text, price text, bought text, active text, note text,
                        obsolete text);
    insert into items values (1, 'Käse', '12.50', '1996-07-04', '1', 'O''Brien \ back', 'x');
    insert into items values (2, 'Smørrebrød', '7', '2001-12-31 00:00:00', 'true', null, 'x');
    insert into items values (3, '', '-0.5', '2020-02-29', 'f', 'two
lines', 'x');
  )");
  targetSql(R"(create table items (id integer primary key, name varchar(40), price numeric(10,2),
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

// PostgreSQL aborts the whole transaction at a failed statement; psqlODBC's default
// statement-level rollback keeps what ran before it, which the commit then keeps.
TEST_F(PostgresTargetTest, FailingInsertLeavesExactlyTheRowsBeforeIt) {
  runSql(oldFile_, "create table t (id integer, v text);"
                   "insert into t values (1,'a'),(2,'b'),(3,'c'),(4,'d'),(5,'bad'),(6,'f');");
  struct Case {
    const char* commitRows;  // null: the default
    std::vector<std::string> kept;
  };
  const Case cases[] = {
      {"3", {"1", "2", "3", "4"}},
      {"1", {"1", "2", "3", "4"}},
      {"2", {"1", "2", "3", "4"}},
      {nullptr, {"1", "2", "3", "4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commitRows ? c.commitRows : "default");
    targetSql("drop table if exists t; create table t (id integer, v text check (v <> 'bad'))");
    std::vector<std::string> environment;
    if (c.commitRows) environment.push_back(std::string("ROWHAUL_COMMIT_ROWS=") + c.commitRows);
    RunResult result = convert("table 't' copy\n", environment);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find("\nunable to insert into table t\nquery insert into t values "
                                 "('5','bad')\n"),
              std::string::npos)
        << result.output;
    EXPECT_EQ(server_->rows("select id from t order by id"), c.kept);
  }
}

// Every value is bound as text with the target column's type; the column takes it as it
// would take the same text written as a quoted literal, and refuses what the literal refuses.
TEST_F(PostgresTargetTest, TypedColumnsTakeTextsAsQuotedLiteralsWould) {
  struct Case {
    const char* type;
    const char* text;
  };
  const Case cases[] = {
      {"integer", "42"},
      {"integer", " 7 "},
      {"integer", "-0"},
      {"integer", "1e2"},
      {"integer", "x"},
      {"integer", ""},
      {"integer", "2147483648"},
      {"bigint", "9000000000"},
      {"numeric(10,2)", "18.0000"},
      {"numeric(10,2)", "1e2"},
      {"numeric(10,2)", " 3 "},
      {"numeric(10,2)", "1,5"},
      {"double precision", "0.15000001"},
      {"date", "1996-07-04"},
      {"date", "1994-08-04 00:00:00"},
      {"date", "1996-7-4"},
      {"date", "1900-01-00 00:00:00"},
      {"date", "x"},
      {"date", "07/04/1996"},
      {"date", "July 4, 1996"},
      {"date", "19960704"},
      {"time", "10:11:12"},
      {"timestamp", "1996-07-04T10:11:12"},
      {"timestamp", "07/04/1996 10:11"},
      {"timestamp", "1996-07-04 10:11:12"},
      {"timestamp", "1996-07-04"},
      {"timestamp", "1996-07-04 10:11:12.5"},
      {"boolean", "1"},
      {"boolean", "0"},
      {"boolean", "true"},
      {"boolean", "f"},
      {"boolean", "yes"},
      {"boolean", "x"},
  };
  runSql(oldFile_, "create table v (value text); insert into v values ('');");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " '" + c.text + "'");
    std::string literal;
    const bool literalTaken =
        server_->run("select ('" + std::string(c.text) + "'::" + c.type + ")::text", &literal);
    if (literalTaken) literal.pop_back();  // psql's line end
    runSql(oldFile_, "update v set value = '" + std::string(c.text) + "'");
    targetSql("drop table if exists v; create table v (value " + std::string(c.type) + ")");

    RunResult result = convert("table 'v' copy\n");
    EXPECT_EQ(result.status, literalTaken ? 0 : 1) << result.output;
    EXPECT_EQ(server_->rows("select value::text from v"),
              literalTaken ? std::vector<std::string>{literal} : std::vector<std::string>{});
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
  targetSql("create table customer (id integer primary key, name text, status text);"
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
                "checking table t", "Error: preselect index too big: #3, the preselect gives 2 columns",
                "checking table t", "Error executeing preselect for table t",
                "check: 2 failures, 0 warnings"}));
  EXPECT_NE(result.output.find("column \"nosuch\" does not exist"), std::string::npos)
      << result.output;
  EXPECT_EQ(server_->rows("select is_called from s"), std::vector<std::string>{"f"});
}

}  // namespace
