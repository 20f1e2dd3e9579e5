// One file named as both the old and the new database, by whatever path or argument form, is
// refused before either database is opened: the clearing pass would empty what the copy pass
// is about to read. Two files stay two, whatever their names share.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"

namespace {

const std::string kAccessDriver = "DRIVER={Microsoft Access Driver (*.mdb)};";

TEST(SameDatabaseTest, OneFileAsOldAndNewIsRefusedBeforeAnythingIsOpened) {
  TempDir dir;
  const std::string db = dir.file("data.db");
  runSql(db, "create table items (id integer); insert into items values (1), (2);");
  runSql(dir.file("other.db"), "create table items (id integer);");
  std::filesystem::create_symlink(db, dir.file("link.db"));
  std::filesystem::create_hard_link(db, dir.file("hard.db"));
  std::filesystem::create_directory(dir.file("sub"));
  writeFile(dir.file("copy.rhs"), "table 'items' copy\n");
  writeFile(dir.file("odbc.ini"), "[newdb]\nDriver = Microsoft Access Driver (*.mdb)\nDBQ = " +
                                      dir.file("other.db") + "\n");
  struct Case {
    std::string oldArgument;
    std::string newArgument;
    bool refused;
  };
  const std::vector<Case> cases = {
      {db, db, true},
      {db, dir.file("link.db"), true},
      {dir.file("link.db"), db, true},
      {db, dir.file("hard.db"), true},
      {db, dir.file("sub/../data.db"), true},
      {"data.db", db, true},
      {db, "odbc:" + kAccessDriver + "DBQ=" + db, true},
      {"odbc:" + kAccessDriver + "dbq = {" + dir.file("./data.db") + "};UID=x", db, true},
      {"odbc:" + kAccessDriver + "DBQ=" + db + ";PWD=s", "odbc:" + kAccessDriver + "DBQ=" + db,
       true},
      // Different files, and a DSN whose file rowhaul does not read: converted as before.
      {db, dir.file("other.db"), false},
      {db, "odbc:DSN=newdb", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.oldArgument + " -> " + c.newArgument);
    runSql(dir.file("other.db"), "delete from items;");
    RunResult result = runRowhaul({c.oldArgument, c.newArgument, "copy.rhs"},
                                  {"ODBCINI=" + dir.file("odbc.ini")}, dir.path());
    if (c.refused) {
      std::string shown = c.oldArgument + " and " + c.newArgument;
      for (size_t at = shown.find("PWD=s"); at != std::string::npos; at = shown.find("PWD=s"))
        shown.replace(at, 5, "PWD=***");
      EXPECT_EQ(result.output, "rowhaul version 1.02\nthe old and the new database are the same "
                               "file: " + shown + "\n");
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.errors, "");
    } else {
      EXPECT_EQ(result.output, "rowhaul version 1.02\nprocessing table items\n");
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(queryRows(dir.file("other.db"), "select count(*) from items"),
                std::vector<std::string>{"2"});
    }
    EXPECT_EQ(queryRows(db, "select id from items order by id"),
              (std::vector<std::string>{"1", "2"}));
  }
}

}  // namespace
