// End-to-end cases of the clearing and copy passes: each case makes an old and a new SQLite
// database, runs the real rowhaul binary on a script through unixODBC and the stand-in
// driver, and compares the printed lines and the target rows.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/common/PrivatePostgres.h"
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

// "create table T(Id integer)" holding the rows 1..count, in that order.
std::string numberedRows(const std::string& table, int count) {
  return "create table " + table + "(Id integer); insert into " + table +
         " with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
         std::to_string(count) + ") select i from n;";
}

// "1", "2", ... "count", or with times given "1|10", "2|20", ...
std::vector<std::string> numbered(int count, int times = 0) {
  std::vector<std::string> rows;
  for (int i = 1; i <= count; ++i) {
    rows.push_back(std::to_string(i) + (times ? "|" + std::to_string(i * times) : ""));
  }
  return rows;
}

// The blob of row `id` (an SQL expression) of BlobsOfBlocksThatShrinkAndGrowArriveWhole: NULL
// every 7th row, empty every 11th, else bytes 00 FF and a letter of the row, 30 KB for rows
// 1 to 100, 3 bytes for rows 101 to 600 and 21 KB from row 601 on.
std::string shrinkingBlob(const std::string& id) {
  return "case when " + id + " % 7 = 0 then null when " + id + " % 11 = 0 then x''"
         " else cast(replace(hex(zeroblob(case when " + id + " <= 100 then 10000 when " + id +
         " <= 600 then 1 else 7000 end)), '00', x'00FF' || char(65 + " + id + " % 26)) as blob)"
         " end";
}

std::string repeated(const std::string& text, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += text;
  return out;
}

// An 18000-byte blob of row `id`: 00 FF and a letter of the row, over and over.
std::string keptBlob(const std::string& id) {
  return "cast(replace(hex(zeroblob(6000)), '00', x'00FF' || char(65 + " + id + ")) as blob)";
}

// The blob of row `id` of RowsSentAgainAfterARefusedCommitKeepValuesOfEverySize, made as
// keptBlob's: 1.5 MB for row 2, 69 KB for row 4, 2.1 MB for row 5, 30 KB for the others.
std::string sizedBlob(const std::string& id) {
  return "cast(replace(hex(zeroblob(case " + id + " when 2 then 500000 when 4 then 23000"
         " when 5 then 700000 else 10000 end)), '00', x'00FF' || char(65 + " + id + ")) as blob)";
}

const std::string kLong1024 = longText(1024);
const std::string kLong9000 = longText(9000);

