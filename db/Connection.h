// The ODBC environment of the process and one connection to one database on it.
// The run holds its two Connections in Handles; every Statement holds one to its Connection,
// so a Connection outlives its Statements. All Connections must be gone before the
// OdbcEnvironment is destroyed.
#pragma once

#include <sql.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/OdbcBinding.h"
#include "db/SqlNames.h"
#include "support/Handle.h"
#include "support/SecretText.h"

namespace rowhaul {

class Connection;
class Statement;
using ConnectionHandle = TypedHandle<Connection>;
using StatementHandle = TypedHandle<Statement>;

class OdbcEnvironment {
 public:
  // libraryBaseName is the driver manager's base name (support/Library.h); tests pass the path
  // of a fake driver manager.
  explicit OdbcEnvironment(std::string libraryBaseName = "odbc32");
  OdbcEnvironment(const OdbcEnvironment&) = delete;
  OdbcEnvironment& operator=(const OdbcEnvironment&) = delete;
  // Frees the environment handle, then unloads the driver manager.
  virtual ~OdbcEnvironment();

  // Loads the binding and allocates the environment handle on first use; false only when the
  // binding failed to load (the next call tries again).
  bool acquire(SQLHENV* environment);
  OdbcBinding* binding() const;
  ConnectionHandle createConnection();

 private:
  std::string libraryBaseName_;
  SQLHENV environment_ = SQL_NULL_HENV;
  OdbcBindingPtr binding_;
};

// The process-wide environment, between createOdbcEnvironment and destroyOdbcEnvironment.
OdbcEnvironment* odbcEnvironment();
void createOdbcEnvironment();
void destroyOdbcEnvironment();

// "DRIVER=Microsoft Access Driver (*.mdb);DBQ=<file>;" then "UID=<user>;" when a user is
// given and "PWD=<password>;" when a password is given (null means not given). A value holding
// ";", "{" or "}", or with a blank at either end, is written {value} with every "}" doubled, so
// the driver reads back exactly the name or password given.
SecretText accessConnectString(const char* fileName, const char* userName, const char* password);
// "DRIVER=<driver>;DBQ=<file>;", the values written as accessConnectString writes them; the
// driver may be a registered name or the path of the driver's library.
SecretText fileConnectString(const char* driver, const char* fileName);

class Connection : public RefCounted {
 public:
  Connection() = default;
  // closeConnection: open work is rolled back, never committed.
  ~Connection() override;

  virtual bool connectDataSource(const char* dataSource, const char* userName,
                                 const char* password);
  // loginRejected, when given, is set to 1 when a diagnostic carries SQLSTATE "28000".
  virtual bool driverConnect(const char* connectString, int mode, int* loginRejected);
  virtual bool setEnvironment(OdbcEnvironment* environment);

  bool openAccessDatabase(const char* fileName, const char* userName, const char* password,
                          int* loginRejected = nullptr);
  StatementHandle createStatement();
  // A new Connection to the same database, opened with this one's connect string; empty when
  // this one was not opened through driverConnect or the new connect fails (its diagnostics
  // are posted).
  ConnectionHandle openAnother();
  // The k-th further connection to the same database (k from 0), opened by openAnother on
  // first use and kept until this one closes, so that every table written through several
  // connections does not log in again. Empty when it cannot be opened (the diagnostics are
  // posted once; later calls do not try again).
  ConnectionHandle another(size_t k);

  // Transactions: autocommit is on by default and after every connect. setAutocommit(false)
  // returns false when the driver refuses (silently: the connection then stays in autocommit).
  // commit is a no-op success in autocommit mode; failures post the driver's diagnostics. What
  // is not committed when the connection closes is rolled back.
  bool setAutocommit(bool on);
  bool autocommit() const { return autocommit_; }
  bool commit();
  // Undoes the open work; a no-op success in autocommit mode.
  bool rollback();
  // A commit that the database may refuse on a constraint it checks only at commit (a deferred
  // foreign key): such a refusal (SQLSTATE class 23) is Refused, with what the commit held
  // rolled back and its diagnostics posted only when postRefusal says so; any other failure
  // posts them and is Failed.
  enum class CommitResult { Committed, Refused, Failed };
  CommitResult commitUnlessRefused(bool postRefusal);

