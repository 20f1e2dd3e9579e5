// What the stand-in's database enforces and reports, as an Access database would: foreign
// keys, and locks held by other connections past the busy timeout. Through unixODBC on
// SQLite files made here; the competing lock is held by a second SQLite connection of this
// process, which SQLite keeps apart from the stand-in's like one of another process.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "tests/common/TestSupport.h"
#include "tests/standin/OdbcClient.h"

namespace {

const char kLocked[] = "HYT00 [rowhaul][Access stand-in] database is locked (5)";

TEST(StandinDatabaseTest, ForeignKeysAreEnforced) {
  TempDir dir;
  std::string file = dir.file("shop.db");
  runSql(file, "create table region(id integer primary key, name text);"
               "create table customer(id integer primary key,"
               " region_id integer references region(id));"
               "insert into region values (1, 'North');");
  OdbcConnection connection;
  ASSERT_TRUE(connection.driverConnect(kDriver + "DBQ=" + file)) << connection.diagnostic();
  const std::string failed = "23000 [rowhaul][Access stand-in] FOREIGN KEY constraint failed (19)";
  struct Case {
    std::string sql;
    std::string diagnostic;  // empty when it succeeds
  } cases[] = {
      {"insert into customer values (1, 1)", ""},
      {"insert into customer values (2, 7)", failed},
      {"update customer set region_id = 8 where id = 1", failed},
      {"delete from region", failed},
      {"insert into customer values (3, null)", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    OdbcStatement statement(connection.handle());
    EXPECT_EQ(statement.execDirect(c.sql), c.diagnostic.empty() ? SQL_SUCCESS : SQL_ERROR);
    EXPECT_EQ(statement.diagnostic(), c.diagnostic);
  }
  EXPECT_EQ(queryRows(file, "select id, ifnull(region_id, 'NULL') from customer order by id"),
            (std::vector<std::string>{"1|1", "3|NULL"}));
}

// A staging file made empty (0 bytes) is an empty database, to make tables in with CREATE
// TABLE: committed at once with autocommit on, or with the rest of the transaction.
TEST(StandinDatabaseTest, AnEmptyFileIsAnEmptyDatabaseToCreateTablesIn) {
  struct Case {
    bool autocommit;
    SQLSMALLINT completion;  // of the transaction, with autocommit off
    std::vector<std::string> tables;
  } cases[] = {
      {true, SQL_COMMIT, {"staged"}},
      {false, SQL_COMMIT, {"staged"}},
      {false, SQL_ROLLBACK, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.autocommit) + " " + std::to_string(c.completion));
    TempDir dir;
    std::string file = dir.file("staging.db");
    writeFile(file, "");
    {
      OdbcConnection connection;
      ASSERT_TRUE(connection.driverConnect(kDriver + "DBQ=" + file)) << connection.diagnostic();
      connection.setAutocommit(c.autocommit);
      OdbcStatement create(connection.handle());
      ASSERT_EQ(create.execDirect("create table staged(id integer primary key, name text,"
                                  " [Order Details] blob)"),
                SQL_SUCCESS)
          << create.diagnostic();
      OdbcStatement insert(connection.handle());
      ASSERT_EQ(insert.execDirect("insert into staged(name) values ('Ann')"), SQL_SUCCESS)
          << insert.diagnostic();
      // The new table is in the catalog at once, inside the transaction too.
      OdbcStatement columns(connection.handle());
      char table[] = "staged";
      ASSERT_EQ(SQLColumns(columns.handle(), nullptr, 0, nullptr, 0,
                           reinterpret_cast<SQLCHAR*>(table), SQL_NTS, nullptr, 0),
                SQL_SUCCESS);
      std::vector<std::string> names;
      while (SQLFetch(columns.handle()) == SQL_SUCCESS) {
        names.push_back(readText(columns.handle(), 4, 64).value_or("NULL"));
      }
      EXPECT_EQ(names, (std::vector<std::string>{"id", "name", "Order Details"}));
      if (!c.autocommit) {
        EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, connection.handle(), c.completion), SQL_SUCCESS);
      }
    }
    EXPECT_EQ(queryRows(file, "select name from sqlite_master"), c.tables);
    if (!c.tables.empty()) {
      EXPECT_EQ(queryRows(file, "select id, name from staged"), std::vector<std::string>{"1|Ann"});
    }
  }
}

