// The stand-in Access driver as ODBC clients meet it: through unixODBC, registered by the
// build's odbcinst.ini under the Access driver's name, on SQLite files made here.
#include <sql.h>
#include <sqlext.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"

namespace {

const std::string kDriver = "DRIVER=Microsoft Access Driver (*.mdb);";

// One environment and one connection handle, freed in reverse order.
class OdbcConnection {
 public:
  OdbcConnection() {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment_);
    SQLSetEnvAttr(environment_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3),
                  0);
    SQLAllocHandle(SQL_HANDLE_DBC, environment_, &connection_);
  }
  OdbcConnection(const OdbcConnection&) = delete;
  OdbcConnection& operator=(const OdbcConnection&) = delete;
  ~OdbcConnection() {
    if (connected_) SQLDisconnect(connection_);
    SQLFreeHandle(SQL_HANDLE_DBC, connection_);
    SQLFreeHandle(SQL_HANDLE_ENV, environment_);
  }

  bool driverConnect(const std::string& text) {
    std::string copy = text;
    SQLRETURN result = SQLDriverConnect(connection_, nullptr, reinterpret_cast<SQLCHAR*>(copy.data()),
                                        SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    return connected_ = SQL_SUCCEEDED(result);
  }
  bool connect(const std::string& dataSource, const std::string& user, const std::string& password) {
    std::string d = dataSource, u = user, p = password;
    SQLRETURN result = SQLConnect(connection_, reinterpret_cast<SQLCHAR*>(d.data()), SQL_NTS,
                                  reinterpret_cast<SQLCHAR*>(u.data()), SQL_NTS,
                                  reinterpret_cast<SQLCHAR*>(p.data()), SQL_NTS);
    return connected_ = SQL_SUCCEEDED(result);
  }

  // "SQLSTATE message" of the connection's first diagnostic.
  std::string diagnostic() {
    SQLCHAR state[6] = "";
    SQLINTEGER native = 0;
    SQLCHAR text[1024] = "";
    SQLSMALLINT length = 0;
    SQLGetDiagRec(SQL_HANDLE_DBC, connection_, 1, state, &native, text, sizeof text, &length);
    return std::string(reinterpret_cast<char*>(state)) + " " + reinterpret_cast<char*>(text);
  }

  // The rows of a query, columns joined by "|", NULL shown as "NULL".
  std::vector<std::string> rows(const std::string& query) {
    std::vector<std::string> rows;
    SQLHSTMT statement = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, connection_, &statement);
    std::string copy = query;
    EXPECT_TRUE(SQL_SUCCEEDED(
        SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(copy.data()), SQL_NTS)));
    SQLSMALLINT columns = 0;
    SQLNumResultCols(statement, &columns);
    while (SQL_SUCCEEDED(SQLFetch(statement))) {
      std::string row;
      for (SQLUSMALLINT c = 1; c <= columns; ++c) {
        char value[256] = "";
        SQLLEN indicator = 0;
        SQLGetData(statement, c, SQL_C_CHAR, value, sizeof value, &indicator);
        row += (c > 1 ? "|" : "") + (indicator == SQL_NULL_DATA ? std::string("NULL") : value);
      }
      rows.push_back(row);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    return rows;
  }

 private:
  SQLHENV environment_ = SQL_NULL_HENV;
  SQLHDBC connection_ = SQL_NULL_HDBC;
  bool connected_ = false;
};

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