// The hex digits of a text's bytes, as SQLite's hex() shows them.
std::string hexOf(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

// A blob as SQLite's quote() shows it: X'00FF'.
std::string blobOf(const std::string& bytes) { return "X'" + hexOf(bytes) + "'"; }

// A copy of rows 1..rows into a target whose check only the failing row breaks: the run must
// keep exactly the rows before it and show that row.
CopyCase failingRowCase(const std::string& name, int rows, int failing) {
  const std::string row = std::to_string(failing);
  return {name,
          numberedRows("T", rows),
          "create table T(Id integer check (Id <> " + row + "));",
          "table 'T' copy order by 'Id'\n",
          1,
          {"processing table T", "unable to insert into table T",
           "query insert into T values ('" + row + "')"},
          {{"select Id from T order by rowid", numbered(failing - 1)}}};
}

// In batches of 3 rows (one of the batch sizes every case runs with) 8 rows are two full
// batches and a short one.
std::vector<CopyCase> failingRowCases() {
  struct Position {
    int rows;
    int failing;
    const char* where;
  };
  // A table of one integer column is fetched 250 rows at a time: 600 rows are two full
  // blocks and a short one, the later ones fetched while the rows before them are written.
  const Position positions[] = {
      {8, 1, "FirstRowOfTheTable"},           {8, 4, "FirstRowOfASecondBatchOf3"},
      {8, 5, "MiddleOfABatchOf3"},            {8, 6, "LastRowOfABatchOf3"},
      {8, 7, "FirstRowOfTheShortLastBatchOf3"}, {8, 8, "LastRowOfTheTable"},
      {600, 250, "LastRowOfTheFirstBlock"},   {600, 251, "FirstRowOfASecondBlock"},
      {600, 300, "MiddleOfASecondBlock"},     {600, 600, "LastRowOfTheShortLastBlock"},
  };
  std::vector<CopyCase> cases;
  for (const Position& p : positions) {
    cases.push_back(failingRowCase(std::string("FailingRow") + p.where + "KeepsTheRowsBeforeIt",
                                   p.rows, p.failing));
  }
  return cases;
}

// Rows 1..8 where row 5 fails in a way that SQLite stops the statement at without undoing the
// rows it wrote before: in a statement of several rows the rows in front of row 5 must not
// stay behind, nor arrive twice when the rows go again one by one.
std::vector<CopyCase> halfUndoneCases() {
  struct Failure {
    const char* name;
    const char* fifth;  // row 5 of the source, as SQL
    std::string target;
    const char* shown;  // row 5 in the query line
  };
  const Failure failures[] = {
      {"StrictColumnTypeError", "'x'", "create table T(Id integer) strict;", "'x'"},
      {"NotNullOnConflictFail", "null", "create table T(Id integer not null on conflict fail);",
       "null"},
      {"UniqueOnConflictFail", "4", "create table T(Id integer unique on conflict fail);", "'4'"},
      {"TriggerRaisesFail", "5",
       "create table T(Id integer); create table Log(Id integer);"
       "create trigger Logged after insert on T begin insert into Log values (new.Id); end;"
       "create trigger Refused before insert on T when new.Id = 5"
       " begin select raise(fail, 'no 5'); end;",
       "'5'"},
  };
  std::vector<CopyCase> cases;
  for (const Failure& f : failures) {
    cases.push_back({std::string(f.name) + "LeavesNothingOfItsStatement",
                     std::string("create table T(Id); insert into T values (1), (2), (3), (4), (") +
                         f.fifth + "), (6), (7), (8);",
                     f.target,
                     "table 'T' copy order by 'rowid'\n",
                     1,
                     {"processing table T", "unable to insert into table T",
                      std::string("query insert into T values (") + f.shown + ")"},
                     {{"select Id from T order by rowid", numbered(4)}}});
  }
  // The trigger's own writes of the failing statement go with it.
  cases.back().tables.push_back({"select Id from Log order by rowid", numbered(4)});
  return cases;
}

std::vector<CopyCase> copyCases() {
  const std::string blobs =
      "create table T(Id integer, B blob);"
      "insert into T values (1, x'00FF10'), (2, x''), (3, NULL), (4, x'214E554C4C'),"
      " (5, cast(printf('%.*c', 3000, 'q') as blob)), (6, x'89504E470D0A1A0A');";
  const std::vector<std::string> blobRows = {
      "1|X'00FF10'", "2|X''", "3|NULL", "4|X'214E554C4C'", "5|" + blobOf(std::string(3000, 'q')),
      "6|X'89504E470D0A1A0A'"};
  // 1 MiB and 2 bytes: 00 FF 41 over and over.
  const std::string bigBlob = "cast(replace(hex(zeroblob(349526)), '00', x'00FF41') as blob)";
  const std::string shop =
      "create table product (id integer, name text, category_id integer, supplier text,"
      "                      secret text);"
      "insert into product values (1, 'Chai', 1, 's1', 'x'), (2, 'Chang', 2, 's2', 'y'),"
      " (3, 'Syrup', NULL, 's1', 'z'), (4, 'Tofu', 9, 's3', 'w');"
      "create table category (id integer, name text);"
      "insert into category values (1, 'Beverages'), (2, 'Condiments');"
      "create table price (category_id integer, supplier text, cents integer);"
      "insert into price values (1, 's1', 10), (2, 's2', 20), (1, 's3', 30);";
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

      // Columns the database fills: left out of the insert when nothing gives them a value.
      {"IntegerPrimaryKeyIsNumberedByTheDatabase",
       "create table T(Name text); insert into T values ('Ann'), ('Bob');",
       "create table T(Id integer primary key, Name text);",
       "table 'T' copy\n",
       0,
       {"processing table T"},
       {{"select * from T order by Id", {"1|Ann", "2|Bob"}}}},
      {"StoredAndVirtualGeneratedColumnsAreComputed",
       personSource,
       "create table T(Id integer, Name text, Upper text generated always as (upper(Name)) stored,"
       "               Size integer as (length(Name) + Id));",
       "table 'T' copy\n",
       0,
       {"processing table T"},
       {{"select * from T order by Id", {"1|Ann|ANN|4", "2|Bob|BOB|5"}}}},
      {"ASourceColumnOrAnAddForTheKeyIsStillSent",
       personSource,
       "create table T(Id integer primary key, Name text); create table U(Id integer primary key);",
       "table 'T' copy\ntable 'U' replace preselect 'select Id * 10 from T' add 'Id' #1\n",
       0,
       {"processing table T", "processing table U"},
       {{"select * from T order by Id", {"1|Ann", "2|Bob"}},
        {"select * from U order by Id", {"10", "20"}}}},
      {"ATableOfOnlyAKeyTakesItsDefaultValues",
       "",
       "create table K(Id integer primary key);",
       "table 'K' replace\n",
       0,
       {"processing table K"},
       {{"select * from K", {"1"}}}},
      {"AValueForAGeneratedColumnIsTheDatabasesToRefuse",
       personSource,
       "create table T(Id integer, Name text, Upper text generated always as (upper(Name)));",
       "table 'T' copy add 'Upper' 'x'\n",
       1,
       {"processing table T", "unable to insert into table T",
        "query insert into T values ('1','Ann','x')"},
       {{"select count(*) from T", {"0"}}}},
      {"AFailedInsertShowsTheColumnsItSends",
       personSource,
       "create table T(Id integer, Key integer primary key, Name text check (Name <> 'Bob'));",
       "table 'T' copy\n",
       1,
       {"processing table T", "unable to insert into table T",
        "query insert into T (Id, Name) values ('2','Bob')"},
       {{"select * from T", {"1|1|Ann"}}}},
      {"AnOrdinaryColumnWithoutAValueStillFails",
       personSource,
       "create table T(Key integer primary key, Id integer, Name text, City text default 'Rome');",
       "table 'T' copy\n",
       1,
       {"processing table T", "Cant find a value for column City in target database"},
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
      // SQLite writes a real infinity as "Inf", which a real column's affinity keeps as text.
      {"InfiniteRealsArriveAsReals",
       "create table T(Id integer, R real, X text); insert into T values (1, 1e999, 'Inf'),"
       " (2, -1e999, '-Infinity'), (3, 0.30000000000000004, 'inf');",
       "create table T(Id integer, R real, X text);",
       "table 'T' copy order by 'Id'\n",
       0,
       {"processing table T"},
       {{"select Id, typeof(R), R, R = 0.30000000000000004, typeof(X), X from T order by Id",
         {"1|real|Inf|0|text|Inf", "2|real|-Inf|0|text|-Infinity", "3|real|0.3|1|text|inf"}}}},

      // A number read for a text column is the text SQLite writes for it, a real with 15
      // significant digits ("1.0e+20", "100.0") unless it then reads back as another number.
      {"NumbersArriveInTextColumnsAsSqliteWritesThem",
       "create table T(Id integer, R real, N); insert into T values (1, 2.5, 12.0),"
       " (2, 100.0, 0.1 + 0.2), (3, 1e20, -0.0), (4, 1e-5, 123456789012345.6),"
       " (5, 0.0001, 9223372036854775807), (6, 1e15, 999999999999999.0),"
       " (7, 0.07, -1234.5678), (8, 5e-324, 'twelve');",
       "create table T(Id integer, R text, N text);",
       "table 'T' copy order by 'Id'\n",
       0,
       {"processing table T"},
       {{"select Id, R, N from T order by Id",
         {"1|2.5|12.0", "2|100.0|0.30000000000000004", "3|1.0e+20|0.0",
          "4|1.0e-05|123456789012345.6", "5|0.0001|9223372036854775807",
          "6|1.0e+15|999999999999999.0", "7|0.07|-1234.5678",
          "8|4.94065645841247e-324|twelve"}}}},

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
      // A backslash in a query reaches the database as the script's text gives it (two in the
      // script are one), here in a column name only SQLite's brackets allow.
      {"BackslashesInQueriesAreSentAsWritten",
       "create table T(Id integer, [a\\b] text); insert into T values (1, 'x'), (2, 'y');",
       "create table T(Id integer, V text);",
       "table 'T' copy order by 'Id' delete 'a\\\\b'\n"
       "  add 'V' #1 | evaluate('select [a\\\\b] || char(92) from T order by Id')\n"
       "  preselect 'select [a\\\\b] from T order by Id'\n",
       0,
       {"processing table T"},
       {{"select Id, V from T order by rowid", {"1|xx\\", "2|yy\\"}}}},
      // Numbers keep every digit; a preselect reference past 32 bits is past the columns.
      {"NumbersPast32BitsKeepTheirDigits",
       numberedRows("T", 2),
       "create table T(Id integer, V integer, W text);",
       "table 'T' copy order by 'Id' add 'V' 12345678901\n"
       "  add 'W' if 4294967297 > 2 then -000099999999999999999999 else 0 endif\n",
       0,
       {"processing table T"},
       {{"select Id, V, W from T order by rowid",
         {"1|12345678901|-99999999999999999999", "2|12345678901|-99999999999999999999"}}}},
      {"PreselectIndexPast32BitsIsTooBig",
       numberedRows("T", 2),
       "create table T(Id integer, V text);",
       "table 'T' copy add 'V' #4294967297 preselect 'select Id from T'\n",
       1,
       {"processing table T", "Error: preselect index too big"},
       {{"select count(*) from T", {"0"}}}},
      {"FailingSecondEvaluateStopsRunNamingTable",
       numberedRows("T", 2) + "create table E(v text); insert into E values ('a'), ('b');",
       "create table T(Id integer, A text, B text);",
       "table 'T' copy add 'A' evaluate('select v from E') add 'B' evaluate('select v from "
       "Nope')\n",
       1,
       {"processing table T", "Error executeing preselect for table T"},
       {{"select count(*) from T", {"0"}}}},

      // column() and lookup().
      {"ColumnReadsTheSourceRowInEveryOperandPosition",
       shop,
       "create table product (id integer, name text, label text, flag text, via_let text,"
       "                      round text, category text, kept_secret text);",
       "table 'product' copy order by 'id'\n"
       "  delete 'secret'  // still read by column()\n"
       "  add 'label' column('name') | '/' | column('supplier')\n"
       "  add 'flag' if column('category_id') = null then 'none'\n"
       "             else if column('category_id') > 1 then 'high' else 'low' endif endif\n"
       "  add 'via_let' $n\n"
       "  let $n = column('NAME')\n"
       "  add 'round' compound(column('id'), 'b', (column('name')), 'd')\n"
       "  add 'category' lookup('select name from category where id = ?', column('category_id'))\n"
       "  add 'kept_secret' column('secret')\n",
       0,
       {"processing table product"},
       {{"select * from product order by rowid",
         {"1|Chai|Chai/s1|low|Chai|1|Beverages|x", "2|Chang|Chang/s2|high|Chang|b|Condiments|y",
          "3|Syrup|Syrup/s1|none|Syrup|Syrup|NULL|z", "4|Tofu|Tofu/s3|high|Tofu|d|NULL|w"}}}},
      {"LookupBindsItsArgumentsAndGivesNullWithoutARow",
       shop,
       "create table product (id integer, cents text, null_argument text, categories text);"
       "create table category (id integer, name text);",
       "table 'product' copy order by 'id'\n"
       "  add 'cents' lookup('select cents from price where category_id = ? and supplier = ?',\n"
       "                     column('category_id'), column('supplier'))\n"
       "  add 'null_argument' lookup('select ? is null', column('category_id'))\n"
       "  add 'categories' lookup('select count(*) from category')\n"
       "table 'category' replace preselect 'select id from category order by id desc'\n"
       "  add 'id' #1 add 'name' lookup('select name from category where id = ?', #1)\n",
       0,
       {"processing table product", "processing table category"},
       {{"select * from product order by rowid",
         {"1|10|0|2", "2|20|0|2", "3|NULL|1|2", "4|NULL|0|2"}},
        {"select * from category order by rowid", {"2|Condiments", "1|Beverages"}}}},
      {"ColumnTheSourceTableLacksFailsTheTable",
       shop,
       "create table item (id integer, name text); insert into item values (7, 'old');",
       "table 'item' copy from 'product'\n"
       "  add 'name' column('title') | column('Title') | column('name')\n",
       1,
       {"processing table item", "Error: column title not found in source table product",
        "Error: column Title not found in source table product"},
       {{"select count(*) from item", {"0"}}}},
      {"ColumnInAReplaceSectionFailsTheTable",
       shop,
       "create table product (id integer);",
       "table 'product' replace preselect 'select id from product' add 'id' column('id')\n",
       1,
       {"processing table product",
        "Error: column id cannot be read: a replace section reads no source rows"},
       {{"select count(*) from product", {"0"}}}},
      {"LookupThatCannotBePreparedFailsTheTableNamingIt",
       shop,
       "create table product (id integer, name text);",
       "table 'product' copy add 'name' lookup('select nope from category where id = ?', 1)\n",
       1,
       {"processing table product",
        "unable to prepare lookup for table product: select nope from category where id = ?"},
       {{"select count(*) from product", {"0"}}}},
      // SQLite cannot take the absolute value of the smallest integer: the third row fails.
      {"LookupFailingOnARowKeepsTheRowsBeforeIt",
       numberedRows("T", 4) + "create table B(Id integer, V integer);"
       "insert into B values (1, 1), (2, -2), (3, -9223372036854775808), (4, 4);",
       "create table T(Id integer, V text);",
       "table 'T' copy order by 'Id'\n"
       "  add 'V' lookup('select abs(V) from B where Id = ?', column('Id'))\n",
       1,
       {"processing table T",
        "unable to run lookup for table T: select abs(V) from B where Id = ?"},
       {{"select * from T order by rowid", {"1|1", "2|2"}}}},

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

      // Batches.
      {"TableShorterThanOneBatchArrivesWhole",
       numberedRows("T", 2),
       "create table T(Id integer);",
       "table 'T' copy order by 'Id'\n",
       0,
       {"processing table T"},
       {{"select Id from T order by rowid", numbered(2)}}},
      // The insert is prepared with the first row: a view the target cannot insert into fails
      // only when a row is sent, and shows that row.
      {"TableWithoutRowsSendsNoInsert",
       "create table T(Id integer);",
       "create table B(Id integer); create view T as select Id from B;",
       "table 'T' append\n",
       0,
       {"processing table T"},
       {}},
      {"FirstRowShowsInTheLineOfAnInsertThatCannotBePrepared",
       numberedRows("T", 1),
       "create table B(Id integer); create view T as select Id from B;",
       "table 'T' append\n",
       1,
       {"processing table T", "unable to insert into table T", "query insert into T values ('1')"},
       {{"select count(*) from B", {"0"}}}},

      // Values longer than the buffers they are read into, in the middle of a block of rows.
      {"LongValuesBeyondTheirBuffersArriveWhole",
       "create table T(Id integer, S varchar(4), L text, B blob);"
       "insert into T values (1, 'abcd', 'short', x'01'),"
       " (2, '" + longText(40) + "', '" + kLong9000 + "', x'02'),"
       " (3, 'x', 'y', cast(printf('%.*c', 2000, 'b') as blob)),"
       " (4, '" + longText(1030) + "', NULL, NULL), (5, '', '" + kLong1024 + "', x'');",
       "create table T(Id integer, S varchar(4), L text, B blob);",
       "table 'T' copy order by 'Id'\n",
       0,
       {"processing table T"},
       {{"select Id, S, L, quote(B) from T order by rowid",
         {"1|abcd|short|X'01'", "2|" + longText(40) + "|" + kLong9000 + "|X'02'",
          "3|x|y|" + blobOf(std::string(2000, 'b')), "4|" + longText(1030) + "|NULL|NULL",
          "5||" + kLong1024 + "|X''"}}}},

      // Blocks of rows, each fetched while the rows of the one before are written: one row
      // first (the column's values may be of any length), then more while their long values
      // fill less than half the room, fewer after a block that overflows it. The values too
      // long for their buffers are read right after their block's fetch, up to a few MiB of
      // them; those beyond are read when their row is reached, and the next block is fetched
      // after that.
      {"LongValuesInBlocksFetchedAheadArriveWhole",
       "create table T(Id integer, L text);"
       "with recursive n(i) as (select 1 union all select i + 1 from n where i < 300)"
       " insert into T select i, case when i % 7 = 0 then null when i % 5 = 0 then 'short' || i"
       " when i = 281 then printf('%.*c', 5000000, 'h')"
       " else i || ':' || printf('%.*c', 30000, char(97 + i % 26)) end from n;",
       "create table T(Id integer, L text);",
       "table 'T' copy order by 'Id'\n",
       0,
       {"processing table T"},
       {{"select count(*), sum(Id = rowid), sum(L is null), sum(L = 'short' || Id),"
         " sum(L = Id || ':' || printf('%.*c', 30000, char(97 + Id % 26))),"
         " (select L = printf('%.*c', 5000000, 'h') from T where Id = 281) from T",
         {"300|300|42|52|205|1"}}}},
      // A block whose long values overflow that room makes the next fetches take as many rows
      // as fitted, and blocks of short values make them larger again: 30 KB blobs, then short
      // ones over several blocks, then 21 KB blobs again, with NULL and empty ones among them.
      {"BlobsOfBlocksThatShrinkAndGrowArriveWhole",
       "create table T(Id integer, B blob);"
       "with recursive n(i) as (select 1 union all select i + 1 from n where i < 1000)"
       " insert into T select i, " + shrinkingBlob("i") + " from n;",
       "create table T(Id integer, B blob);",
       "table 'T' copy order by 'Id'\n",
       0,
       {"processing table T"},
       {{"select count(*), sum(Id = rowid), sum(B is null), sum(length(B) = 0),"
         " sum(B = " + shrinkingBlob("Id") + "), sum(length(B) > 20000) from T",
         {"1000|1000|142|78|858|390"}}}},
      {"SourceRowTheDriverCannotDeliverInALaterBlockFailsTable",
       "create table B(Id integer, V integer);"
       "with recursive n(i) as (select 1 union all select i + 1 from n where i < 600)"
       " insert into B select i, case when i = 300 then -9223372036854775808 else -i end from n;"
       "create view T as select Id, abs(V) as V from B;",
       "create table T(Id integer, V integer);",
       "table 'T' copy\n",
       1,
       {"processing table T", "problem fetching data"},
       {{"select count(*), sum(Id = rowid and V = Id), max(Id) from T", {"299|299|299"}}}},

      // A foreign key checked at commit: the commit is refused, and the rows since the last one
      // go again in parts until the row that no commit takes is found and reported.
      {"RowRefusedByADeferredKeyAtCommitIsReportedAndTheRowsBeforeItStay",
       "create table p(id integer); insert into p values (1), (2);"
       "create table c(id integer, pid integer); insert into c values (1, 1), (2, 2), (3, 1),"
       " (4, 2), (5, 1), (6, 9), (7, 1), (8, 8);",
       "create table p(id integer primary key);"
       "create table c(id integer, pid integer references p deferrable initially deferred);",
       "table 'p' copy order by 'id'\ntable 'c' copy order by 'id'\n",
       1,
       {"processing table p", "processing table c", "unable to insert into table c",
        "query insert into c values ('6','9')"},
       {{"select id from c order by rowid", numbered(5)}}},
      // The rows go again from those kept since the last commit, long values among them.
      {"RowsSentAgainAfterARefusedCommitKeepTheirLongValues",
       "create table p(id integer); insert into p values (1), (2);"
       "create table c(id integer, pid integer, B blob);"
       "with recursive n(i) as (select 1 union all select i + 1 from n where i < 8)"
       " insert into c select i, case i when 6 then 9 when 8 then 8 else 2 - i % 2 end,"
       " case when i = 3 then x'' else " + keptBlob("i") + " end from n;",
       "create table p(id integer primary key);"
       "create table c(id integer, pid integer references p deferrable initially deferred,"
       " B blob);",
       "table 'p' copy order by 'id'\ntable 'c' copy order by 'id'\n",
       1,
       {"processing table p", "processing table c", "unable to insert into table c",
        "query insert into c values ('6','9','" + repeated("00FF47", 6000) + "')"},
       {{"select id, pid, length(B), B = " + keptBlob("id") + " from c order by rowid",
         {"1|1|18000|1", "2|2|18000|1", "3|1|0|0", "4|2|18000|1", "5|1|18000|1"}}}},
      // Kept values longer than the room left where they would go, and longer than any room
      // kept so far, in the commit interval that is refused and in those committed before it.
      {"RowsSentAgainAfterARefusedCommitKeepValuesOfEverySize",
       "create table p(id integer); insert into p values (1), (2);"
       "create table c(id integer, pid integer, B blob);"
       "with recursive n(i) as (select 1 union all select i + 1 from n where i < 10)"
       " insert into c select i, case i when 9 then 9 else 2 - i % 2 end,"
       " case when i = 9 then x'0102' else " + sizedBlob("i") + " end from n;",
       "create table p(id integer primary key);"
       "create table c(id integer, pid integer references p deferrable initially deferred,"
       " B blob);",
       "table 'p' copy order by 'id'\ntable 'c' copy order by 'id'\n",
       1,
       {"processing table p", "processing table c", "unable to insert into table c",
        "query insert into c values ('9','9','0102')"},
       {{"select id, pid, length(B), B = " + sizedBlob("id") + " from c order by rowid",
         {"1|1|30000|1", "2|2|1500000|1", "3|1|30000|1", "4|2|69000|1", "5|1|2100000|1",
          "6|2|30000|1", "7|1|30000|1", "8|2|30000|1"}}}},
      // A row the key refuses, then one that fails at once before the commit: the rows in front
      // of the failing one are committed first, and the refused row is the table's failure.
      {"RowRefusedAtCommitComesBeforeALaterFailingInsert",
       "create table p(id integer); insert into p values (1), (2);"
       "create table c(id integer, pid integer); insert into c values (1, 1), (2, 2), (3, 9),"
       " (4, 1), (5, 1), (6, 2);",
       "create table p(id integer primary key);"
       "create table c(id integer check (id <> 5),"
       " pid integer references p deferrable initially deferred);",
       "table 'p' copy order by 'id'\ntable 'c' copy order by 'id'\n",
       1,
       {"processing table p", "processing table c", "unable to insert into table c",
        "query insert into c values ('3','9')"},
       {{"select id from c order by rowid", numbered(2)}}},
      {"DeleteRefusedByAKeyNamesTheTableThatStillRefersToIt",
       "create table p(id integer); insert into p values (3);",
       "create table p(id integer primary key); insert into p values (1), (2);"
       "create table c(pid integer references p); insert into c values (2);"
       "create table e(pid integer references p);",
       "table 'p' copy\n",
       1,
       {"unable to delete table p",
        "table c, which refers to table p through a foreign key, still holds rows"},
       {{"select id from p order by id", numbered(2)}}},
      {"DeleteRefusedByADeferredKeyAtCommitIsUndone",
       "create table p(id integer); insert into p values (3);",
       "create table p(id integer primary key); insert into p values (1), (2);"
       "create table c(pid integer references p deferrable initially deferred);"
       "insert into c values (2);",
       "table 'p' copy\n",
       1,
       {"unable to delete table p",
        "table c, which refers to table p through a foreign key, still holds rows"},
       {{"select id from p order by id", numbered(2)}}},

      // Rows are evaluated and inserted in order whatever the batch: the second row's insert
      // fails before the third row's value runs out, so only the second row's lines show.
      {"ARowFailingItsInsertComesBeforeTheNextRowsEvaluation",
       "create table T(Id integer); insert into T values (1), (1), (3);",
       "create table T(Id integer primary key, x text);",
       "table 'T' copy order by 'rowid' add 'x' compound('p', 'q')\n",
       1,
       {"processing table T", "unable to insert into table T",
        "query insert into T values ('1','q')"},
       {{"select * from T", {"1|p"}}}},

      // A date column whose value no calendar has fails the table at that row.
      {"DateThatIsNoCalendarDateFailsTheTable",
       "create table T(Id integer, D date, S timestamp); insert into T values"
       " (1, '2020-02-29', '2000-02-29 10:00:00'), (2, '1999-12-31', NULL),"
       " (3, '2021-01-01', '2021-02-29 00:00:00'), (4, '2021-01-02', '2021-01-02 00:00:00');",
       "create table T(Id integer, D text, S text);",
       "table 'T' copy order by 'Id'\n",
       1,
       {"processing table T",
        "column S of table T holds '2021-02-29 00:00:00', which is no calendar date"},
       {{"select Id from T order by rowid", numbered(2)}}},

      // Binary values.
      {"BlobsArriveByteForByte",
       blobs,
       "create table T(Id integer, B blob);",
       "table 'T' copy order by 'Id'\n",
       0,
       {"processing table T"},
       {{"select Id, quote(B) from T order by rowid", blobRows}}},
      {"TextsIntoABlobColumnAreTheirBytes",
       "create table T(Id integer, B text);"
       "insert into T values (1, 'hello'), (2, 'O''Brien \\ x'), (3, ''), (4, '!NULL'),"
       " (5, NULL), (6, 'Käse');",
       "create table T(Id integer, B blob, C blob);",
       "table 'T' copy order by 'Id' add 'C' 'a' | #1 preselect 'select Id from T order by Id'\n",
       0,
       {"processing table T"},
       {{"select Id, quote(B), quote(C) from T order by rowid",
         {"1|" + blobOf("hello") + "|" + blobOf("a1"),
          "2|" + blobOf("O'Brien \\ x") + "|" + blobOf("a2"), "3|X''|" + blobOf("a3"),
          "4|NULL|" + blobOf("a4"), "5|NULL|" + blobOf("a5"),
          "6|" + blobOf("Käse") + "|" + blobOf("a6")}}}},
      {"BlobsIntoATextColumnAreHexText",
       blobs,
       "create table T(Id integer, B text);",
       "table 'T' copy order by 'Id'\n",
       0,
       {"processing table T"},
       {{"select Id, typeof(B), B from T order by rowid",
         {"1|text|00FF10", "2|text|", "3|null|NULL", "4|text|214E554C4C",
          "5|text|" + hexOf(std::string(3000, 'q')), "6|text|89504E470D0A1A0A"}}}},
      // #n and evaluate deliver texts, so a blob reaches a script value as its hex digits.
      {"BlobsThroughTheScriptAreHexText",
       blobs,
       "create table T(Id integer, P text, E text, B blob);",
       "table 'T' copy order by 'Id' preselect 'select B from T order by Id' add 'P' #1"
       " add 'E' evaluate('select B from T order by Id')\n",
       0,
       {"processing table T"},
       {{"select Id, P, E, quote(B) from T where Id in (1, 3, 4) order by rowid",
         {"1|00FF10|00FF10|X'00FF10'", "3|NULL|NULL|NULL",
          "4|214E554C4C|214E554C4C|X'214E554C4C'"}}}},
      // A binary value of the old database that is the whole value of a binary column arrives as
      // itself through column(), #n and lookup(); anywhere else it is its hex text.
      {"BlobsThroughColumnPreselectAndLookupArriveByteForByte",
       "create table T(Id integer, B blob); insert into T values (1, x'00'), (2, x'FF'),"
       " (3, x''), (4, NULL), (5, " + bigBlob + "), (6, x'214E554C4C');",
       "create table T(Id integer, C blob, P blob, L blob, X text, H text);",
       "table 'T' copy order by 'Id'\n"
       "  delete 'B'\n"
       "  add 'C' column('B')\n"
       "  add 'P' #1\n"
       "  add 'L' lookup('select B from T where Id = ?', column('Id'))\n"
       "  add 'X' column('B')\n"
       "  add 'H' '' | #1\n"
       "  preselect 'select B from T order by Id'\n",
       0,
       {"processing table T"},
       {{"select Id, quote(C), quote(P), quote(L), X, H from T where Id <> 5 order by rowid",
         {"1|X'00'|X'00'|X'00'|00|00", "2|X'FF'|X'FF'|X'FF'|FF|FF", "3|X''|X''|X''||",
          "4|NULL|NULL|NULL|NULL|NULL", "6|X'214E554C4C'|X'214E554C4C'|X'214E554C4C'|"
          "214E554C4C|214E554C4C"}},
        {"select typeof(C), C = " + bigBlob + ", P = C, L = C, X = hex(C), H = X from T"
         " where Id = 5",
         {"blob|1|1|1|1|1"}}}},
      // A long value that goes into its own column and is read by column() as well.
      {"LongBlobCopiedAndReadThroughColumnArrivesInBoth",
       "create table T(Id integer, B blob);"
       "with recursive n(i) as (select 1 union all select i + 1 from n where i < 300)"
       " insert into T select i, " + keptBlob("i") + " from n;",
       "create table T(Id integer, B blob, C blob);",
       "table 'T' copy order by 'Id' add 'C' column('B')\n",
       0,
       {"processing table T"},
       {{"select count(*), sum(B = " + keptBlob("Id") + "), sum(C = B) from T",
         {"300|300|300"}}}},
      {"BlobFailingItsRowIsShownAsHexText",
       blobs,
       "create table T(Id integer, B blob check (length(B) <> 5));",
       "table 'T' copy order by 'Id'\n",
       1,
       {"processing table T", "unable to insert into table T",
        "query insert into T values ('4','214E554C4C')"},
       {{"select Id from T order by rowid", numbered(3)}}},
  };
}

// Standard error without the per-table summary lines and the run's totals line; what is left
// (a sanitizer report, a stray message) is a fault.
std::string withoutSummaries(const std::string& errors) {
  static const std::regex summary(
      R"(table \S+: \d+ rows? read, \d+ rows? written, \d+\.\d\d s(, failed)?)"
      R"(|clearing table \S+: \d+ rows? deleted, \d+\.\d\d s)"
      R"(|rowhaul: \d+ tables?, \d+ rows? read, \d+ rows? written, \d+ warnings?, )"
      R"(\d+\.\d\d s, \w+)");
  std::istringstream stream(errors);
  std::string line, rest;
  while (std::getline(stream, line)) {
    if (!std::regex_match(line, summary)) rest += line + "\n";
  }
  return rest;
}

// Runs the case with the given settings and checks its status, lines and rows; returns the
// whole of standard output. With a driver named, the new database is written through it
// instead of the stand-in.
std::string runCase(const CopyCase& c, const std::vector<std::string>& environment,
                    const std::string& targetDriver = "") {
  TempDir dir;
  const std::string oldDb = dir.file("old.db"), newDb = dir.file("new.db");
  const std::string script = dir.file("convert.txt");
  runSql(oldDb, c.oldSql.empty() ? "create table Unused(x)" : c.oldSql);
  runSql(newDb, c.newSql.empty() ? "create table Unused(x)" : c.newSql);
  writeFile(script, c.script);
  const std::string target =
      targetDriver.empty() ? newDb : "odbc:DRIVER=" + targetDriver + ";Database=" + newDb;
  RunResult result = runRowhaul({oldDb, target, script}, environment);
  EXPECT_EQ(result.status, c.status) << result.output << result.errors;
  EXPECT_EQ(withoutSummaries(result.errors), "");
  EXPECT_EQ(toolLines(result.output), c.lines) << result.output;
  expectRows(newDb, c.tables);
  return result.output;
}

// How the rows travel: fetched ahead on a thread of their own or in turn with the inserts, and
// one per statement, three or the default per statement. Each is a test entry of its own, run
// at every commit interval.
struct Transport {
  std::string name;
  std::vector<std::string> environment;
};

void PrintTo(const Transport& t, std::ostream* out) { *out << t.name; }

std::vector<Transport> transports() {
  struct Setting {
    const char* name;
    const char* environment;
  };
  const Setting prefetches[] = {{"", ""}, {"Prefetch0", "ROWHAUL_PREFETCH=0"}};
  const Setting batches[] = {
      {"", ""}, {"BatchRows1", "ROWHAUL_BATCH_ROWS=1"}, {"BatchRows3", "ROWHAUL_BATCH_ROWS=3"}};
  std::vector<Transport> result;
  for (const Setting& prefetch : prefetches) {
    for (const Setting& batch : batches) {
      Transport t{std::string(prefetch.name) + batch.name, {}};
      if (t.name.empty()) t.name = "Defaults";
      for (const Setting& setting : {prefetch, batch}) {
        if (*setting.environment) t.environment.push_back(setting.environment);
      }
      result.push_back(std::move(t));
    }
  }
  return result;
}

// Every test process builds the parameters of all the entries, so a parameter points at its
// case instead of holding a copy.
class CopyEngineTest
    : public testing::TestWithParam<std::tuple<const CopyCase*, Transport>> {};

// Every case gives the same lines and rows, the driver's diagnostics included, whether the
// rows go one per statement, three or the default per statement, whether the target commits
// per row, every few rows, or at the default interval, and whether the source rows are
// fetched ahead on a thread of their own or in turn with the inserts: each whole output is
// compared with that of a run at the default settings.
TEST_P(CopyEngineTest, PrintsLinesAndLeavesTargetRows) {
  const CopyCase& copyCase = *std::get<0>(GetParam());
  const Transport& transport = std::get<1>(GetParam());
  std::string firstOutput;
  if (!transport.environment.empty()) {
    SCOPED_TRACE("default settings");
    firstOutput = runCase(copyCase, {});
  }
  for (const char* commitRows : {"", "ROWHAUL_COMMIT_ROWS=1", "ROWHAUL_COMMIT_ROWS=3"}) {
    SCOPED_TRACE(commitRows);
    std::vector<std::string> environment = transport.environment;
    if (*commitRows) environment.push_back(commitRows);
    std::string output = runCase(copyCase, environment);
    if (firstOutput.empty()) firstOutput = output;
    EXPECT_EQ(output, firstOutput);
  }
}

// With the default settings 1100 rows of one column are two full batches and a short one; a
// failing row at each of their edges keeps exactly the rows before it.
TEST(DefaultBatchTest, FailingRowAtTheEdgesOfDefaultBatchesKeepsTheRowsBeforeIt) {
  for (int failing : {500, 501, 750, 1000, 1001, 1100}) {
    SCOPED_TRACE(failing);
    runCase(failingRowCase("", 1100, failing), {});
  }
}

// More keys than a lookup keeps answers for: the answers of the first keys have made room for
// later ones when those keys come again, and are asked for anew.
TEST(LookupCacheTest, KeysBeyondTheCacheAreAskedAgain) {
  const int keys = 10002;
  const std::string key = "case when i > " + std::to_string(keys) + " then i - " +
                          std::to_string(keys) + " else i end";
  CopyCase c{"",
             numberedRows("K", keys) +
                 "create table T(N integer, Id integer);"
                 "with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
                 std::to_string(keys + 3) + ") insert into T select i, " + key + " from n;",
             "create table T(N integer, Id integer, V text);",
             "table 'T' copy order by 'N'\n"
             "  add 'V' lookup('select Id * 2 from K where Id = ?', column('Id'))\n",
             0,
             {"processing table T"},
             {{"select count(*), sum(V = Id * 2), max(N) from T where N = rowid",
               {std::to_string(keys + 3) + "|" + std::to_string(keys + 3) + "|" +
                std::to_string(keys + 3)}}}};
  runCase(c, {});
}

const std::vector<CopyCase> kCopyCases = copyCases();
const std::vector<CopyCase> kFailingRowCases = failingRowCases();
const std::vector<CopyCase> kHalfUndoneCases = halfUndoneCases();

std::vector<const CopyCase*> pointersTo(const std::vector<CopyCase>& cases) {
  std::vector<const CopyCase*> pointers;
  for (const CopyCase& c : cases) pointers.push_back(&c);
  return pointers;
}

void PrintTo(const CopyCase* c, std::ostream* out) { *out << c->name; }

std::string runName(
    const testing::TestParamInfo<std::tuple<const CopyCase*, Transport>>& info) {
  return std::get<0>(info.param)->name + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Cases, CopyEngineTest,
                         testing::Combine(testing::ValuesIn(pointersTo(kCopyCases)),
                                          testing::ValuesIn(transports())),
                         runName);
INSTANTIATE_TEST_SUITE_P(FailingRows, CopyEngineTest,
                         testing::Combine(testing::ValuesIn(pointersTo(kFailingRowCases)),
                                          testing::ValuesIn(transports())),
                         runName);
INSTANTIATE_TEST_SUITE_P(HalfUndone, CopyEngineTest,
                         testing::Combine(testing::ValuesIn(pointersTo(kHalfUndoneCases)),
                                          testing::ValuesIn(transports())),
                         runName);

// The SQLite3 ODBC driver leaves a failed statement half done as SQLite does: the rows still
// arrive once, and the failing row is the one shown, in statements of one row, of three and
// of the default size.
TEST(OtherSqliteDriverTest, FailedStatementsLeaveNothingBehind) {
  ROWHAUL_REQUIRE(registeredDriver("SQLite3").empty()
                      ? "the SQLite3 ODBC driver is not registered (Debian package libsqliteodbc)"
                      : "");
  for (const CopyCase& c : kHalfUndoneCases) {
    for (const char* batchRows : {"ROWHAUL_BATCH_ROWS=1", "ROWHAUL_BATCH_ROWS=3", ""}) {
      SCOPED_TRACE(c.name + " " + batchRows);
      std::vector<std::string> environment;
      if (*batchRows) environment.push_back(batchRows);
      runCase(c, environment, "SQLite3");
    }
  }
}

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
      result.errors, std::regex(R"(clearing table C: 0 rows deleted, \d+\.\d\d s\n)"
                                R"(clearing table A: 0 rows deleted, \d+\.\d\d s\n)"
                                R"(clearing table B: 0 rows deleted, \d+\.\d\d s\n)"
                                R"(table A: 3 rows read, 3 rows written, \d+\.\d\d s\n)"
                                R"(table B: 2 rows read, 1 row written, \d+\.\d\d s, failed\n)"
                                R"(rowhaul: 2 tables, 5 rows read, 4 rows written, 0 warnings, )"
                                R"(\d+\.\d\d s, failed\n)")))
      << result.errors;
}

