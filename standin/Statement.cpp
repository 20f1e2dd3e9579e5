#include "standin/Statement.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>
#include <vector>

#include "standin/Connection.h"
#include "standin/Schema.h"

namespace standin {
namespace {

// Whether text holds nothing but blanks, ";" and comments ("--" to the end of the line,
// "/*" to "*/" or to the end).
bool onlyBlanksAndComments(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    if (std::isspace(static_cast<unsigned char>(text[at])) || text[at] == ';') {
      ++at;
    } else if (text.substr(at, 2) == "--") {
      at = text.find('\n', at);
    } else if (text.substr(at, 2) == "/*") {
      at = text.find("*/", at + 2);
      if (at != std::string_view::npos) at += 2;
    } else {
      return false;
    }
  }
  return true;
}

// The words of an SQL text outside quotes and comments, in lower case, with "(", ")" and ","
// as words of their own; a quoted text or name is the word "'".
std::vector<std::string> sqlWords(std::string_view text) {
  std::vector<std::string> words;
  for (size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (text.substr(at, 2) == "--") {
      at = std::min(text.find('\n', at), text.size());
    } else if (text.substr(at, 2) == "/*") {
      at = std::min(text.find("*/", at + 2), text.size() - 2) + 2;
    } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
      const char close = c == '[' ? ']' : static_cast<char>(c);
      at = std::min(text.find(close, at + 1), text.size() - 1) + 1;
      words.emplace_back("'");
    } else if (c == '(' || c == ')' || c == ',') {
      words.emplace_back(1, static_cast<char>(c));
      ++at;
    } else if (std::isalnum(c) || c == '_') {
      std::string word;
      for (; at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) ||
                                  text[at] == '_');
           ++at) {
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(text[at])));
      }
      words.push_back(std::move(word));
    } else {
      ++at;
    }
  }
  return words;
}

// Whether the statement may stop part way with some of its writes done: an insert of several
// rows or from a select, an update, a delete, and with triggers any statement that writes
// (a trigger's RAISE(FAIL) keeps what the statement and the triggers before it wrote). A
// failure of an insert of one row in a database without triggers leaves nothing. Transaction
// control and the statements that cannot run inside a transaction (VACUUM, ATTACH) are left
// alone.
bool mayStopPartWay(sqlite3_stmt* statement, const Database& database) {
  if (sqlite3_stmt_readonly(statement) || sqlite3_column_count(statement) > 0) return false;
  const std::vector<std::string> words = sqlWords(sqlite3_sql(statement));
  if (words.empty()) return false;
  const std::string& first = words[0];
  if (first == "update" || first == "delete" || first == "with") return true;
  if (first != "insert" && first != "replace") return false;
  if (database.hasTriggers()) return true;
  size_t at = 0;
  while (at < words.size() && words[at] != "values") ++at;
  // "default values" is one row; no values at all is an insert from a select.
  if (at == words.size()) return true;
  if (words[at - 1] == "default") return false;
  int depth = 0;
  for (++at; at < words.size(); ++at) {
    if (words[at] == "(") ++depth;
    if (words[at] == ")") --depth;
    if (depth == 0 && words[at] == ",") return true;
    if (depth == 0 && words[at] != ")" && words[at] != ",") break;
  }
  return false;
}

// Whether the statement is an insert of values, with no query in it: its plan then depends on
// no value bound (as a LIKE pattern's may), so a parameter whose buffer stays needs no new
// binding (BoundBuffer).
bool insertsValuesOnly(sqlite3_stmt* statement) {
  if (sqlite3_column_count(statement) > 0) return false;
  const std::vector<std::string> words = sqlWords(sqlite3_sql(statement));
  if (words.empty() || (words[0] != "insert" && words[0] != "replace")) return false;
  return std::find(words.begin(), words.end(), "values") != words.end() &&
         std::none_of(words.begin(), words.end(), [](const std::string& word) {
           return word == "select" || word == "where";
         });
}

}  // namespace

void Statement::discard() {
  close();
  statement_.reset();
  catalogTypes_.clear();
  rowCount_ = -1;
  runsWhole_ = false;
  keepsBindings_ = false;
  boundBuffers_.clear();
}