  // The driver's SQL_GETDATA_EXTENSIONS (what SQLGetData may read besides the unbound columns
  // after the last bound one), asked once; 0 when the driver or driver manager cannot tell.
  SQLUINTEGER getDataExtensions();
  // The driver's SQL_IDENTIFIER_QUOTE_CHAR, asked once: the character that quotes a name in
  // its SQL; '"' when it cannot tell, and 0 when its SQL quotes no names.
  char identifierQuote();
  // How names go into this driver's SQL and catalog calls (db/SqlNames.h), asked once.
  const NameRules& nameRules();
  // The driver's SQL_DBMS_NAME ("PostgreSQL", "SQLite"), asked once; empty when it cannot say.
  const std::string& databaseProduct();

  // Whether the database takes one writing transaction at a time (SQL_MULTIPLE_ACTIVE_TXN
  // "N", as SQLite's drivers say): a second connection writing at once would only wait.
  // False when the driver cannot tell.
  bool oneWriterAtATime();
  // Whether a failed statement leaves nothing behind, asked once. SQLite keeps the rows a
  // statement wrote before it failed (a STRICT column, a constraint or trigger that FAILs);
  // the stand-in undoes such a statement itself, another SQLite driver does not. Every other
  // database undoes a failed statement (PostgreSQL through psqlODBC's savepoint).
  bool undoesFailedStatements();
  // Whether the date columns of a result are read cheaper into SQL_DATE_STRUCTs, and their
  // text made from those, than read as text, asked once. psqlODBC parses every date, and for
  // a text buffer prints the fields again, about half of what it spends on a date; its text
  // of a date is those fields, but a date it cannot parse (infinity, a year past 9999) has
  // the fields it could not read set to today's in the struct, where the text has zeros: the
  // reader reads such dates as text (db/ResultReader). False for every other driver, whose
  // text of a date (SQLite's: whatever a DATE column holds) may be another.
  bool readsDatesIntoStructs();

  // Whether the driver has the ODBC function (SQL_API_...); false when it cannot tell.
  bool hasFunction(SQLUSMALLINT function);

  SQLHDBC connectionHandle() const { return connection_; }
  SQLHENV environmentHandle() const { return environmentHandle_; }
  OdbcBinding* binding() const { return binding_; }

  // Posts the diagnostics of a failed connection call.
  void reportConnectionError(SQLRETURN returnCode, int* loginRejected);

 private:
  bool allocateConnection(int mode);
  // SQLTransact with SQL_COMMIT or SQL_ROLLBACK, for commit and rollback.
  bool endTransaction(SQLUSMALLINT completion);
  // The one teardown of the handle, for the destructor and a second connect: rolls back open
  // work (posting a failure's diagnostics), disconnects when connected, frees the handle when
  // allocated, and leaves the object as a fresh one in autocommit.
  void closeConnection();
  // SQLGetInfo when connected and the driver manager has it; false when the driver cannot say.
  bool getInfo(SQLUSMALLINT type, void* value, SQLSMALLINT size, SQLSMALLINT* length);
  // A character SQLGetInfo answer of any length; empty when the driver cannot say.
  std::string infoText(SQLUSMALLINT type);

  bool allocated_ = false;
  bool connected_ = false;
  bool autocommit_ = true;
  std::optional<SQLUINTEGER> getDataExtensions_;
  std::optional<char> identifierQuote_;
  std::vector<ConnectionHandle> others_;  // of another(); an empty one could not be opened
  std::optional<NameRules> nameRules_;
  std::optional<std::string> databaseProduct_;
  std::optional<bool> undoesFailedStatements_;
  std::optional<bool> readsDatesIntoStructs_;
  SQLHDBC connection_ = SQL_NULL_HDBC;
  OdbcBinding* binding_ = nullptr;
  SQLHENV environmentHandle_ = SQL_NULL_HENV;
  OdbcEnvironment* environment_ = nullptr;
  SecretText connectString_;  // of the last successful driverConnect, for openAnother
};

}  // namespace rowhaul
