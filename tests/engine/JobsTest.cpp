// One table written through several connections at once (--jobs), into private PostgreSQL and
// MariaDB servers: whatever the jobs, a failing row leaves exactly the rows before it with the
// lines one connection prints, a killed run leaves a prefix of the rows, a stopped one says how
// many it committed, and rows that need rows in front of them (a key met twice, a reference to
// the same table) go in as through one connection. Small commit intervals and statements make
// many chunks of few rows.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/PrivateMariaDB.h"
#include "tests/common/PrivatePostgres.h"
#include "tests/common/PrivateServerTest.h"
#include "tests/common/TestSupport.h"

namespace {

// Statements of 3 rows, a commit interval of 12: chunks of 6 rows with 2 jobs, 3 with 4, and
// with 7 one statement each.
const std::vector<std::string> kSmallChunks = {"--commit-rows", "12", "--batch-rows", "3"};
const int kJobs[] = {1, 2, 4, 7};

template <typename Server>
class JobsTest : public PrivateServerTest<Server> {
 protected:
  using PrivateServerTest<Server>::server_;
  using PrivateServerTest<Server>::serverSql;

  std::vector<std::string> arguments(int jobs, const std::vector<std::string>& options) {
    std::vector<std::string> line = options;
    line.insert(line.end(), {"--jobs", std::to_string(jobs), oldFile_,
                             "odbc:" + server_->connectString(), dir_.file("convert.rhs")});
    return line;
  }

  RunResult convert(int jobs, const std::vector<std::string>& options = kSmallChunks) {
    return runRowhaul(arguments(jobs, options));
  }

  // Runs the failing conversion with every count of jobs: each gives the lines, the rows of t
  // and the rows written of one connection, whose lines it returns.
  std::string failAsOneConnection(const std::vector<std::string>& options = kSmallChunks) {
    std::string single, singleRows, singleWritten;
    for (int jobs : kJobs) {
      SCOPED_TRACE("jobs " + std::to_string(jobs));
      RunResult result = convert(jobs, options);
      EXPECT_EQ(result.status, 1) << result.output;
      if (jobs == 1) {
        single = result.output;
        singleRows = prefixOf("t");
        singleWritten = rowsWritten(result.errors);
      }
      EXPECT_EQ(result.output, single);
      EXPECT_EQ(prefixOf("t"), singleRows);
      EXPECT_EQ(rowsWritten(result.errors), singleWritten) << result.errors;
    }
    return single;
  }

  static std::string rowsWritten(const std::string& errors) {
    std::smatch match;
    static const std::regex summary(R"(table t: \d+ rows read, (\d+) rows written)");
    return std::regex_search(errors, match, summary) ? match[1].str() : "none";
  }

  // The ids the target's table t holds, and whether they are exactly 1..m.
  std::string prefixOf(const std::string& table) {
    const std::vector<std::string> rows = server_->rows(
        "select count(*), case when coalesce(min(id), 1) = 1 and coalesce(max(id), 0) = count(*)"
        " then 1 else 0 end from " + table);
    return rows.empty() ? "" : rows[0];
  }