SQLRETURN Statement::compile(const std::string& sql) {
  discard();
  sqlite3_stmt* compiled = nullptr;
  const char* tail = nullptr;
  int code = sqlite3_prepare_v2(database_.handle(), sql.c_str(), static_cast<int>(sql.size()),
                                &compiled, &tail);
  statement_ = CompiledStatement(compiled);
  if (code != SQLITE_OK) return database_.report(diagnostics, code);
  // One text is one statement, as for the Access driver: a second one is refused rather than
  // run, so that no text can carry a statement its writer did not mean.
  if (tail != nullptr && !onlyBlanksAndComments(tail)) {
    statement_.reset();
    return diagnostics.add("42000", "Characters found after end of SQL statement.");
  }
  // Decided when the statement is compiled: a trigger created later by the same connection
  // is not seen by a statement kept from before it.
  runsWhole_ = compiled != nullptr && mayStopPartWay(compiled, database_);
  keepsBindings_ = compiled != nullptr && insertsValuesOnly(compiled);
  return SQL_SUCCESS;
}

SQLRETURN Statement::prepare(const std::string& sql) {
  if (cursorOpen_) return diagnostics.add("24000", "Invalid cursor state");
  return compile(sql);
}

SQLRETURN Statement::execDirect(const std::string& sql) {
  SQLRETURN result = prepare(sql);
  return SQL_SUCCEEDED(result) ? execute() : result;
}

SQLRETURN Statement::bindAll() {
  sqlite3_stmt* s = statement_.get();
  int count = sqlite3_bind_parameter_count(s);
  // A statement without result columns runs to its end within SQLExecute, while the
  // application's buffers must stay; the rows of a query are stepped later, by each fetch.
  const bool stepsLater = sqlite3_column_count(s) > 0;
  if (stepsLater && parameterCopies_.size() < static_cast<size_t>(count)) {
    parameterCopies_.resize(count);
  }
  if (keepsBindings_ && boundBuffers_.size() < static_cast<size_t>(count)) {
    boundBuffers_.resize(count);
  }
  for (int index = 1; index <= count; ++index) {
    if (static_cast<size_t>(index) > parameters_.size() || !parameters_[index - 1]) {
      return diagnostics.add("07002", "COUNT field incorrect: parameter " +
                                          std::to_string(index) + " is not bound");
    }
    SQLRETURN result =
        bindValue(s, index, *parameters_[index - 1],
                  stepsLater ? &parameterCopies_[index - 1] : nullptr,
                  keepsBindings_ ? &boundBuffers_[index - 1] : nullptr, diagnostics);
    if (!SQL_SUCCEEDED(result)) return result;
  }
  return SQL_SUCCESS;
}

SQLRETURN Statement::execute() {
  if (cursorOpen_) return diagnostics.add("24000", "Invalid cursor state");
  if (!statement_) {
    // Nothing but blanks or comments was prepared: nothing to run.
    if (catalogTypes_.empty()) rowCount_ = 0;
    return SQL_SUCCESS;
  }
  // The compiled statement is kept: reset and bound again, never prepared again.
  sqlite3_reset(statement_.get());
  SQLRETURN result = bindAll();
  if (!SQL_SUCCEEDED(result)) return result;
  if (!database_.beginIfNeeded(diagnostics)) return SQL_ERROR;
  return start();
}

SQLRETURN Statement::start() {
  sqlite3* db = database_.handle();
  sqlite3_int64 changesBefore = sqlite3_total_changes64(db);
  int code = runsWhole_ ? database_.stepWhole(statement_.get(), diagnostics)
                         : database_.step(statement_.get(), diagnostics);
  if (code == SQLITE_ROW) {
    cursorOpen_ = rowPending_ = true;
    done_ = onRow_ = false;
    rowCount_ = -1;
    return SQL_SUCCESS;
  }
  if (code != SQLITE_DONE) {
    sqlite3_reset(statement_.get());
    return SQL_ERROR;
  }
  bool hasColumns = sqlite3_column_count(statement_.get()) > 0;
  rowCount_ = hasColumns ? -1
              : sqlite3_total_changes64(db) != changesBefore ? sqlite3_changes64(db)
                                                             : 0;
  // A query without rows still has a cursor, which the first fetch finds at its end.
  cursorOpen_ = hasColumns;
  done_ = true;
  rowPending_ = onRow_ = false;
  return SQL_SUCCESS;
}

