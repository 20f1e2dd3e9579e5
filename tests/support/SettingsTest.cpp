// The password setting: ROWHAUL_ACCESS_PASSWORD_FILE is read only when nobody but its owner
// may read it, and then wins over ROWHAUL_ACCESS_PASSWORD. To see which password reaches the
// driver, a private PostgreSQL server that asks for one serves the Access driver's name:
// psqlODBC takes UID and PWD from the Access connect string and ignores DBQ.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"
#include "tests/common/PrivatePostgres.h"

namespace {

TEST(PasswordFileTest, FileOthersMayReadIsRefusedBeforeAnyDatabaseOpens) {
  TempDir dir;
  const std::string file = dir.file("password");
  struct Case {
    mode_t mode;  // 0: no file at all; S_IFDIR: a folder
    std::string line;
  };
  const std::vector<Case> cases = {
      {0644, "password file " + file + " must be readable by its owner only\n"},
      {0640, "password file " + file + " must be readable by its owner only\n"},
      {0604, "password file " + file + " must be readable by its owner only\n"},
      {0620, "password file " + file + " must be readable by its owner only\n"},
      {0601, "password file " + file + " must be readable by its owner only\n"},
      {0, "unable to read password file " + file + ": No such file or directory\n"},
      {S_IFDIR, "password file " + file + " is not a regular file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::error_code ignored;
    std::filesystem::remove_all(file, ignored);
    if (c.mode == S_IFDIR) {
      std::filesystem::create_directory(file);
      chmod(file.c_str(), 0700);
    } else if (c.mode != 0) {
      writeFile(file, "s3cret\n");
      chmod(file.c_str(), c.mode);
    }
    // Neither database would open; the refusal comes before the first try.
    RunResult result = runRowhaul({"odbc:DSN=nosuch", "odbc:DSN=nosuch", dir.file("s.rhs")},
                                  {"ROWHAUL_ACCESS_PASSWORD_FILE=" + file,
                                   "ROWHAUL_ACCESS_PASSWORD=fallback"});
    EXPECT_EQ(result.output, "rowhaul version 1.02\n" + c.line);
    EXPECT_EQ(result.status, 1);
  }
}

TEST(PasswordFileTest, PasswordFromTheOwnersFileReachesTheDriverAndWins) {
  ROWHAUL_REQUIRE(missingPostgres());
  PrivatePostgres server("Admin", "right-pw");
  ASSERT_EQ(server.problem(), "");
  TempDir dir;
  writeFile(dir.file("odbcinst.ini"), "[Microsoft Access Driver (*.mdb)]\nDriver = " +
                                          registeredDriver("PostgreSQL ANSI") + "\n");
  writeFile(dir.file("odbc.ini"), "");
  const std::string oldFile = dir.file("old.mdb"), newFile = dir.file("new.mdb");
  const std::string script = dir.file("missing-script.rhs");
  const std::string passwordFile = dir.file("password");

  struct Case {
    const char* name;
    const char* fileText;  // null: ROWHAUL_ACCESS_PASSWORD_FILE unset
    mode_t mode;
    const char* variable;  // null: ROWHAUL_ACCESS_PASSWORD unset
    bool connects;
  };
  const Case cases[] = {
      {"file with line end", "right-pw\n", 0600, nullptr, true},
      {"file without line end", "right-pw", 0600, nullptr, true},
      {"file written on Windows", "right-pw\r\n", 0600, nullptr, true},
      {"only the first line counts", "right-pw\nsomething else\n", 0400, nullptr, true},
      {"file wins over the variable", "wrong-pw\n", 0600, "right-pw", false},
      {"file wins, also when right", "right-pw\n", 0600, "wrong-pw", true},
      {"variable alone", nullptr, 0, "right-pw", true},
      {"wrong variable alone", nullptr, 0, "wrong-pw", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> environment = {"ODBCSYSINI=" + dir.path(), "ODBCINI=" + dir.file("odbc.ini"),
                                            "PGHOST=" + server.socketFolder(), "PGDATABASE=postgres"};
    if (c.fileText) {
      writeFile(passwordFile, c.fileText);
      chmod(passwordFile.c_str(), c.mode);
      environment.push_back("ROWHAUL_ACCESS_PASSWORD_FILE=" + passwordFile);
    }
    if (c.variable) environment.push_back(std::string("ROWHAUL_ACCESS_PASSWORD=") + c.variable);
    RunResult result = runRowhaul({oldFile, newFile, script}, environment);
    EXPECT_EQ(result.status, 1);
    if (c.connects) {
      // Both databases opened: the run got as far as reading the (missing) script.
      EXPECT_EQ(result.output, "rowhaul version 1.02\ncouldn't open " + script + "\n");
    } else {
      EXPECT_NE(result.output.find("\nunable to establish connection to " + oldFile + "\n"),
                std::string::npos)
          << result.output;
    }
    EXPECT_EQ(result.output.find("-pw"), std::string::npos) << result.output;
    std::filesystem::remove(passwordFile);
  }
}

// The safe way to give psqlODBC a password keeps it off the command line: libpq, which psqlODBC
// connects through, reads it from a password file of its own (~/.pgpass or PGPASSFILE).
TEST(PasswordFileTest, PostgresConnectStringWithoutPasswordTakesItFromPgpass) {
  ROWHAUL_REQUIRE(missingPostgres());
  PrivatePostgres server("Admin", "right-pw");
  ASSERT_EQ(server.problem(), "");
  TempDir dir;
  const std::string pgpass = dir.file("pgpass");
  writeFile(pgpass, server.socketFolder() + ":5432:*:Admin:right-pw\n");
  chmod(pgpass.c_str(), 0600);
  const std::string database = "odbc:" + server.connectString();
  const std::string script = dir.file("missing-script.rhs");

  RunResult withFile = runRowhaul({database, database, script}, {"PGPASSFILE=" + pgpass});
  EXPECT_EQ(withFile.output, "rowhaul version 1.02\ncouldn't open " + script + "\n");
  RunResult without = runRowhaul({database, database, script}, {"PGPASSFILE=" + dir.file("none")});
  EXPECT_NE(without.output.find("\nunable to establish connection to " + database + "\n"),
            std::string::npos)
      << without.output;
}

}  // namespace