  TempDir dir_;
  std::string oldFile_ = dir_.file("old.db");
};

using Servers = ::testing::Types<PrivatePostgres, PrivateMariaDB>;
TYPED_TEST_SUITE(JobsTest, Servers);

// The source rows 1..count with id = value; the rows of ids have a text that no integer
// column takes.
std::string sourceRows(int count, const std::vector<int>& bad = {}) {
  std::string sql = "create table t (seq integer, id integer, v text); insert into t values ";
  for (int i = 1; i <= count; ++i) {
    bool isBad = false;
    for (int b : bad) isBad = isBad || b == i;
    sql += (i > 1 ? ",(" : "(") + std::to_string(i) + "," + std::to_string(i) +
           (isBad ? ",'bad')" : ",'" + std::to_string(i) + "')");
  }
  return sql + ";";
}

// The first, a middle and the last row of a statement, of a chunk, of an interval and of the
// table.
TYPED_TEST(JobsTest, FailingRowLeavesTheRowsBeforeItWithTheLinesOfOneConnection) {
  writeFile(this->dir_.file("convert.rhs"), "table 't' copy order by 'seq'\n  delete 'seq'\n");
  this->serverSql("create table t (id integer primary key, v integer)");
  for (int failing : {1, 2, 3, 6, 7, 12, 13, 20, 40}) {
    SCOPED_TRACE("failing row " + std::to_string(failing));
    std::remove(this->oldFile_.c_str());
    runSql(this->oldFile_, sourceRows(40, {failing, failing + 3}));
    const std::string single = this->failAsOneConnection();
    EXPECT_NE(single.find("unable to insert into table t\nquery insert into t values ('" +
                          std::to_string(failing) + "','bad')\n"),
              std::string::npos)
        << single;
    EXPECT_EQ(this->prefixOf("t"), std::to_string(failing - 1) + "|1");
  }
}

// A value that cannot be computed ends the table as through one connection: after a row that
// failed in front of it, its line never shows; otherwise it comes once every row in front of it
// went in.
TYPED_TEST(JobsTest, ValueFailureKeepsItsPlaceAmongInsertFailures) {
  this->serverSql("create table t (id integer primary key, v integer, w text)");
  struct Case {
    int failingInsert;  // 0: none
    int members;        // of the compound: the row after the last fails
  };
  for (const Case& c : {Case{5, 20}, Case{0, 20}, Case{20, 20}, Case{21, 20}, Case{2, 2}}) {
    SCOPED_TRACE("insert " + std::to_string(c.failingInsert) + ", compound of " +
                 std::to_string(c.members));
    std::remove(this->oldFile_.c_str());
    runSql(this->oldFile_, sourceRows(40, {c.failingInsert}));
    std::string compound = "compound('1'";
    for (int i = 1; i < c.members; ++i) compound += ", '1'";
    compound += ")";
    writeFile(this->dir_.file("convert.rhs"),
              "table 't' copy order by 'seq'\n  delete 'seq'\n  add 'w' " + compound + "\n");
    const std::string single = this->failAsOneConnection();
    const bool valueLine = single.find("compound operator too small") != std::string::npos;
    // Unless an insert failed in front of the row after the last member.
    EXPECT_EQ(valueLine, c.failingInsert == 0 || c.failingInsert > c.members) << single;
  }
}

// The second row of a key fails as through one connection wherever the first one is: in the
// chunk before, at its end, or chunks earlier. A chunk behind may write its row first; then
// the chunk in front waits on it, and it gives way.
TYPED_TEST(JobsTest, KeyMetTwiceFailsAtItsSecondRow) {
  writeFile(this->dir_.file("convert.rhs"), "table 't' copy order by 'seq'\n  delete 'seq'\n");
  this->serverSql("create table t (id integer primary key, v integer)");
  struct Case {
    int second;
    int first;
  };
  for (const Case& c : {Case{7, 6}, Case{4, 3}, Case{31, 2}, Case{13, 12}}) {
    SCOPED_TRACE("row " + std::to_string(c.second) + " repeats row " + std::to_string(c.first));
    std::remove(this->oldFile_.c_str());
    runSql(this->oldFile_, sourceRows(40) + "update t set id = " + std::to_string(c.first) +
                               " where seq = " + std::to_string(c.second) + ";");
    this->failAsOneConnection();
    EXPECT_EQ(this->prefixOf("t"), std::to_string(c.second - 1) + "|1");
  }
}

// SQL that makes every later session of the server give up a lock it waits for at once, or
// nearly: far sooner than a chunk behind gives way.
template <typename Server>
std::string shortLockWaits();
template <>
std::string shortLockWaits<PrivatePostgres>() {
  return "do $$ begin execute format('alter role %I set lock_timeout = ''10ms''', current_user);"
         " end $$";
}
template <>
std::string shortLockWaits<PrivateMariaDB>() {
  return "set global innodb_lock_wait_timeout = 0";
}

// The same where the server gives up a lock wait sooner than a chunk behind gives way: long
// chunks, the key's first row at the end of one and its second at the start of the next,
// which its writer may reach first. The chunk in front is written again once the chunks
// behind gave way, and its timeout is no failure.
TYPED_TEST(JobsTest, LockWaitGivenUpInFrontOfAChunkBehindIsNoFailure) {
  writeFile(this->dir_.file("convert.rhs"), "table 't' copy order by 'seq'\n  delete 'seq'\n");
  this->serverSql("create table t (id integer primary key, v integer)");
  this->serverSql(shortLockWaits<TypeParam>());
  struct Case {
    int second;
    int first;
  };
  for (const Case& c : {Case{601, 600}, Case{301, 300}, Case{1201, 900}}) {
    SCOPED_TRACE("row " + std::to_string(c.second) + " repeats row " + std::to_string(c.first));
    std::remove(this->oldFile_.c_str());
    runSql(this->oldFile_, sourceRows(2400) + "update t set id = " + std::to_string(c.first) +
                               " where seq = " + std::to_string(c.second) + ";");
    const std::string single =
        this->failAsOneConnection({"--commit-rows", "1200", "--batch-rows", "3"});
    EXPECT_NE(single.find("query insert into t values ('" + std::to_string(c.first) + "','" +
                          std::to_string(c.second) + "')\n"),
              std::string::npos)
        << single;
    EXPECT_EQ(this->prefixOf("t"), std::to_string(c.second - 1) + "|1");
  }
}

// Every employee's manager is the one before; the rows of a chunk refer to rows of the chunk in
// front, so the table goes through one connection.
TYPED_TEST(JobsTest, TableReferringToItselfGoesInWhole) {
  std::string sql = "create table emp (id integer, manager integer); insert into emp values ";
  for (int i = 1; i <= 60; ++i) {
    sql += (i > 1 ? ",(" : "(") + std::to_string(i) + "," +
           (i == 1 ? std::string("null") : std::to_string(i - 1)) + ")";
  }
  runSql(this->oldFile_, sql + ";");
  writeFile(this->dir_.file("convert.rhs"), "table 'emp' copy order by 'id'\n");
  for (int jobs : {4, 7}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    // Made anew: MariaDB empties such a table only in the order of its references.
    this->serverSql("drop table if exists emp");
    this->serverSql("create table emp (id integer primary key, manager integer, "
                    "foreign key (manager) references emp (id))");
    RunResult result = this->convert(jobs);
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "rowhaul version 1.02\nprocessing table emp\n");
    EXPECT_EQ(this->prefixOf("emp"), "60|1");
  }
}