Statement::Statement(Database& database, Connection& owner)
    : database_(database), owner_(owner), metadataId_(owner.metadataId) {}

SQLRETURN Statement::runCatalog(const char* sql,
                                const std::vector<std::optional<std::string>>& arguments,
                                std::vector<SQLSMALLINT> columnTypes) {
  if (cursorOpen_) return diagnostics.add("24000", "Invalid cursor state");
  discard();
  // Kept by the connection between calls: compiling the query costs more than most answers.
  statement_ = database_.catalogStatement(sql, diagnostics);
  if (!statement_) return SQL_ERROR;
  catalogTypes_ = std::move(columnTypes);
  for (size_t i = 0; i < arguments.size(); ++i) {
    int index = static_cast<int>(i) + 1;
    if (arguments[i]) {
      sqlite3_bind_text64(statement_.get(), index, arguments[i]->data(), arguments[i]->size(),
                          SQLITE_TRANSIENT, SQLITE_UTF8);
    } else {
      sqlite3_bind_null(statement_.get(), index);
    }
  }
  return start();
}

SQLRETURN Statement::bindParameter(SQLUSMALLINT number, Binding binding) {
  if (number < 1) return diagnostics.add("07009", "Invalid descriptor index");
  if (parameters_.size() < number) parameters_.resize(number);
  parameters_[number - 1] = binding;
  return SQL_SUCCESS;
}

SQLRETURN Statement::bindColumn(SQLUSMALLINT number, Binding binding) {
  if (number < 1) return diagnostics.add("07009", "Invalid descriptor index");
  if (columns_.size() < number) columns_.resize(number);
  if (binding.buffer == nullptr) {
    columns_[number - 1].reset();  // a null buffer unbinds the column
  } else {
    columns_[number - 1] = binding;
  }
  return SQL_SUCCESS;
}

SQLRETURN Statement::fetch(SQLSMALLINT orientation) {
  if (orientation != SQL_FETCH_NEXT) return diagnostics.add("HY106", "Fetch type out of range");
  return fetchRows(rowArraySize_, rowsFetched_, rowStatus_);
}

SQLRETURN Statement::extendedFetch(SQLUSMALLINT orientation, SQLULEN* rowsFetched,
                                   SQLUSMALLINT* rowStatus) {
  if (orientation != SQL_FETCH_NEXT) return diagnostics.add("HY106", "Fetch type out of range");
  return fetchRows(rowsetSize_, rowsFetched, rowStatus);
}

bool Statement::stepRow() {
  if (rowPending_) {
    rowPending_ = false;
    return true;
  }
  if (done_) return false;
  int code = database_.step(statement_.get(), deferred_);
  if (code == SQLITE_ROW) return true;
  done_ = true;
  return false;
}

SQLRETURN Statement::fetchRows(SQLULEN rows, SQLULEN* rowsFetched, SQLUSMALLINT* rowStatus) {
  if (!cursorOpen_) return diagnostics.add("24000", "Invalid cursor state");
  pieceColumn_ = 0;
  onRow_ = false;
  kept_.clear();
  if (rowsFetched != nullptr) *rowsFetched = 0;
  SQLRETURN result = SQL_SUCCESS;
  bool rowFailed = false;
  SQLULEN fetched = 0;
  for (; fetched < rows && stepRow(); ++fetched) {
    SQLRETURN row = writeRow(fetched, rows);
    if (row == SQL_ERROR) {
      rowFailed = true;
    } else if (row == SQL_SUCCESS_WITH_INFO) {
      result = SQL_SUCCESS_WITH_INFO;
    }
    if (rowStatus != nullptr) {
      rowStatus[fetched] = row == SQL_SUCCESS   ? SQL_ROW_SUCCESS
                           : row == SQL_ERROR   ? SQL_ROW_ERROR
                                                : SQL_ROW_SUCCESS_WITH_INFO;
    }
  }
  if (fetched == 0) {
    if (deferred_.empty()) return SQL_NO_DATA;
    diagnostics = std::move(deferred_);
    deferred_.clear();
    return SQL_ERROR;
  }
  for (SQLULEN row = fetched; rowStatus != nullptr && row < rows; ++row) {
    rowStatus[row] = SQL_ROW_NOROW;
  }
  if (rowsFetched != nullptr) *rowsFetched = fetched;
  onRow_ = true;
  fetchedRows_ = fetched;
  fetchedSize_ = rows;
  currentRow_ = 0;
  // A row that cannot be delivered fails a fetch of one row; in a larger rowset it is that
  // row's status, and the others stand.
  if (rowFailed) return rows == 1 ? SQL_ERROR : SQL_SUCCESS_WITH_INFO;
  return result;
}

