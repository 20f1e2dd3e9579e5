#include "db/Connection.h"

#include <sqlext.h>

#include <optional>
#include <string_view>
#include <vector>

#include "db/OdbcCalls.h"
#include "db/SqlErrors.h"
#include "db/Statement.h"

namespace rowhaul {

namespace {

std::unique_ptr<OdbcEnvironment> theEnvironment;

// Appends an attribute value as ODBC reads it back: a value holding ";", "{" or "}", or with a
// blank at either end, goes in braces with every "}" doubled; any other value goes as it is.
void appendAttributeValue(SecretText& text, const char* attributeValue) {
  const std::string_view value(attributeValue);
  auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  bool braced = value.find_first_of(";{}") != std::string_view::npos ||
                (!value.empty() && (isBlank(value.front()) || isBlank(value.back())));
  if (!braced) {
    text.append(attributeValue);
    return;
  }
  // Built in a SecretText with room for the worst case, so no copy of a password is left
  // behind by a reallocation.
  SecretText quoted;
  quoted.text().reserve(2 * value.size() + 2);
  quoted.text().push_back('{');
  for (char c : value) {
    quoted.text().push_back(c);
    if (c == '}') quoted.text().push_back('}');
  }
  quoted.text().push_back('}');
  text.append(quoted.text());
}

}  // namespace

OdbcEnvironment::OdbcEnvironment(std::string libraryBaseName)
    : libraryBaseName_(std::move(libraryBaseName)) {}

OdbcEnvironment::~OdbcEnvironment() {
  if (environment_ != SQL_NULL_HENV) {
    binding_->SQLFreeEnv(environment_);
    environment_ = SQL_NULL_HENV;
  }
  binding_.reset();
}

bool OdbcEnvironment::acquire(SQLHENV* environment) {
  if (!binding_) {
    binding_ = loadOdbcBinding(libraryBaseName_.c_str());
    if (!binding_) return false;
    // A failed allocation shows later, as the connection allocation's failure.
    binding_->SQLAllocEnv(&environment_);
  }
  *environment = environment_;
  return true;
}

OdbcBinding* OdbcEnvironment::binding() const { return binding_.get(); }

ConnectionHandle OdbcEnvironment::createConnection() {
  ConnectionHandle connection = ConnectionHandle::adopt(new Connection());
  connection->setEnvironment(this);
  return connection;
}

OdbcEnvironment* odbcEnvironment() { return theEnvironment.get(); }

void createOdbcEnvironment() { theEnvironment = std::make_unique<OdbcEnvironment>(); }

void destroyOdbcEnvironment() { theEnvironment.reset(); }

SecretText fileConnectString(const char* driver, const char* fileName) {
  SecretText text;
  text.append("DRIVER=");
  appendAttributeValue(text, driver);
  text.append(";DBQ=");
  appendAttributeValue(text, fileName);
  text.append(";");
  return text;
}

SecretText accessConnectString(const char* fileName, const char* userName, const char* password) {
  SecretText text = fileConnectString("Microsoft Access Driver (*.mdb)", fileName);
  if (userName) {
    text.append("UID=");
    appendAttributeValue(text, userName);
    text.append(";");
  }
  if (password) {
    text.append("PWD=");
    appendAttributeValue(text, password);
    text.append(";");
  }
  return text;
}

Connection::~Connection() { closeConnection(); }

void Connection::closeConnection() {
  others_.clear();
  if (connected_) {
    // Only the caller's commits decide what stays (the copy engine's TargetCommit); work left
    // open is undone, and the connection is then free to disconnect, which a driver refuses
    // while a transaction is open.
    rollback();
    binding_->SQLDisconnect(connection_);
    connected_ = false;
  }
  if (allocated_) {
    binding_->SQLFreeConnect(connection_);
    connection_ = SQL_NULL_HDBC;
    allocated_ = false;
  }
  autocommit_ = true;
  getDataExtensions_.reset();
  identifierQuote_.reset();
  nameRules_.reset();
  databaseProduct_.reset();
  undoesFailedStatements_.reset();
  readsDatesIntoStructs_.reset();
}

bool Connection::setEnvironment(OdbcEnvironment* environment) {
  environment_ = environment;
  return true;
}

bool Connection::allocateConnection(int mode) {
  if (mode == 0 || mode == 1 || mode == 2) {
    if (!environment_ || !environment_->acquire(&environmentHandle_)) return false;
    binding_ = environment_->binding();
  }
  if (!binding_) return false;
  // A second connect on this object starts from a fresh handle instead of leaking the first.
  closeConnection();
  allocated_ = succeeded(binding_->SQLAllocConnect(environmentHandle_, &connection_));
  return allocated_;
}

bool Connection::driverConnect(const char* connectString, int mode, int* loginRejected) {
  if (!allocateConnection(mode)) return false;
  // The copy may hold a password: it is wiped when it goes.
  SecretText copy{std::string(connectString)};
  SQLRETURN returnCode = binding_->SQLDriverConnect(connection_, nullptr, sqlText(copy.text()),
                                                    SQL_NTS, nullptr, 0, nullptr,
                                                    SQL_DRIVER_NOPROMPT);
  connected_ = succeeded(returnCode);
  reportConnectionError(returnCode, loginRejected);
  if (connected_) connectString_ = std::move(copy);
  return connected_;
}

bool Connection::connectDataSource(const char* dataSource, const char* userName,
                                   const char* password) {
  if (!allocateConnection(0)) return false;
  std::optional<std::string> source, user;
  std::optional<SecretText> secret;
  if (dataSource) source.emplace(dataSource);
  if (userName && *userName) user.emplace(userName);
  if (password && *password) secret.emplace(std::string(password));
  SQLRETURN returnCode = binding_->SQLConnect(
      connection_, source ? sqlText(*source) : nullptr, SQL_NTS, user ? sqlText(*user) : nullptr,
      SQL_NTS, secret ? sqlText(secret->text()) : nullptr, SQL_NTS);
  reportConnectionError(returnCode, nullptr);
  connected_ = succeeded(returnCode);
  return connected_;
}

bool Connection::openAccessDatabase(const char* fileName, const char* userName,
                                    const char* password, int* loginRejected) {
  SecretText connectString = accessConnectString(fileName, userName, password);
  return driverConnect(connectString.c_str(), 0, loginRejected);
}

ConnectionHandle Connection::openAnother() {
  if (!connected_ || connectString_.empty() || !environment_) return ConnectionHandle();
  ConnectionHandle another = environment_->createConnection();
  if (!another->driverConnect(connectString_.c_str(), 0, nullptr)) return ConnectionHandle();
  return another;
}

ConnectionHandle Connection::another(size_t k) {
  while (others_.size() <= k) others_.push_back(openAnother());
  return others_[k];
}

StatementHandle Connection::createStatement() {
  // The Statement keeps an owning copy of this wrapper, so it holds the Connection alive.
  ConnectionHandle self(this, true);
  return StatementHandle::adopt(new Statement(self));
}

bool Connection::setAutocommit(bool on) {
  if (!connected_) return false;
  SQLRETURN returnCode = binding_->SQLSetConnectOption(
      connection_, SQL_AUTOCOMMIT, on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF);
  // A driver without transactions simply stays in autocommit: nothing to report.
  if (!succeeded(returnCode)) return false;
  autocommit_ = on;
  return true;
}

bool Connection::commit() { return endTransaction(SQL_COMMIT); }

bool Connection::rollback() { return endTransaction(SQL_ROLLBACK); }

bool Connection::endTransaction(SQLUSMALLINT completion) {
  if (autocommit_) return true;
  if (!connected_) return false;
  SQLRETURN returnCode = binding_->SQLTransact(environmentHandle_, connection_, completion);
  reportConnectionError(returnCode, nullptr);
  return succeeded(returnCode);
}

bool Connection::oneWriterAtATime() {
  char text[4] = {};
  SQLSMALLINT length = 0;
  return getInfo(SQL_MULTIPLE_ACTIVE_TXN, text, sizeof text, &length) && text[0] == 'N';
}

Connection::CommitResult Connection::commitUnlessRefused(bool postRefusal) {
  if (autocommit_) return CommitResult::Committed;
  if (!connected_) return CommitResult::Failed;
  SQLRETURN returnCode = binding_->SQLTransact(environmentHandle_, connection_, SQL_COMMIT);
  if (succeeded(returnCode)) return CommitResult::Committed;
  DeferredDiagnostics diagnostics;
  diagnostics.collect(binding_, environmentHandle_, connection_, SQL_NULL_HSTMT, returnCode);
  if (!diagnostics.firstState().starts_with("23")) {
    diagnostics.post();
    return CommitResult::Failed;
  }
  if (postRefusal) diagnostics.post();
  // SQLite keeps the transaction open after refusing its commit; PostgreSQL has ended it.
  returnCode = binding_->SQLTransact(environmentHandle_, connection_, SQL_ROLLBACK);
  reportConnectionError(returnCode, nullptr);
  return succeeded(returnCode) ? CommitResult::Refused : CommitResult::Failed;
}

bool Connection::getInfo(SQLUSMALLINT type, void* value, SQLSMALLINT size, SQLSMALLINT* length) {
  return connected_ && binding_->SQLGetInfo &&
         succeeded(binding_->SQLGetInfo(connection_, type, value, size, length));
}

SQLUINTEGER Connection::getDataExtensions() {
  if (!getDataExtensions_) {
    SQLUINTEGER extensions = 0;
    // Asking is no failure of the run: a driver that cannot answer is read the plain way.
    if (!getInfo(SQL_GETDATA_EXTENSIONS, &extensions, sizeof extensions, nullptr)) {
      extensions = 0;
    }
    getDataExtensions_ = extensions;
  }
  return *getDataExtensions_;
}

bool Connection::hasFunction(SQLUSMALLINT function) {
  if (!connected_) return false;
  SQLUSMALLINT present = SQL_FALSE;
  return succeeded(binding_->SQLGetFunctions(connection_, function, &present)) &&
         present == SQL_TRUE;
}

char Connection::identifierQuote() {
  if (!identifierQuote_) {
    char text[8] = {};
    SQLSMALLINT length = 0;
    // ANSI SQL's quote where the driver cannot tell; a blank is ODBC's "names are not quoted".
    identifierQuote_ = '"';
    if (getInfo(SQL_IDENTIFIER_QUOTE_CHAR, text, sizeof text, &length) && length == 1) {
      identifierQuote_ = text[0] == ' ' ? '\0' : text[0];
    }
  }
  return *identifierQuote_;
}

std::string Connection::infoText(SQLUSMALLINT type) {
  std::vector<char> text(256);
  SQLSMALLINT length = 0;
  for (;;) {
    if (!getInfo(type, text.data(), static_cast<SQLSMALLINT>(text.size()), &length) ||
        length < 0) {
      return std::string();
    }
    if (static_cast<size_t>(length) < text.size()) return std::string(text.data(), length);
    if (text.size() >= 1 << 15) return std::string(text.data(), text.size() - 1);
    text.resize(static_cast<size_t>(length) + 1);
  }
}

const NameRules& Connection::nameRules() {
  if (!nameRules_) {
    SQLUSMALLINT identifierCase = SQL_IC_MIXED;
    // A driver that cannot say how it folds names gets no quotes for case.
    if (!getInfo(SQL_IDENTIFIER_CASE, &identifierCase, sizeof identifierCase, nullptr)) {
      identifierCase = SQL_IC_MIXED;
    }
    nameRules_.emplace(identifierQuote(), identifierCase, infoText(SQL_KEYWORDS),
                       infoText(SQL_SEARCH_PATTERN_ESCAPE));
  }
  return *nameRules_;
}

const std::string& Connection::databaseProduct() {
  if (!databaseProduct_) databaseProduct_ = infoText(SQL_DBMS_NAME);
  return *databaseProduct_;
}

bool Connection::undoesFailedStatements() {
  if (!undoesFailedStatements_) {
    const bool sqlite = databaseProduct() == "SQLite";
    const bool standin = infoText(SQL_DRIVER_NAME) == "librowhaul_access_odbc.so";
    undoesFailedStatements_ = !sqlite || standin;
  }
  return *undoesFailedStatements_;
}

bool Connection::readsDatesIntoStructs() {
  if (!readsDatesIntoStructs_) {
    // psqlodbca.so and psqlodbcw.so.
    readsDatesIntoStructs_ = infoText(SQL_DRIVER_NAME).starts_with("psqlodbc");
  }
  return *readsDatesIntoStructs_;
}

void Connection::reportConnectionError(SQLRETURN returnCode, int* loginRejected) {
  if (succeeded(returnCode)) return;
  if (loginRejected) *loginRejected = 0;
  postDiagnostics(binding_, environmentHandle_, connection_, SQL_NULL_HSTMT, returnCode,
                  loginRejected);
}

}  // namespace rowhaul