// Killed at any moment, the run leaves rows 1..m of the source order, never a gap; stopped by
// SIGTERM, it commits what it holds and says how many rows that makes.
TYPED_TEST(JobsTest, KilledOrStoppedRunLeavesAPrefix) {
  runSql(this->oldFile_, "create table t (id integer, v text);"
                         "with recursive n(i) as (select 1 union all select i + 1 from n "
                         "where i < 30000) insert into t select i, 'value ' || i from n;");
  this->serverSql("create table t (id integer primary key, v varchar(20))");
  writeFile(this->dir_.file("convert.rhs"), "table 't' copy order by 'id'\n");
  const std::vector<std::string> options = {"--commit-rows", "40", "--batch-rows", "5"};
  std::random_device seed;
  std::mt19937 random(seed());
  for (int signal : {SIGKILL, SIGKILL, SIGKILL, SIGTERM}) {
    const int delay = std::uniform_int_distribution<int>(0, 400)(random);
    SCOPED_TRACE("signal " + std::to_string(signal) + " after " + std::to_string(delay) + " ms");
    this->serverSql("delete from t");
    const std::string log = this->dir_.file("log");
    pid_t child = startRowhaul(this->arguments(4, options), {}, log, log);
    ASSERT_GT(child, 0);
    // Not a timing check: the moment of the signal is what varies. SIGTERM comes once rows
    // are committed, so that it stops the table midway.
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    siginfo_t ended = {};
    while (signal == SIGTERM && this->prefixOf("t").rfind("0|", 0) == 0 &&
           waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           ended.si_pid == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(child, signal);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::string prefix = this->prefixOf("t");
    const std::string kept = prefix.substr(0, prefix.find('|'));
    EXPECT_EQ(prefix, kept + "|1");
    if (signal != SIGTERM) continue;
    // Stopped with the committed count, or done before the signal came.
    const std::string output = readFile(log);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 143) {
      EXPECT_NE(output.find("Stopped by SIGTERM after " + kept + " rows of table t\n"),
                std::string::npos)
          << output;
    } else {
      EXPECT_EQ(kept, "30000") << output;
    }
  }
}