SQLRETURN Statement::writeRow(SQLULEN row, SQLULEN rows) {
  sqlite3_stmt* s = statement_.get();
  const bool keep = rows > 1;
  SQLRETURN result = SQL_SUCCESS;
  // Of a rowset of one only the bound columns are read here, often none.
  const int count = keep ? sqlite3_column_count(s)
                         : std::min(sqlite3_column_count(s), static_cast<int>(columns_.size()));
  for (int column = 0; column < count; ++column) {
    const size_t index = static_cast<size_t>(column);
    if (index >= columns_.size() || !columns_[index]) {
      if (keep) kept_.keep(s, column, row, rows);
      continue;
    }
    const Binding& b = *columns_[index];
    // Column-wise, each column's values and indicators are arrays; row-wise, each row is a
    // structure of bindType_ bytes holding them all.
    size_t valueStep = bindType_ != SQL_BIND_BY_COLUMN ? bindType_
                       : fixedSize(b.cType) > 0        ? fixedSize(b.cType)
                                                       : static_cast<size_t>(b.bufferLength);
    size_t indicatorStep = bindType_ != SQL_BIND_BY_COLUMN ? bindType_ : sizeof(SQLLEN);
    auto* buffer = static_cast<char*>(b.buffer) + row * valueStep;
    auto* indicator = b.indicator == nullptr ? nullptr
                                             : reinterpret_cast<SQLLEN*>(
                                                   reinterpret_cast<char*>(b.indicator) +
                                                   row * indicatorStep);
    Piece piece;
    SQLRETURN got = readValue(Cell(s, column), b.cType, buffer, b.bufferLength, indicator, piece,
                              diagnostics);
    if (got == SQL_SUCCESS_WITH_INFO && keep) {
      kept_.keep(s, column, row, rows);  // truncated: SQLGetData reads it whole
    }
    if (got == SQL_ERROR) {
      result = SQL_ERROR;
    } else if (got == SQL_SUCCESS_WITH_INFO && result == SQL_SUCCESS) {
      result = got;
    }
  }
  return result;
}

SQLRETURN Statement::setPosition(SQLSETPOSIROW row, SQLUSMALLINT operation,
                                 SQLUSMALLINT lock) {
  if (operation != SQL_POSITION || lock != SQL_LOCK_NO_CHANGE) {
    return diagnostics.add("HYC00", "Optional feature not implemented (SQLSetPos positions "
                                    "only, with SQL_LOCK_NO_CHANGE)");
  }
  if (!cursorOpen_ || !onRow_) return diagnostics.add("24000", "Invalid cursor state");
  if (row < 1 || row > fetchedRows_) return diagnostics.add("HY107", "Row value out of range");
  currentRow_ = row - 1;
  pieceColumn_ = 0;
  return SQL_SUCCESS;
}

bool Statement::checkColumn(SQLUSMALLINT column) {
  if (!statement_ || column < 1 || column > sqlite3_column_count(statement_.get())) {
    diagnostics.add("07009", "Invalid descriptor index");
    return false;
  }
  return true;
}

