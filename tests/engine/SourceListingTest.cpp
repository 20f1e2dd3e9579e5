// A source table the catalog cannot list fails the table and the run, keeping what the target
// holds beyond the clearing, while a table the catalog does not list at all stays the warning
// and the skip. Through the real binary and the stand-in on SQLite files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/TestSupport.h"

namespace {

TEST(SourceListingTest, FailingCatalogCallFailsTheTableAndAnUnlistedTableIsSkipped) {
  struct Case {
    std::string name;
    std::string script;
    int status;
    std::vector<std::string> lines;  // after the version line
    std::vector<std::string> target;
  };
  const std::string noSchema = "unable to get schema information from table v";
  const std::string brokenView = "Error from sqlio: 'SQL error S1000: [rowhaul][Access stand-in] "
                                 "no such table: main.base (1)'";
  const std::vector<Case> cases = {
      {"a view over a dropped table, appended to",
       "table 'v' append\ntable 'after' copy\n",
       1,
       {"processing table v", brokenView, noSchema},
       {"42"}},
      {"a view over a dropped table, copied",
       "table 'v' copy\ntable 'after' copy\n",
       1,
       {"processing table v", brokenView, noSchema},
       {}},
      {"a table the old database lacks",
       "table 'missing' copy\ntable 'after' copy\n",
       0,
       {"processing table missing", "Warning: no schema information found for missing",
        "processing table after"},
       {"1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    runSql(dir.file("old.db"), "create table base(a integer); create view v as select a from base;"
                               "drop table base; create table after(a integer);"
                               "insert into after values (1);");
    runSql(dir.file("new.db"), "create table v(a integer); insert into v values (42);"
                               "create table missing(a integer); create table after(a integer);");
    writeFile(dir.file("s.rhs"), c.script);
    RunResult result = runRowhaul({dir.file("old.db"), dir.file("new.db"), dir.file("s.rhs")});
    std::string expected = "rowhaul version 1.02\n";
    for (const std::string& line : c.lines) expected += line + "\n";
    EXPECT_EQ(result.output, expected);
    EXPECT_EQ(result.status, c.status);
    const std::string table = c.status == 0 ? "after" : "v";
    EXPECT_EQ(queryRows(dir.file("new.db"), "select a from " + table), c.target);
    if (c.status != 0) {
      EXPECT_EQ(queryRows(dir.file("new.db"), "select a from after"), std::vector<std::string>{});
    }
  }
}

}  // namespace