// The cases of MariaDB alone.
class MariaDBJobsTest : public PrivateServerTest<PrivateMariaDB> {
 protected:
  TempDir dir_;
  std::string oldFile_ = dir_.file("old.db");
};

// A key that a transaction of another session holds (prepared, so that it outlives the
// session) while the server gives up lock waits at once: the row that waits on it fails with
// the server's diagnostic and its lines, whatever the jobs, and the rows before it stay.
TEST_F(MariaDBJobsTest, LockWaitOnAnotherSessionFailsTheRow) {
  runSql(oldFile_, sourceRows(40));
  serverSql("set global innodb_lock_wait_timeout = 0");
  for (int jobs : kJobs) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    const std::string table = "t" + std::to_string(jobs);
    serverSql("create table " + table + " (id integer primary key, v integer);"
              "xa start 'outside" + table + "'; insert into " + table + " values (20, 0);"
              "xa end 'outside" + table + "'; xa prepare 'outside" + table + "'");
    // Appended: a clearing would wait on the other session's row as well.
    writeFile(dir_.file("convert.rhs"),
              "table '" + table + "' append from 't' order by 'seq'\n  delete 'seq'\n");
    RunResult result =
        runRowhaul({"--jobs", std::to_string(jobs), "--commit-rows", "12", "--batch-rows", "3",
                    oldFile_, "odbc:" + server_->connectString(), dir_.file("convert.rhs")});
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_NE(result.output.find("Lock wait timeout exceeded"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("unable to insert into table " + table + "\nquery insert into " +
                                 table + " values ('20','20')\n"),
              std::string::npos)
        << result.output;
    serverSql("xa rollback 'outside" + table + "'");
    EXPECT_EQ(server_->rows("select count(*), max(id) from " + table),
              std::vector<std::string>{"19|19"});
  }
}

// The cases of one server, PostgreSQL: a private server per case, and runs of the small
// chunks into it.
class PostgresJobsTest : public PrivateServerTest<PrivatePostgres> {
 protected:
  RunResult convert(int jobs, const std::string& oldDb, const std::string& script) {
    return runRowhaul({"--jobs", std::to_string(jobs), "--commit-rows", "12", "--batch-rows",
                       "3", oldDb, "odbc:" + server_->connectString(), script});
  }

  TempDir dir_;
};

// A dependency the catalog does not show (a trigger that refuses an employee whose manager is
// not there yet): a chunk behind whose rows fail for want of rows in front is written again in
// its turn, and the table goes in whole, as through one connection; a row whose manager never
// comes fails as it does through one.
TEST_F(PostgresJobsTest, RowsThatNeedRowsInFrontGoInWhenTheirTurnComes) {
  const std::string script = dir_.file("convert.rhs");
  writeFile(script, "table 'emp' copy order by 'id'\n");
  serverSql(R"(
    create table emp (id integer primary key, manager integer);
    create function manager_there() returns trigger language plpgsql as $$
    begin
      if new.manager is not null and not exists (select 1 from emp where id = new.manager) then
        raise exception 'no manager %', new.manager;
      end if;
      return new;
    end $$;
    create trigger manager_there before insert on emp for each row
      execute function manager_there();)");
  for (int missing : {0, 50}) {
    SCOPED_TRACE("missing manager at row " + std::to_string(missing));
    const std::string oldDb = dir_.file("old" + std::to_string(missing) + ".db");
    std::string sql = "create table emp (id integer, manager integer); insert into emp values ";
    for (int i = 1; i <= 60; ++i) {
      const std::string manager = i == 1 ? "null" : std::to_string(i == missing ? 99 : i - 1);
      sql += (i > 1 ? ",(" : "(") + std::to_string(i) + "," + manager + ")";
    }
    runSql(oldDb, sql + ";");
    std::string single;
    for (int jobs : {1, 4}) {
      SCOPED_TRACE("jobs " + std::to_string(jobs));
      RunResult result = convert(jobs, oldDb, script);
      EXPECT_EQ(result.status, missing ? 1 : 0) << result.output;
      if (jobs == 1) single = result.output;
      EXPECT_EQ(result.output, single);
      EXPECT_EQ(server_->rows("select count(*), max(id) from emp"),
                std::vector<std::string>{missing ? "49|49" : "60|60"});
    }
  }
}