SQLRETURN Statement::getData(SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER buffer,
                             SQLLEN bufferLength, SQLLEN* indicator) {
  if (!cursorOpen_ || !onRow_) return diagnostics.add("24000", "Invalid cursor state");
  if (!checkColumn(column)) return SQL_ERROR;
  if (pieceColumn_ != column) {
    pieceColumn_ = column;
    piece_ = Piece{};
  }
  if (fetchedSize_ == 1) {
    return readValue(Cell(statement_.get(), column - 1), cType, buffer, bufferLength, indicator,
                     piece_, diagnostics);
  }
  sqlite3_value* kept = kept_.at(currentRow_, column - 1);
  if (kept == nullptr) {
    return diagnostics.add("HYC00", "Optional feature not implemented (SQLGetData on column " +
                                        std::to_string(column) +
                                        ", which arrived whole in its bound buffer)");
  }
  return readValue(Cell(kept), cType, buffer, bufferLength, indicator, piece_, diagnostics);
}

SQLRETURN Statement::close(bool mustBeOpen) {
  if (mustBeOpen && !cursorOpen_) return diagnostics.add("24000", "Invalid cursor state");
  if (statement_) sqlite3_reset(statement_.get());
  cursorOpen_ = rowPending_ = onRow_ = done_ = false;
  pieceColumn_ = 0;
  kept_.clear();
  deferred_.clear();
  return SQL_SUCCESS;
}

SQLRETURN Statement::numResultCols(SQLSMALLINT* count) {
  if (count != nullptr) {
    *count = statement_ ? static_cast<SQLSMALLINT>(sqlite3_column_count(statement_.get())) : 0;
  }
  return SQL_SUCCESS;
}

SQLRETURN Statement::numParams(SQLSMALLINT* count) {
  if (count != nullptr) {
    *count = statement_ ? static_cast<SQLSMALLINT>(sqlite3_bind_parameter_count(statement_.get()))
                        : 0;
  }
  return SQL_SUCCESS;
}

SQLRETURN Statement::rowCount(SQLLEN* count) {
  if (count != nullptr) *count = rowCount_;
  return SQL_SUCCESS;
}

DeclaredType Statement::describe(int column) const {
  if (static_cast<size_t>(column) < catalogTypes_.size()) {
    SQLSMALLINT type = catalogTypes_[static_cast<size_t>(column)];
    return declaredType(type == SQL_INTEGER ? "INTEGER" : type == SQL_SMALLINT ? "SMALLINT"
                                                                               : "VARCHAR");
  }
  // From the declared type, as SQLColumns describes the column; an expression has none and is
  // a VARCHAR(255).
  return declaredType(sqlite3_column_decltype(statement_.get(), column));
}

SQLRETURN Statement::describeColumn(SQLUSMALLINT column, SQLCHAR* name, SQLSMALLINT bufferLength,
                                    SQLSMALLINT* nameLength, SQLSMALLINT* dataType,
                                    SQLULEN* columnSize, SQLSMALLINT* decimalDigits,
                                    SQLSMALLINT* nullable) {
  if (!checkColumn(column)) return SQL_ERROR;
  DeclaredType d = describe(column - 1);
  if (dataType != nullptr) *dataType = d.sqlType;
  if (columnSize != nullptr) *columnSize = static_cast<SQLULEN>(d.columnSize);
  if (decimalDigits != nullptr) *decimalDigits = d.decimalDigits.value_or(0);
  // SQLite tells a result column's NOT NULL only for table columns, through its metadata;
  // every column is described as nullable, which is never wrong for a reader.
  if (nullable != nullptr) *nullable = SQL_NULLABLE;
  const char* columnName = sqlite3_column_name(statement_.get(), column - 1);
  return diagnostics.giveText(columnName != nullptr ? columnName : "", name, bufferLength,
                              nameLength);
}