// The clearing pass says per table on standard error how many rows it deleted.
TEST(TableSummaryTest, ClearingSaysHowManyRowsItDeleted) {
  TempDir dir;
  const std::string oldDb = dir.file("old.db"), newDb = dir.file("new.db");
  runSql(oldDb, numberedRows("A", 1));
  runSql(newDb, numberedRows("A", 2) + numberedRows("C", 3));
  writeFile(dir.file("s"), "table 'C' clear\ntable 'A' copy\ntable 'C' append\n");
  RunResult result = runRowhaul({oldDb, newDb, dir.file("s")});
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(std::regex_search(
      result.errors, std::regex(R"(^clearing table C: 3 rows deleted, \d+\.\d\d s\n)"
                                R"(clearing table A: 2 rows deleted, \d+\.\d\d s\ntable A: )")))
      << result.errors;
}

// The file change counter of a SQLite file (its header's bytes 24 to 27): every commit that
// wrote the file counts one up.
uint32_t fileChangeCounter(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char header[28] = {};
  in.read(reinterpret_cast<char*>(header), sizeof header);
  return static_cast<uint32_t>(header[24]) << 24 | static_cast<uint32_t>(header[25]) << 16 |
         static_cast<uint32_t>(header[26]) << 8 | header[27];
}

// Clearing a table that holds no row writes nothing into a SQLite file, not even the commit of
// its empty table, which would wait for the disk: only the table with rows commits, and the
// lines are those of every clearing.
TEST(TableSummaryTest, ClearingAnEmptyTableLeavesTheFileUntouched) {
  TempDir dir;
  const std::string oldDb = dir.file("old.db"), newDb = dir.file("new.db");
  runSql(oldDb, "create table E(Id integer); create table F(Id integer);");
  runSql(newDb, "create table E(Id integer);" + numberedRows("F", 3) +
                "create table G(Id integer);");
  const uint32_t before = fileChangeCounter(newDb);
  writeFile(dir.file("s"), "table 'E' clear\ntable 'F' copy\ntable 'G' clear\n");
  RunResult result = runRowhaul({oldDb, newDb, dir.file("s")});
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_TRUE(std::regex_search(
      result.errors, std::regex(R"(^clearing table E: 0 rows deleted, \d+\.\d\d s\n)"
                                R"(clearing table F: 3 rows deleted, \d+\.\d\d s\n)"
                                R"(clearing table G: 0 rows deleted, \d+\.\d\d s\n)")))
      << result.errors;
  EXPECT_EQ(fileChangeCounter(newDb), before + 1);
  EXPECT_EQ(queryRows(newDb, "select count(*) from F"), std::vector<std::string>{"0"});
}