// The further connections are opened and write a table only once its rows make more than one
// chunk (3 rows here with 4 jobs): a table that fits one goes through one session alone, and
// every further chunk through the next writer's own, whatever the timing. The trigger notes,
// for every inserted row, the session writing it and the sessions open on the database; the
// lines and rows are those of one job.
TEST_F(PostgresJobsTest, WritersStartOnlyForRowsBeyondTheFirstChunk) {
  const std::string script = dir_.file("convert.rhs");
  writeFile(script, "table 't' copy order by 'id'\n");
  serverSql(R"(
    create table t (id integer primary key, v integer);
    create table seen (session integer, open integer);
    create function note_session() returns trigger language plpgsql as $$
    begin
      insert into seen select pg_backend_pid(), count(*) from pg_stat_activity
        where datname = current_database() and backend_type = 'client backend';
      return new;
    end $$;
    create trigger note_session before insert on t for each row
      execute function note_session();)");
  const struct {
    int rows;
    int writing;  // sessions with 4 jobs
    int open;
  } cases[] = {{1, 1, 1}, {3, 1, 1}, {4, 2, 4}, {12, 4, 4}, {13, 4, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows");
    const std::string oldDb = dir_.file("old" + std::to_string(c.rows) + ".db");
    runSql(oldDb, "create table t (id integer, v integer);"
                  "with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
                      std::to_string(c.rows) + ") insert into t select i, i * 2 from n;");
    std::string single;
    for (int jobs : {1, 4}) {
      SCOPED_TRACE("jobs " + std::to_string(jobs));
      serverSql("truncate seen");
      RunResult result = convert(jobs, oldDb, script);
      EXPECT_EQ(result.status, 0) << result.output;
      if (jobs == 1) single = result.output;
      EXPECT_EQ(result.output, single);
      const std::string rows = std::to_string(c.rows);
      EXPECT_EQ(server_->rows("select count(*), max(id), sum(v) from t"),
                std::vector<std::string>{rows + "|" + rows + "|" +
                                         std::to_string(c.rows * (c.rows + 1))});
      const bool one = jobs == 1;
      EXPECT_EQ(server_->rows("select count(distinct session), max(open) from seen"),
                std::vector<std::string>{std::to_string(one ? 1 : c.writing) + "|" +
                                         std::to_string(one ? 1 : c.open)});
    }
  }
}

// Values of 300 KB: statements are cut by their bytes (fewer of them with more connections),
// and a failing row at the first or last row of a statement, of a chunk or of the table leaves
// the rows before it, whole and each in its own row, with the lines of one connection.
TEST_F(PostgresJobsTest, LargeValuesCutByBytesKeepTheLinesAndRowsOfOneConnection) {
  const std::string script = dir_.file("convert.rhs");
  writeFile(script, "table 't' copy order by 'id'\n");
  serverSql("create table t (id integer primary key, v integer, big text)");
  for (int failing : {1, 4, 5, 9, 16}) {
    SCOPED_TRACE("failing row " + std::to_string(failing));
    const std::string oldDb = dir_.file("old" + std::to_string(failing) + ".db");
    runSql(oldDb, "create table t (id integer, v text, big text);"
                  "with recursive n(i) as (select 1 union all select i + 1 from n where i < 16)"
                  " insert into t select i, case when i = " + std::to_string(failing) +
                  " then 'bad' else i end, case when i = " + std::to_string(failing) +
                  " then 'x' else i || substr(hex(zeroblob(150000)), 1, 300000) end from n;");
    std::string single;
    for (int jobs : {1, 4}) {
      SCOPED_TRACE("jobs " + std::to_string(jobs));
      RunResult result = runRowhaul({"--jobs", std::to_string(jobs), oldDb,
                                     "odbc:" + server_->connectString(), script});
      EXPECT_EQ(result.status, 1) << result.output;
      if (jobs == 1) single = result.output;
      EXPECT_EQ(result.output, single);
      const std::string kept = std::to_string(failing - 1);
      EXPECT_EQ(server_->rows("select count(*), coalesce(max(id), 0) from t where big = "
                              "id::text || repeat('0', 300000)"),
                std::vector<std::string>{kept + "|" + kept});
      EXPECT_EQ(server_->rows("select count(*) from t"), std::vector<std::string>{kept});
    }
  }
}

// A commit the server refuses for a deferred foreign key, with the refused row in a later
// chunk: its writer sends the chunk again in committed parts until the row is found, and the
// lines and rows are those of one connection.
TEST_F(PostgresJobsTest, RefusedCommitFindsTheRowAsOneConnectionDoes) {
  const std::string oldDb = dir_.file("old.db");
  std::string sql = "create table c (id integer, p integer); insert into c values ";
  for (int i = 1; i <= 40; ++i) {
    sql += (i > 1 ? ",(" : "(") + std::to_string(i) + "," + (i == 30 ? "99" : "1") + ")";
  }
  runSql(oldDb, sql + ";");
  const std::string script = dir_.file("convert.rhs");
  writeFile(script, "table 'c' copy order by 'id'\n");
  serverSql("create table p (id integer primary key); insert into p values (1);"
            "create table c (id integer primary key, p integer references p (id)"
            " deferrable initially deferred)");
  std::string single;
  for (int jobs : kJobs) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    RunResult result = convert(jobs, oldDb, script);
    EXPECT_EQ(result.status, 1) << result.output;
    if (jobs == 1) single = result.output;
    EXPECT_EQ(result.output, single);
    EXPECT_NE(single.find("query insert into c values ('30','99')\n"), std::string::npos)
        << single;
    EXPECT_EQ(server_->rows("select count(*), max(id) from c"),
              std::vector<std::string>{"29|29"});
  }
}

