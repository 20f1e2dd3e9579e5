// The stand-in Access driver as ODBC clients meet it: through unixODBC, registered by the
// build's odbcinst.ini under the Access driver's name, on SQLite files made here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"
#include "tests/standin/OdbcClient.h"

namespace {

const char kTable[] = "create table Customers(Id integer, Name text);"
                      "insert into Customers values (1, 'C:\\data\\Ann'), (2, null);";
const std::vector<std::string> kRows = {"1|C:\\data\\Ann", "2|NULL"};

TEST(AccessDriverTest, OpensTheDatabaseFileWhateverItsName) {
  TempDir dir;
  std::string shop = dir.file("shop.db"), blanks = dir.file("with blanks.db"),
              backslash = dir.file("back\\slash.db"), brace = dir.file("brace}.db");
  struct Case {
    std::string file;
    std::string attributes;  // after the driver
  } cases[] = {
      {shop, "DBQ=" + shop + ";UID=Admin;PWD=secret;"},
      {shop, "dbq=" + shop},
      // The first of two keys counts, so text after a ";" in a name cannot redirect it.
      {shop, "DBQ=" + shop + ";DBQ=" + dir.file("other.db") + ";"},
      {blanks, "DBQ=" + blanks + ";"},
      {backslash, "DBQ=" + backslash + ";UID=;PWD=;"},
      {brace, "DBQ={" + dir.file("brace}}.db") + "};"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    if (!std::filesystem::exists(c.file)) runSql(c.file, kTable);
    OdbcConnection connection;
    ASSERT_TRUE(connection.driverConnect(kDriver + c.attributes)) << connection.diagnostic();
    EXPECT_EQ(connection.rows("select * from Customers order by Id"), kRows);
  }
}

TEST(AccessDriverTest, RefusesFilesItCannotServeAndCreatesNone) {
  TempDir dir;
  runSql(dir.file("shop.db"), kTable);
  writeFile(dir.file("notes.txt"), std::string(200, 'x'));
  std::filesystem::create_directory(dir.file("folder.db"));
  std::string longName = dir.file(std::string(600, 'x') + ".db");
  struct Case {
    std::string attributes;
    std::string diagnostic;
    std::string mustNotExist;
  } cases[] = {
      {"DBQ=" + dir.file("missing.db") + ";",
       "HY000 [rowhaul][Access stand-in] Could not find file '" + dir.file("missing.db") + "'.",
       dir.file("missing.db")},
      // SQLite would take this name for a database in memory.
      {"DBQ=:memory:;", "HY000 [rowhaul][Access stand-in] Could not find file ':memory:'.",
       ":memory:"},
      {"DBQ=" + dir.file("notes.txt"),
       "HY000 [rowhaul][Access stand-in] Unrecognized database format '" + dir.file("notes.txt") +
           "' (file is not a database (26)).",
       ""},
      {"DBQ=" + dir.file("folder.db"),
       "HY000 [rowhaul][Access stand-in] '" + dir.file("folder.db") + "' is not a database file.",
       ""},
      // The SQLite driver would read the rest of the name as further attributes.
      {"DBQ={" + dir.file("shop.db;NoCreat=0") + "}",
       "HY000 [rowhaul][Access stand-in] Could not open file '" + dir.file("shop.db;NoCreat=0") +
           "': the SQLite driver cannot open a file whose name holds a ';'.",
       dir.file("shop.db;NoCreat=0")},
      // The SQLite driver would cut the name and might open another file.
      {"DBQ=" + longName,
       "HY000 [rowhaul][Access stand-in] Could not open the file: the SQLite driver cannot open "
       "a file whose name is longer than 511 characters.",
       ""},
      {"UID=Admin;", "HY000 [rowhaul][Access stand-in] No database file given (DBQ).", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    OdbcConnection connection;
    EXPECT_FALSE(connection.driverConnect(kDriver + c.attributes));
    EXPECT_EQ(connection.diagnostic(), c.diagnostic);
    if (!c.mustNotExist.empty()) {
      EXPECT_FALSE(std::filesystem::exists(c.mustNotExist));
    }
  }
}

TEST(AccessDriverTest, ConnectsToADataSourceByItsDbq) {
  TempDir dir;
  runSql(dir.file("shop.db"), kTable);
  writeFile(dir.file("odbc.ini"), "[Shop]\nDriver = Microsoft Access Driver (*.mdb)\nDBQ = " +
                                      dir.file("shop.db") + "\n");
  setenv("ODBCINI", dir.file("odbc.ini").c_str(), 1);
  OdbcConnection byConnect;
  ASSERT_TRUE(byConnect.connect("Shop", "Admin", "secret")) << byConnect.diagnostic();
  EXPECT_EQ(byConnect.rows("select * from Customers order by Id"), kRows);
  OdbcConnection byConnectString;
  ASSERT_TRUE(byConnectString.driverConnect("DSN=Shop;")) << byConnectString.diagnostic();
  EXPECT_EQ(byConnectString.rows("select * from Customers order by Id"), kRows);
}

}  // namespace