// On a terminal a progress line on standard error says how far the table is, of the source's
// count, how fast and how long it will take; the first comes once the first 16384 rows are in
// (with the statement of 50 rows, as into every SQLite file, that passes them).
// The count is of the table the section reads, also when it reads one of another name (here
// beside a table of the section's own name).
TEST(TableSummaryTest, ProgressOnATerminalSaysHowFarAndHowLong) {
  for (const char* script : {"table 'T' copy\n", "table 'T' copy from 'Old T'\n"}) {
    SCOPED_TRACE(script);
    TempDir dir;
    const std::string oldDb = dir.file("old.db"), newDb = dir.file("new.db");
    runSql(oldDb, numberedRows("[Old T]", 20000) + numberedRows("T", 20000));
    if (std::string(script).find("from") != std::string::npos) {
      runSql(oldDb, "delete from T where Id > 5");
    }
    runSql(newDb, "create table T(Id integer);");
    writeFile(dir.file("s"), script);
    // script(1) gives the run a terminal for its standard output and error.
    RunResult result = runCommand("ODBCSYSINI=" ROWHAUL_ODBC_DIR " script -qec '" ROWHAUL_BINARY
                                  " " + oldDb + " " + newDb + " " + dir.file("s") +
                                  "' /dev/null");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(std::regex_search(result.output,
                                  std::regex(R"(\r\x1b\[Ktable T: 16,400 of 20,000 rows \(82%\), )"
                                             R"([\d,]+ rows/s, about \d+ s left)")))
        << result.output;
    EXPECT_EQ(queryRows(newDb, "select count(*) from T"), std::vector<std::string>{"20000"});
  }
}