// A row the deferred key refuses, then a failure the insert, the value or the end of the
// table meets before the commit: the commit that ends the table is refused, and the row found
// is the first whose rows up to it no commit takes, reported as a failed insert, with the rows
// before it kept and no line of the later failure.
TEST_F(PostgresJobsTest, RefusedRowBeforeALaterFailureIsTheOneReported) {
  const std::string oldDb = dir_.file("old.db");
  serverSql("create table p (id integer primary key); insert into p values (1);"
            "create table c (id integer primary key, p integer references p (id)"
            " deferrable initially deferred, v integer)");
  struct Case {
    int refused;       // refers to no row of p
    int laterFailure;  // 0: none; its value is no integer
    int rows;
    const char* commitRows;
  };
  for (const Case& c : {Case{4, 7, 10, "100"}, Case{1, 2, 10, "100"}, Case{22, 30, 40, "12"},
                        Case{25, 26, 40, "12"}, Case{36, 0, 38, "12"}, Case{14, 24, 40, "12"}}) {
    SCOPED_TRACE("refused " + std::to_string(c.refused) + ", failing " +
                 std::to_string(c.laterFailure) + " of " + std::to_string(c.rows));
    std::remove(oldDb.c_str());
    std::string sql = "create table c (id integer, p integer, v text); insert into c values ";
    for (int i = 1; i <= c.rows; ++i) {
      sql += (i > 1 ? ",(" : "(") + std::to_string(i) + "," + (i == c.refused ? "99" : "1") +
             "," + (i == c.laterFailure ? "'bad'" : "'1'") + ")";
    }
    runSql(oldDb, sql + ";");
    const std::string script = dir_.file("convert.rhs");
    writeFile(script, "table 'c' copy order by 'id'\n");
    std::string single;
    for (int jobs : kJobs) {
      SCOPED_TRACE("jobs " + std::to_string(jobs));
      RunResult result = runRowhaul({"--jobs", std::to_string(jobs), "--commit-rows",
                                     c.commitRows, "--batch-rows", "3", oldDb,
                                     "odbc:" + server_->connectString(), script});
      EXPECT_EQ(result.status, 1) << result.output;
      if (jobs == 1) single = result.output;
      EXPECT_EQ(result.output, single);
      const std::string r = std::to_string(c.refused);
      EXPECT_NE(result.output.find("unable to insert into table c\nquery insert into c values ('" +
                                   r + "','99','1')\n"),
                std::string::npos)
          << result.output;
      EXPECT_NE(result.output.find("SQL error 23503"), std::string::npos) << result.output;
      EXPECT_EQ(result.output.find("'bad'"), std::string::npos) << result.output;
      const std::string kept = std::to_string(c.refused - 1);
      EXPECT_EQ(server_->rows("select count(*), coalesce(max(id), 0) from c"),
                std::vector<std::string>{kept + "|" + kept});
      EXPECT_NE(result.errors.find(kept + " rows written"), std::string::npos) << result.errors;
    }
  }
}