// Another connection of this process on the file, holding what lock its SQL takes.
class OtherConnection {
 public:
  OtherConnection(const std::string& file, const char* sql) {
    EXPECT_EQ(sqlite3_open(file.c_str(), &db_), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
  }
  OtherConnection(const OtherConnection&) = delete;
  OtherConnection& operator=(const OtherConnection&) = delete;
  ~OtherConnection() { sqlite3_close_v2(db_); }  // rolls its transaction back

 private:
  sqlite3* db_ = nullptr;
};

TEST(StandinDatabaseTest, ALockHeldPastTheTimeoutSaysTheDatabaseIsLocked) {
  TempDir dir;
  std::string file = dir.file("shop.db");
  runSql(file, "create table k(id integer primary key); insert into k values (1);");
  const std::string connectString = kDriver + "DBQ=" + file + ";Timeout=50;";
  {
    OtherConnection other(file, "begin exclusive");
    OdbcConnection connection;
    EXPECT_FALSE(connection.driverConnect(connectString));
    EXPECT_EQ(connection.diagnostic(), "HYT00 [rowhaul][Access stand-in] Could not open file '" +
                                           file + "': database is locked (5).");
  }
  // Statements meet the lock of a connection that took it after the connect.
  struct Case {
    const char* otherSql;  // the other connection's lock
    std::string sql;
  } cases[] = {
      {"begin exclusive", "select count(*) from k"},
      {"begin immediate", "insert into k values (2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    OdbcConnection connection;
    ASSERT_TRUE(connection.driverConnect(connectString)) << connection.diagnostic();
    OtherConnection other(file, c.otherSql);
    OdbcStatement statement(connection.handle());
    EXPECT_EQ(statement.execDirect(c.sql), SQL_ERROR);
    EXPECT_EQ(statement.diagnostic(), kLocked);
  }
  // A commit that waits for a reader to finish.
  OdbcConnection connection;
  ASSERT_TRUE(connection.driverConnect(connectString)) << connection.diagnostic();
  connection.setAutocommit(false);
  OdbcStatement insert(connection.handle());
  ASSERT_EQ(insert.execDirect("insert into k values (3)"), SQL_SUCCESS) << insert.diagnostic();
  {
    OtherConnection reader(file, "begin; select count(*) from k;");
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, connection.handle(), SQL_COMMIT), SQL_ERROR);
    EXPECT_EQ(connection.diagnostic(), kLocked);
  }
  // Once the reader is gone, the same transaction commits.
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, connection.handle(), SQL_COMMIT), SQL_SUCCESS);
  EXPECT_EQ(queryRows(file, "select id from k order by id"), (std::vector<std::string>{"1", "3"}));
}

// A full disk makes SQLite roll back the whole transaction, not only the failing statement.
// With autocommit off the application learns it from the failing statement, and neither a
// later statement nor the commit can pass for success until it ends the transaction.
TEST(StandinDatabaseTest, ATransactionSQLiteRolledBackNeverCommits) {
  TempDir dir;
  std::string file = dir.file("shop.db");
  runSql(file, "create table t(x);");
  OdbcConnection connection;
  ASSERT_TRUE(connection.driverConnect(kDriver + "DBQ=" + file)) << connection.diagnostic();
  connection.setAutocommit(false);
  auto run = [&](const std::string& sql) {
    OdbcStatement statement(connection.handle());
    statement.execDirect(sql);
    return diagnosticsOf(SQL_HANDLE_STMT, statement.handle());
  };
  using Records = std::vector<std::string>;
  EXPECT_EQ(run("insert into t values (1)"), Records{});
  // The file may grow by a few pages only, so a large value fills the "disk".
  EXPECT_EQ(run("pragma max_page_count = 3"), Records{});
  EXPECT_EQ(run("insert into t values (randomblob(100000))"),
            (Records{"HY000 [rowhaul][Access stand-in] database or disk is full (13)",
                     "40000 [rowhaul][Access stand-in] SQLite rolled the transaction back: every "
                     "statement since it began is undone."}));
  EXPECT_EQ(run("insert into t values (2)"),
            Records{"25000 [rowhaul][Access stand-in] The transaction was rolled back; end it "
                    "with SQLEndTran first."});
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, connection.handle(), SQL_COMMIT), SQL_ERROR);
  EXPECT_EQ(connection.diagnostic(), "40000 [rowhaul][Access stand-in] The transaction was rolled "
                                     "back before this commit; nothing of it was written.");
  // Ended, the connection goes on with a new transaction.
  EXPECT_EQ(run("insert into t values (3)"), Records{});
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, connection.handle(), SQL_COMMIT), SQL_SUCCESS);
  EXPECT_EQ(queryRows(file, "select x from t"), std::vector<std::string>{"3"});
}

}  // namespace
