// Consecutive tables into a SQLite file share their commits: the file takes one commit for the
// tables that fit a commit interval, and the lines of both outputs come, in one file, exactly
// as if each table had committed at its end; a failure commits the rows in front of it, those
// of the tables before included, and a table whose foreign key is checked at commit commits
// alone, so that the rows of a refused commit are its own.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"

namespace {

// The file change counter of a SQLite database: bytes 24 to 27 of its header, big-endian, which
// every committed write moves on by one.
uint32_t committedWrites(const std::string& database) {
  const std::string header = readFile(database);
  uint32_t counter = 0;
  for (size_t k = 24; k < 28 && k < header.size(); ++k) {
    counter = counter << 8 | static_cast<unsigned char>(header[k]);
  }
  return counter;
}

// A pattern of the whole log: every "T" a time as the lines give it.
std::regex logPattern(const std::string& text) {
  std::string pattern;
  for (char c : text) {
    if (c == 'T') {
      pattern += R"(\d+\.\d\d s)";
    } else if (std::string("()[]{}.*+?^$|\\").find(c) != std::string::npos) {
      pattern += std::string("\\") + c;
    } else {
      pattern += c;
    }
  }
  return std::regex(pattern);
}

const std::string kClearing =
    "clearing table A: 0 rows deleted, T\n"
    "clearing table B: 0 rows deleted, T\n"
    "clearing table C: 0 rows deleted, T\n";
// The three tables copied, each summary right after the table's own lines.
const std::string kCopied = kClearing +
    "processing table A\n"
    "table A: 3 rows read, 3 rows written, T\n"
    "processing table B\n"
    "Warning: unable to find column Missing in database to delete\n"
    "table B: 2 rows read, 2 rows written, T\n"
    "processing table C\n"
    "table C: 2 rows read, 2 rows written, T\n"
    "rowhaul: 3 tables, 7 rows read, 7 rows written, 1 warning, T, succeeded\n";

TEST(SharedCommitTest, TablesShareCommitsWithTheLinesOfCommitsOfTheirOwn) {
  struct Case {
    std::string name;
    std::string newSql;
    std::string oldB;  // the rows of the old table B
    std::string script;
    std::vector<std::string> environment;
    int status;
    std::string log;   // both outputs after the version line; driver diagnostics as "E\n"
    int commits;       // of the new file, -1 unchecked
    std::vector<RowsCheck> tables;
  };
  const std::string tables = "create table A(Id integer primary key); create table C(Id integer);";
  const std::string copyAll = "table 'A' copy order by 'Id'\ntable 'B' copy order by 'Id'"
                              " delete 'Missing'\ntable 'C' copy order by 'Id'\n";
  const std::vector<Case> cases = {
      {"three small tables, one commit",
       tables + "create table B(Id integer);", "(1), (2)", copyAll, {}, 0,
       kCopied,
       1,
       {{"select count(*) from A", {"3"}}, {"select count(*) from C", {"2"}}}},
      {"a commit interval that runs across tables",
       tables + "create table B(Id integer);", "(1), (2)", copyAll, {"ROWHAUL_COMMIT_ROWS=4"}, 0,
       kCopied,
       2,
       {{"select count(*) from A", {"3"}}, {"select count(*) from C", {"2"}}}},
      {"a failing row commits the tables in front of it",
       tables + "create table B(Id integer check (Id < 2));", "(1), (2)", copyAll, {}, 1,
       kClearing +
           "processing table A\n"
           "table A: 3 rows read, 3 rows written, T\n"
           "processing table B\n"
           "Warning: unable to find column Missing in database to delete\n"
           "E\n"
           "unable to insert into table B\n"
           "query insert into B values ('2')\n"
           "table B: 2 rows read, 1 row written, T, failed\n"
           "rowhaul: 2 tables, 5 rows read, 4 rows written, 1 warning, T, failed\n",
       1,
       {{"select count(*) from A", {"3"}}, {"select Id from B", {"1"}},
        {"select count(*) from C", {"0"}}}},
      {"a key checked at commit: the table commits alone",
       tables + "create table B(Id integer references A deferrable initially deferred);",
       "(1), (9), (2)", copyAll, {}, 1,
       kClearing +
           "processing table A\n"
           "table A: 3 rows read, 3 rows written, T\n"
           "processing table B\n"
           "Warning: unable to find column Missing in database to delete\n"
           "E\n"
           "unable to insert into table B\n"
           "query insert into B values ('9')\n"
           "table B: 3 rows read, 2 rows written, T, failed\n"
           "rowhaul: 2 tables, 6 rows read, 5 rows written, 1 warning, T, failed\n",
       -1,
       {{"select count(*) from A", {"3"}}, {"select Id from B order by Id", {"1", "2"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string oldDb = dir.file("old.db"), newDb = dir.file("new.db");
    runSql(oldDb, "create table A(Id integer); insert into A values (1), (2), (3);"
                  "create table B(Id integer); insert into B values " + c.oldB + ";"
                  "create table C(Id integer); insert into C values (1), (2);");
    runSql(newDb, c.newSql);
    writeFile(dir.file("s.rhs"), c.script);
    const uint32_t before = committedWrites(newDb);
    pid_t child = startRowhaul({oldDb, newDb, dir.file("s.rhs")}, c.environment,
                               dir.file("log"), dir.file("log"));
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    // The driver's diagnostic line is its own text.
    const std::string log = std::regex_replace(readFile(dir.file("log")),
                                               std::regex("Error from sqlio: [^\n]*\n"), "E\n");
    EXPECT_TRUE(std::regex_match(log, logPattern("rowhaul version 1.02\n" + c.log))) << log;
    if (c.commits >= 0) {
      EXPECT_EQ(committedWrites(newDb) - before, static_cast<uint32_t>(c.commits));
    }
    expectRows(newDb, c.tables);
  }
}

// The bytes since the last commit bound the rows kept for a refused commit: a table that keeps
// none commits by its rows alone, however large its values, and one whose key is checked at
// commit every 16 MiB of values (20 rows of 1 MiB: once on the way and at its end).
TEST(SharedCommitTest, LargeValuesCommitByTheRowsWhereNoneAreKept) {
  struct Case {
    std::string name;
    std::string newSql;
    uint32_t commits;
  };
  const std::vector<Case> cases = {
      {"no key", "create table D(Id integer primary key, Data blob, Parent integer);", 1},
      {"a key checked at commit",
       "create table P(Id integer primary key);"
       "create table D(Id integer primary key, Data blob,"
       " Parent integer references P deferrable initially deferred);",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string oldDb = dir.file("old.db"), newDb = dir.file("new.db");
    runSql(oldDb, "create table D(Id integer primary key, Data blob, Parent integer);"
                  "with recursive n(i) as (select 1 union all select i + 1 from n where i < 20)"
                  " insert into D select i, zeroblob(1048576), null from n;");
    runSql(newDb, c.newSql);
    writeFile(dir.file("s.rhs"), "table 'D' copy order by 'Id'\n");
    const uint32_t before = committedWrites(newDb);
    EXPECT_EQ(runRowhaul({oldDb, newDb, dir.file("s.rhs")}).status, 0);
    EXPECT_EQ(committedWrites(newDb) - before, c.commits);
    expectRows(newDb, {{"select count(*), sum(length(Data)) from D", {"20|20971520"}}});
  }
}

}  // namespace