// Rows that refer to later rows of their commit interval through a deferred key to the table
// itself: the interval commits only whole, and a row no commit takes is blamed as through one
// connection, whatever the jobs.
TEST_F(PostgresJobsTest, ForwardReferencesBlameTheRowOneConnectionBlames) {
  const std::string oldDb = dir_.file("old.db");
  const std::string script = dir_.file("convert.rhs");
  writeFile(script, "table 'emp' copy order by 'id'\n");
  serverSql("create table emp (id integer primary key, manager integer references emp (id)"
            " deferrable initially deferred)");
  struct Case {
    std::vector<std::pair<int, int>> managers;  // row, the row it refers to
    int blamed;                                 // 0: the table goes in
  };
  const Case cases[] = {
      {{{2, 4}, {8, 99}}, 2}, {{{5, 7}, {8, 99}}, 5}, {{{2, 4}}, 0}, {{{3, 20}, {30, 99}}, 3},
      {{{14, 16}, {20, 99}}, 14}, {{{12, 13}}, 12}};
  for (const Case& c : cases) {
    std::string sql = "create table emp (id integer, manager integer); insert into emp values ";
    std::string trace;
    for (int i = 1; i <= 40; ++i) {
      std::string manager = "null";
      for (const auto& [row, refers] : c.managers) {
        if (row == i) manager = std::to_string(refers);
      }
      sql += (i > 1 ? ",(" : "(") + std::to_string(i) + "," + manager + ")";
    }
    for (const auto& [row, refers] : c.managers) {
      trace += " " + std::to_string(row) + "->" + std::to_string(refers);
    }
    SCOPED_TRACE(trace);
    std::remove(oldDb.c_str());
    runSql(oldDb, sql + ";");
    std::string single, singleRows;
    for (int jobs : kJobs) {
      SCOPED_TRACE("jobs " + std::to_string(jobs));
      serverSql("delete from emp");
      RunResult result = convert(jobs, oldDb, script);
      EXPECT_EQ(result.status, c.blamed ? 1 : 0) << result.output;
      const std::vector<std::string> rows = server_->rows("select count(*) from emp");
      if (jobs == 1) {
        single = result.output;
        singleRows = rows.empty() ? "" : rows[0];
      }
      EXPECT_EQ(result.output, single);
      EXPECT_EQ(rows, std::vector<std::string>{singleRows});
      if (c.blamed) {
        EXPECT_NE(single.find("query insert into emp values ('" + std::to_string(c.blamed) +
                              "',"),
                  std::string::npos)
            << single;
      }
    }
  }
}