SQLRETURN Statement::columnAttribute(SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER text,
                                     SQLSMALLINT bufferLength, SQLSMALLINT* textLength,
                                     SQLLEN* number) {
  if (field == SQL_DESC_COUNT || field == SQL_COLUMN_COUNT) {
    SQLSMALLINT count = 0;
    numResultCols(&count);
    if (number != nullptr) *number = count;
    return SQL_SUCCESS;
  }
  if (!checkColumn(column)) return SQL_ERROR;
  DeclaredType d = describe(column - 1);
  auto giveText = [&](const char* value) {
    return diagnostics.giveText(value != nullptr ? value : "", text, bufferLength, textLength);
  };

  auto giveNumber = [&](SQLLEN value) {
    if (number != nullptr) *number = value;
    return SQL_SUCCESS;
  };
  sqlite3_stmt* s = statement_.get();
  switch (field) {
    case SQL_DESC_NAME:
    case SQL_DESC_LABEL:
    case SQL_COLUMN_NAME:
      return giveText(sqlite3_column_name(s, column - 1));
    // A column taken straight from a table names it; an expression has none.
    case SQL_DESC_BASE_COLUMN_NAME: {
      const char* origin = sqlite3_column_origin_name(s, column - 1);
      return giveText(origin != nullptr ? origin : sqlite3_column_name(s, column - 1));
    }
    case SQL_DESC_TABLE_NAME:
    case SQL_DESC_BASE_TABLE_NAME:
      return giveText(sqlite3_column_table_name(s, column - 1));
    // The rowid alias of its table is numbered by SQLite when no value is given for it.
    case SQL_DESC_AUTO_UNIQUE_VALUE: {
      const char* table = sqlite3_column_table_name(s, column - 1);
      const char* origin = sqlite3_column_origin_name(s, column - 1);
      const char* schema = sqlite3_column_database_name(s, column - 1);
      return giveNumber(table != nullptr && origin != nullptr && schema != nullptr &&
                                isRowidAlias(database_.handle(), schema, table, origin)
                            ? SQL_TRUE
                            : SQL_FALSE);
    }
    case SQL_DESC_TYPE_NAME: {
      const char* declared = sqlite3_column_decltype(s, column - 1);
      return giveText(declared != nullptr ? declared : "VARCHAR");
    }
    case SQL_DESC_SCHEMA_NAME:
    case SQL_DESC_CATALOG_NAME:
    case SQL_DESC_LITERAL_PREFIX:
    case SQL_DESC_LITERAL_SUFFIX:
    case SQL_DESC_LOCAL_TYPE_NAME:
      return giveText("");
    case SQL_DESC_TYPE:
    case SQL_DESC_CONCISE_TYPE:
      return giveNumber(d.sqlType);
    case SQL_DESC_LENGTH:
    case SQL_DESC_DISPLAY_SIZE:
    case SQL_DESC_PRECISION:
    case SQL_COLUMN_LENGTH:
    case SQL_COLUMN_PRECISION:
      return giveNumber(d.columnSize);
    case SQL_DESC_OCTET_LENGTH:
      return giveNumber(d.octetLength);
    case SQL_DESC_SCALE:
    case SQL_COLUMN_SCALE:
      return giveNumber(d.decimalDigits.value_or(0));
    case SQL_DESC_NUM_PREC_RADIX:
      return giveNumber(d.radix.value_or(0));
    case SQL_DESC_FIXED_PREC_SCALE:
    case SQL_DESC_UNSIGNED:
      return giveNumber(SQL_FALSE);
    case SQL_DESC_NULLABLE:
    case SQL_COLUMN_NULLABLE:
      return giveNumber(SQL_NULLABLE);
    case SQL_DESC_CASE_SENSITIVE:
      return giveNumber(SQL_TRUE);
    case SQL_DESC_SEARCHABLE:
      return giveNumber(SQL_PRED_SEARCHABLE);
    case SQL_DESC_UPDATABLE:
      return giveNumber(SQL_ATTR_READWRITE_UNKNOWN);
    case SQL_DESC_UNNAMED:
      return giveNumber(SQL_NAMED);
    default:
      return diagnostics.add("HY091", "Invalid descriptor field identifier");
  }
}

SQLRETURN Statement::setRowsetSize(SQLULEN& size, SQLULEN value) {
  if (value == 0) return diagnostics.add("HY024", "Invalid attribute value");
  size = std::min(value, kMaxRowsetSize);
  if (value == size) return SQL_SUCCESS;
  return diagnostics.add("01S02", "Option value changed", SQL_SUCCESS_WITH_INFO);
}

