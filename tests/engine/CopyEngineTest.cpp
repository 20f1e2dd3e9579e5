// End-to-end cases of the clearing and copy passes: each case makes an old and a new SQLite
// database, runs the real rowhaul binary on a script through unixODBC and the stand-in
// driver, and compares the printed lines and the target rows.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"

namespace {

struct CopyCase {
  std::string name;
  std::string oldSql;
  std::string newSql;
  std::string script;
  int status;
  std::vector<std::string> lines;  // after the version line, driver diagnostics left out
  std::vector<RowsCheck> tables;  // run on the new database afterwards
};

// A text of the given length whose start and end differ, so a cut at either side shows.
std::string longText(size_t length) {
  std::string text = "<";
  while (text.size() < length - 1) text += static_cast<char>('a' + text.size() % 26);
  return text + ">";
}

// "create table T(...); insert into T values (1),(2),...": rows 1..count of one column.
std::string numberedRows(const std::string& table, int count) {
  std::string sql = "create table " + table + "(Id integer);";
  for (int i = 1; i <= count; ++i)
    sql += "insert into " + table + " values (" + std::to_string(i) + ");";
  return sql;
}

// "1", "2", ... "count", or with times given "1|10", "2|20", ...
std::vector<std::string> numbered(int count, int times = 0) {
  std::vector<std::string> rows;
  for (int i = 1; i <= count; ++i) {
    rows.push_back(std::to_string(i) + (times ? "|" + std::to_string(i * times) : ""));
  }
  return rows;
}

const std::string kLong1024 = longText(1024);
const std::string kLong9000 = longText(9000);

std::vector<CopyCase> copyCases() {
  const std::string personSource =
      "create table T(Id integer, Name text, Obsolete text);"
      "insert into T values (1, 'Ann', 'x'), (2, 'Bob', 'y');";
  return {
      // Column matching.
      {"SourceOnlyColumnLeftOutSilently",
       personSource,
       "create table T(Id integer, Name text);",
       "table 'T' copy\n",
       0,
       {"processing table T"},
       {{"select * from T order by Id", {"1|Ann", "2|Bob"}}}},
      {"DroppedColumnDoesNotFeedTarget",
       personSource,
       "create table T(Id integer, Name text, Obsolete text);",
       "table 'T' copy delete 'Obsolete'\n",
       1,
       {"processing table T", "Cant find a value for column Obsolete in target database"},
       {{"select count(*) from T", {"0"}}}},
      {"DroppedNamesMissingFromSourceWarnLastFirst",
       personSource,
       "create table T(Id integer, Name text);",
       "table 'T' copy\n delete 'A'\n delete 'Obsolete'\n delete 'B'\n",
       0,
       {"processing table T", "Warning: unable to find column B in database to delete",
        "Warning: unable to find column A in database to delete"},
       {{"select * from T order by Id", {"1|Ann", "2|Bob"}}}},
      {"AssignmentOverridesSourceColumnAndLaterAssignmentWins",
       personSource,
       "create table T(Id integer, Name text);",
       "table 'T' copy add 'Name' 'first' add 'Name' 'second'\n",
       0,
       {"processing table T"},
       {{"select * from T order by Id", {"1|second", "2|second"}}}},
      {"AssignmentsFillTargetColumnsInTargetOrder",
       "create table T(A text); insert into T values ('a');",
       "create table T(A text, B text, C text);",
       "table 'T' copy add 'C' 'c' add 'B' 'b'\n",
       0,
       {"processing table T"},
       {{"select * from T", {"a|b|c"}}}},
      {"AssignmentForMissingColumnWarnsAndCopies",
       personSource,
       "create table T(Id integer, Name text);",
       "table 'T' copy add 'name' 'x'\n",
       0,
       {"processing table T", "Warning: unable to find column name for adding"},
       {{"select * from T order by Id", {"1|Ann", "2|Bob"}}}},
      {"MissingValuesReportedInTargetColumnOrder",
       personSource,
       "create table T(Zed text, Id integer, Alpha text);",
       "table 'T' copy\n",
       1,
       {"processing table T", "Cant find a value for column Zed in target database",
        "Cant find a value for column Alpha in target database"},
       {{"select count(*) from T", {"0"}}}},

      // Modes.
      {"CopyThenAppendFillOneTableTwice",
       numberedRows("T", 2),
       "create table T(Id integer); insert into T values (9);",
       "table 'T' copy\ntable 'T' append\n",
       0,
       {"processing table T", "processing table T"},
       {{"select Id from T order by rowid", {"1", "2", "1", "2"}}}},
      {"IgnoreKeepsAndClearEmptiesWithoutProcessingLine",
       numberedRows("A", 1) + numberedRows("B", 1),
       "create table A(Id integer); insert into A values (7);"
       "create table B(Id integer); insert into B values (8);",
       "table 'A' ignore\ntable 'B' clear\n",
       0,
       {},
       {{"select * from A", {"7"}}, {"select count(*) from B", {"0"}}}},
      {"ReplaceWritesOneRowPerPreselectRow",
       "create table P(x integer); insert into P values (3), (1), (2);",
       "create table T(Id integer, Label text); insert into T values (9, 'old');",
       "table 'T' replace preselect 'select x from P order by x'\n"
       " add 'Id' #1 add 'Label' 'n' | #1\n",
       0,
       {"processing table T"},
       {{"select * from T order by rowid", {"1|n1", "2|n2", "3|n3"}}}},
      {"ReplaceWithoutQueriesWritesOneRow",
       "",
       "create table T(Id integer, Label text);",
       "table 'T' replace add 'Id' 1 add 'Label' 'only'\n",
       0,
       {"processing table T"},
       {{"select * from T", {"1|only"}}}},
      {"MissingSourceTableIsSkipped",
       numberedRows("U", 2),
       "create table T(Id integer); insert into T values (9); create table U(Id integer);",
       "table 'T' copy\ntable 'U' copy\n",
       0,
       {"processing table T", "Warning: no schema information found for T", "processing table U"},
       {{"select count(*) from T", {"0"}}, {"select * from U order by Id", {"1", "2"}}}},
      {"MissingTargetTableFailsClearingPass",
       numberedRows("A", 2) + numberedRows("T", 2),
       "create table A(Id integer); insert into A values (9);",
       "table 'A' copy\ntable 'T' copy\n",
       1,
       {"unable to delete table T"},
       {{"select count(*) from A", {"0"}}}},
      {"MissingTargetTableFailsCopy",
       numberedRows("T", 2),
       "",
       "table 'T' append\n",
       1,
       {"processing table T", "Warning: no schema information found for T"},
       {}},

      // Values.
      {"ValuesArriveWholeAndUnchangedInSourceOrder",
       "create table T(Id integer, V text);"
       "insert into T values (7, '" +
           kLong9000 + "'), (6, '" + kLong1024 +
           "'),"
           " (5, 'a\\b'), (4, 'O''Brien'), (3, '!NULL'), (2, ''), (1, NULL);",
       "create table T(Id integer, V text);",
       "table 'T' copy order by 'Id'\n",
       0,
       {"processing table T"},
       {{"select Id, V is null, V from T order by rowid",
         {"1|1|NULL", "2|0|", "3|1|NULL", "4|0|O'Brien", "5|0|a\\b", "6|0|" + kLong1024,
          "7|0|" + kLong9000}}}},
      {"TypedColumnsTakeTextsAsLiteralsWould",
       "create table T(I text, R text, S text); insert into T values ('42', '2.5', 'abcdefgh');",
       "create table T(I integer, R real, S varchar(5), N integer);",
       "table 'T' copy add 'N' 7\n",
       0,
       {"processing table T"},
       {{"select typeof(I), I, typeof(R), R, S, typeof(N), N from T",
         {"integer|42|real|2.5|abcdefgh|integer|7"}}}},

      // Preselect and evaluate queries.
      {"ShortEvaluateEndsTableWithMismatchLine",
       numberedRows("T", 5) + "create table E(v text); insert into E values ('a'), ('b'), ('c');",
       "create table T(Id integer, V text);",
       "table 'T' copy order by 'Id' add 'V' evaluate('select v from E order by v')\n",
       0,
       {"processing table T", "evaluate or preselect doesn't match copy size"},
       {{"select * from T order by rowid", {"1|a", "2|b", "3|c"}}}},
      {"PreselectAsLongAsSourcePrintsNothing",
       numberedRows("T", 10) + numberedRows("P", 10),
       "create table T(Id integer, V integer);",
       "table 'T' copy order by 'Id' preselect 'select Id * 10 from P order by Id' add 'V' #1\n",
       0,
       {"processing table T"},
       {{"select Id, V from T order by rowid", numbered(10, 10)}}},
      {"FailingSecondEvaluateStopsRunNamingTable",
       numberedRows("T", 2) + "create table E(v text); insert into E values ('a'), ('b');",
       "create table T(Id integer, A text, B text);",
       "table 'T' copy add 'A' evaluate('select v from E') add 'B' evaluate('select v from "
       "Nope')\n",
       1,
       {"processing table T", "Error executeing preselect for table T"},
       {{"select count(*) from T", {"0"}}}},

      // Failures part-way.
      {"TenthInsertFailureKeepsNineRowsAndShowsRow",
       numberedRows("S", 9) +
           "create table T(Id integer, Name text, Note text);"
           "insert into T select Id, 'n', 'x' from S; insert into T values (10, 'O''Brien', NULL);",
       "create table T(Id integer check (Id < 10), Name text, Note text);",
       "table 'T' copy order by 'Id'\n",
       1,
       {"processing table T", "unable to insert into table T",
        "query insert into T values ('10','O''Brien',null)"},
       {{"select Id from T order by rowid", numbered(9)}}},
      {"SecondOfThreeSectionsFailsLeavingFirstFilledThirdCleared",
       numberedRows("A", 3) + numberedRows("B", 3) + numberedRows("C", 3),
       "create table A(Id integer); create table B(Id integer check (Id <> 2));"
       "create table C(Id integer); insert into C values (9);",
       "table 'A' copy\ntable 'B' copy order by 'Id'\ntable 'C' copy\n",
       1,
       {"processing table A", "processing table B", "unable to insert into table B",
        "query insert into B values ('2')"},
       {{"select * from A order by Id", numbered(3)},
        {"select * from B", {"1"}},
        {"select count(*) from C", {"0"}}}},
      {"SourceRowTheDriverCannotDeliverFailsTable",
       "create table B(Id integer, V integer);"
       "insert into B values (1, 1), (2, -2), (3, -9223372036854775808), (4, 4);"
       "create view T as select Id, abs(V) as V from B;",
       "create table T(Id integer, V integer);",
       "table 'T' copy\n",
       1,
       {"processing table T", "problem fetching data"},
       {{"select * from T order by rowid", {"1|1", "2|2"}}}},
      {"PreselectRowTheDriverCannotDeliverFailsTable",
       "create table B(V integer);"
       "insert into B values (1), (-2), (-9223372036854775808), (4);",
       "create table T(Id integer);",
       "table 'T' replace add 'Id' #1 preselect 'select abs(V) from B'\n",
       1,
       {"processing table T", "problem fetching data"},
       {{"select * from T order by rowid", {"1", "2"}}}},
      {"CompoundRunningOutFailsOnItsRow",
       numberedRows("T", 3),
       "create table T(Id integer, V text);",
       "table 'T' copy order by 'Id' add 'V' compound('a', 'b')\n",
       1,
       {"processing table T", "compound operator too small"},
       {{"select * from T order by rowid", {"1|a", "2|b"}}}},
  };
}

void PrintTo(const CopyCase& c, std::ostream* out) { *out << c.name; }

// Standard error without the per-table summary lines and the run's totals line; what is left
// (a sanitizer report, a stray message) is a fault.
std::string withoutSummaries(const std::string& errors) {
  static const std::regex summary(
      R"(table \S+: \d+ rows read, \d+ rows written, \d+\.\d\d s(, failed)?)"
      R"(|rowhaul: \d+ tables, \d+ rows read, \d+ rows written, \d+ warnings, \d+\.\d\d s, \w+)");
  std::istringstream stream(errors);
  std::string line, rest;
  while (std::getline(stream, line)) {
    if (!std::regex_match(line, summary)) rest += line + "\n";
  }
  return rest;
}

class CopyEngineTest : public testing::TestWithParam<CopyCase> {};

// Every case gives the same lines and rows whether the target commits per row, every few
// rows, or at the default interval.
TEST_P(CopyEngineTest, PrintsLinesAndLeavesTargetRows) {
  const CopyCase& c = GetParam();
  for (const char* commitRows : {"", "ROWHAUL_COMMIT_ROWS=1", "ROWHAUL_COMMIT_ROWS=3"}) {
    SCOPED_TRACE(commitRows);
    TempDir dir;
    const std::string oldDb = dir.file("old.db"), newDb = dir.file("new.db");
    const std::string script = dir.file("convert.txt");
    runSql(oldDb, c.oldSql.empty() ? "create table Unused(x)" : c.oldSql);
    runSql(newDb, c.newSql.empty() ? "create table Unused(x)" : c.newSql);
    writeFile(script, c.script);

    std::vector<std::string> environment;
    if (*commitRows) environment.push_back(commitRows);
    RunResult result = runRowhaul({oldDb, newDb, script}, environment);

    EXPECT_EQ(result.status, c.status) << result.output << result.errors;
    EXPECT_EQ(withoutSummaries(result.errors), "");
    EXPECT_EQ(toolLines(result.output), c.lines) << result.output;
    expectRows(newDb, c.tables);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CopyEngineTest, testing::ValuesIn(copyCases()),
                         [](const testing::TestParamInfo<CopyCase>& info) {
                           return info.param.name;
                         });

// Standard output stays as scripts read it; the summary goes to standard error, one line per
// table the copy pass processed, and names a table that failed.
TEST(TableSummaryTest, EachProcessedTableGetsOneLineOnStandardError) {
  TempDir dir;
  const std::string oldDb = dir.file("old.db"), newDb = dir.file("new.db");
  runSql(oldDb, numberedRows("A", 3) + numberedRows("B", 2));
  runSql(newDb, "create table A(Id integer); create table B(Id integer check (Id < 2));"
                "create table C(Id integer);");
  writeFile(dir.file("s"), "table 'C' clear\ntable 'A' copy\ntable 'B' copy order by 'Id'\n");
  RunResult result = runRowhaul({oldDb, newDb, dir.file("s")});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(toolLines(result.output),
            (std::vector<std::string>{"processing table A", "processing table B",
                                      "unable to insert into table B",
                                      "query insert into B values ('2')"}));
  EXPECT_TRUE(std::regex_match(
      result.errors, std::regex(R"(table A: 3 rows read, 3 rows written, \d+\.\d\d s\n)"
                                R"(table B: 2 rows read, 1 rows written, \d+\.\d\d s, failed\n)"
                                R"(rowhaul: 2 tables, 5 rows read, 4 rows written, 0 warnings, )"
                                R"(\d+\.\d\d s, failed\n)")))
      << result.errors;
}

}  // namespace