// A unique key the server checks at commit, met twice: the first row cannot be committed with
// its twin only at the twin, which is reported as with one connection, wherever the two are
// (one chunk, the next one, or chunks apart; a chunk behind may write its twin first).
TEST_F(PostgresJobsTest, DeferredUniqueKeyMetTwiceFailsAtItsSecondRow) {
  const std::string oldDb = dir_.file("old.db");
  const std::string script = dir_.file("convert.rhs");
  writeFile(script, "table 't' copy order by 'seq'\n  delete 'seq'\n");
  serverSql("create table t (id integer unique deferrable initially deferred, v integer)");
  struct Case {
    int second;
    int first;
  };
  for (const Case& c : {Case{7, 6}, Case{4, 3}, Case{31, 2}, Case{13, 12}, Case{2, 1}}) {
    SCOPED_TRACE("row " + std::to_string(c.second) + " repeats row " + std::to_string(c.first));
    std::remove(oldDb.c_str());
    runSql(oldDb, sourceRows(40) + "update t set id = " + std::to_string(c.first) +
                      " where seq = " + std::to_string(c.second) + ";");
    std::string single;
    for (int jobs : kJobs) {
      SCOPED_TRACE("jobs " + std::to_string(jobs));
      RunResult result = convert(jobs, oldDb, script);
      EXPECT_EQ(result.status, 1) << result.output;
      if (jobs == 1) single = result.output;
      EXPECT_EQ(result.output, single);
      EXPECT_NE(result.output.find("SQL error 23505"), std::string::npos) << result.output;
      EXPECT_NE(result.output.find("query insert into t values ('" + std::to_string(c.first) +
                                   "','" + std::to_string(c.second) + "')\n"),
                std::string::npos)
          << result.output;
      const std::string kept = std::to_string(c.second - 1);
      EXPECT_EQ(server_->rows("select count(*), count(distinct id) from t"),
                std::vector<std::string>{kept + "|" + kept});
    }
  }
}

// The bundled example into PostgreSQL, a statement and a commit per row: with 4 jobs the same
// bytes on standard output and the same rows as with one.
TEST(JobsExampleTest, ExampleGivesTheSameOutputAndRowsWithFourJobs) {
  ROWHAUL_REQUIRE(missingPostgres());
  PrivatePostgres server;
  ASSERT_EQ(server.problem(), "");
  TempDir dir;
  const std::string oldDb = dir.file("old.db");
  runSql(oldDb, readFile(ROWHAUL_SOURCE_DIR "/examples/old.sql"));
  // "user" is a word of PostgreSQL's SQL: the one column so named is quoted.
  std::string schema = readFile(ROWHAUL_SOURCE_DIR "/examples/new.sql");
  const size_t user = schema.find("\n  user ");
  ASSERT_NE(user, std::string::npos);
  schema.replace(user, 7, "\n  \"user\"");
  std::vector<std::string> outputs, contents;
  for (const char* jobs : {"1", "4"}) {
    std::string output;
    ASSERT_TRUE(server.run("drop schema public cascade; create schema public", &output))
        << output;
    ASSERT_TRUE(server.run(schema, &output)) << output;
    RunResult result = runRowhaul({"--jobs", jobs, "--commit-rows", "1", "--batch-rows", "1",
                                   oldDb, "odbc:" + server.connectString(),
                                   ROWHAUL_SOURCE_DIR "/examples/convert.rhs"});
    EXPECT_EQ(result.status, 0) << result.output;
    outputs.push_back(result.output);
    std::string rows;
    for (const char* table : {"customer", "category", "product", "orders", "vendor"}) {
      for (const std::string& row :
           server.rows(std::string("select * from ") + table + " order by 1")) {
        rows += std::string(table) + ": " + row + "\n";
      }
    }
    contents.push_back(rows);
  }
  EXPECT_EQ(outputs[1], outputs[0]);
  EXPECT_EQ(contents[1], contents[0]);
  EXPECT_NE(contents[0].find("vendor: 3|Printhouse|"), std::string::npos) << contents[0];
}

}  // namespace