// The summary counts the rows that commits made stay: a commit that fails (another process
// holds the target file, past the driver's lock timeout) counts for nothing, and the target
// then holds nothing of it either.
TEST(TableSummaryTest, RowsOfAFailedCommitAreNotCountedAsWritten) {
  TempDir dir;
  const std::string oldDb = dir.file("old.db"), newDb = dir.file("new.db");
  runSql(oldDb, numberedRows("T", 5));
  runSql(newDb, "create table T(Id integer);");
  writeFile(dir.file("s"), "table 'T' append order by 'Id'\n");
  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open(newDb.c_str(), &reader), SQLITE_OK);
  // A read transaction keeps its shared lock, which the writer's commit must wait for.
  ASSERT_EQ(sqlite3_exec(reader, "begin; select count(*) from T;", nullptr, nullptr, nullptr),
            SQLITE_OK);
  RunResult result = runRowhaul(
      {oldDb, "odbc:DRIVER=Microsoft Access Driver (*.mdb);DBQ=" + newDb + ";Timeout=100",
       dir.file("s")},
      {"ROWHAUL_COMMIT_ROWS=2"});
  sqlite3_exec(reader, "rollback;", nullptr, nullptr, nullptr);
  sqlite3_close(reader);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(toolLines(result.output),
            (std::vector<std::string>{"processing table T", "unable to commit table T"}));
  EXPECT_TRUE(std::regex_match(
      result.errors, std::regex(R"(table T: 2 rows read, 0 rows written, \d+\.\d\d s, failed\n)"
                                R"(rowhaul: 1 table, 2 rows read, 0 rows written, .*, failed\n)")))
      << result.errors;
  EXPECT_EQ(queryRows(newDb, "select count(*) from T"), std::vector<std::string>{"0"});
}

}  // namespace