SQLRETURN Statement::setAttribute(SQLINTEGER attribute, SQLPOINTER value) {
  auto number = reinterpret_cast<SQLULEN>(value);
  switch (attribute) {
    case SQL_ATTR_METADATA_ID:
      metadataId_ = number == SQL_TRUE;
      return SQL_SUCCESS;
    case SQL_ATTR_ROW_ARRAY_SIZE:
      return setRowsetSize(rowArraySize_, number);
    case SQL_ROWSET_SIZE:
      return setRowsetSize(rowsetSize_, number);
    case SQL_ATTR_ROW_BIND_TYPE:
      bindType_ = number;
      return SQL_SUCCESS;
    case SQL_ATTR_ROWS_FETCHED_PTR:
      rowsFetched_ = static_cast<SQLULEN*>(value);
      return SQL_SUCCESS;
    case SQL_ATTR_ROW_STATUS_PTR:
      rowStatus_ = static_cast<SQLUSMALLINT*>(value);
      return SQL_SUCCESS;
    case SQL_ATTR_PARAMSET_SIZE:
    case SQL_ATTR_MAX_ROWS:
    case SQL_ATTR_MAX_LENGTH:
      // One set of parameters and no limits: anything else is changed to that.
      if (number == (attribute == SQL_ATTR_PARAMSET_SIZE ? 1 : 0)) return SQL_SUCCESS;
      return diagnostics.add("01S02", "Option value changed", SQL_SUCCESS_WITH_INFO);
    case SQL_ATTR_CURSOR_TYPE:
      if (number == SQL_CURSOR_FORWARD_ONLY) return SQL_SUCCESS;
      return diagnostics.add("01S02", "Option value changed", SQL_SUCCESS_WITH_INFO);
    case SQL_ATTR_CONCURRENCY:
      if (number == SQL_CONCUR_READ_ONLY) return SQL_SUCCESS;
      return diagnostics.add("01S02", "Option value changed", SQL_SUCCESS_WITH_INFO);
    case SQL_ATTR_QUERY_TIMEOUT:
    case SQL_ATTR_NOSCAN:
    case SQL_ATTR_PARAM_BIND_TYPE:
    case SQL_ATTR_RETRIEVE_DATA:
    case SQL_ATTR_USE_BOOKMARKS:
    case SQL_ATTR_ASYNC_ENABLE:
    case SQL_ATTR_PARAMS_PROCESSED_PTR:
    case SQL_ATTR_PARAM_STATUS_PTR:
      return SQL_SUCCESS;
    default:
      return diagnostics.add("HYC00", "Optional feature not implemented");
  }
}

SQLRETURN Statement::getAttribute(SQLINTEGER attribute, SQLPOINTER value) {
  SQLULEN number = 0;
  switch (attribute) {
    case SQL_ATTR_ROW_ARRAY_SIZE:
      number = rowArraySize_;
      break;
    case SQL_ROWSET_SIZE:
      number = rowsetSize_;
      break;
    case SQL_ATTR_ROW_BIND_TYPE:
      number = bindType_;
      break;
    case SQL_ATTR_PARAMSET_SIZE:
      number = 1;
      break;
    case SQL_ATTR_CURSOR_TYPE:
      number = SQL_CURSOR_FORWARD_ONLY;
      break;
    case SQL_ATTR_CONCURRENCY:
      number = SQL_CONCUR_READ_ONLY;
      break;
    case SQL_ATTR_ROW_NUMBER:
    case SQL_ATTR_QUERY_TIMEOUT:
    case SQL_ATTR_MAX_ROWS:
    case SQL_ATTR_MAX_LENGTH:
    case SQL_ATTR_PARAM_BIND_TYPE:
    case SQL_ATTR_NOSCAN:
    case SQL_ATTR_ASYNC_ENABLE:
    case SQL_ATTR_USE_BOOKMARKS:
      number = 0;
      break;
    case SQL_ATTR_METADATA_ID:
      number = metadataId_ ? SQL_TRUE : SQL_FALSE;
      break;
    case SQL_ATTR_ROWS_FETCHED_PTR:
      if (value != nullptr) *static_cast<SQLULEN**>(value) = rowsFetched_;
      return SQL_SUCCESS;
    case SQL_ATTR_ROW_STATUS_PTR:
      if (value != nullptr) *static_cast<SQLUSMALLINT**>(value) = rowStatus_;
      return SQL_SUCCESS;
    default:
      return diagnostics.add("HYC00", "Optional feature not implemented");
  }
  if (value != nullptr) *static_cast<SQLULEN*>(value) = number;
  return SQL_SUCCESS;
}

}  // namespace standin
