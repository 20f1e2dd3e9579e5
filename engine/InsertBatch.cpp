#include "engine/InsertBatch.h"

#include <sqlext.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "db/ResultReader.h"
#include "model/TableDirective.h"
#include "model/ValueSource.h"
#include "support/HeldLines.h"

namespace rowhaul {

void appendSqlValue(std::string& statementText, const std::string& value) {
  if (value == kNullMarker) {
    statementText += "null,";
    return;
  }
  statementText += '\'';
  for (char c : value) {
    statementText += c;
    if (c == '\'') statementText += '\'';
  }
  statementText += "',";
}

namespace {

// Date and time texts are announced as character data: a driver converting them itself
// (psqlODBC does) accepts fewer forms than the database does for a literal, and may drop
// parts of them, while the database takes a character parameter exactly as a literal.
ColumnType parameterType(const ColumnType& column) {
  switch (column.dataType) {
    case SQL_DATE:
    case SQL_TIME:
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP:
      return ColumnType{SQL_VARCHAR, 0, 0};
    default:
      return column;
  }
}

}  // namespace

InsertBatch::InsertBatch(std::string table, const std::vector<ColumnType>& types,
                         ConnectionHandle target, MultiRowInserts& known, int64_t batchRows,
                         int64_t maxParameters, const std::vector<std::string>& columnList,
                         std::string shownTable)
    : table_(std::move(table)),
      shownTable_(shownTable.empty() ? table_ : std::move(shownTable)),
      target_(std::move(target)),
      known_(known),
      columns_(types.size()),
      batchRows_(batchRows),
      maxParameters_(maxParameters) {
  for (const ColumnType& type : types) {
    types_.push_back(parameterType(type));
    // A binary column takes every value as bytes: a text as the bytes it consists of, which
    // is what a quoted literal stores, where a driver reads a character parameter for a
    // binary column as hex digits.
    cTypes_.push_back(isBinarySqlType(type.dataType) ? SQL_C_BINARY : SQL_C_CHAR);
  }
  for (const std::string& name : columnList) {
    columnList_ += columnList_.empty() ? " (" : ", ";
    columnList_ += name;
  }
  if (!columnList_.empty()) columnList_ += ")";
  if (!target_->undoesFailedStatements()) savepoint_ = target_->createStatement();
  rowsPerStatement_ = statementRows();
  values_.resize(rowsPerStatement_ * columns_);
  lengths_.resize(values_.size());
}

size_t InsertBatch::statementRows() const {
  // An insert of "default values" is one row's.
  if (known_.refused || columns_ == 0) return 1;
  int64_t values = maxParameters_;
  if (known_.maxValues > 0) values = std::min(values, known_.maxValues);
  const int64_t rows = values / static_cast<int64_t>(columns_);
  return static_cast<size_t>(std::clamp<int64_t>(batchRows_, 1, std::max<int64_t>(rows, 1)));
}

InsertValue* InsertBatch::nextRow() {
  // The rows' storage goes round, from batch to batch and through the writers' blocks, and a
  // string keeps the room of the longest value it held. Long values now and then would in
  // time leave their size in every row in flight, which no limit on the rows counts.
  constexpr size_t kKeptRoom = 512;
  InsertValue* row = values_.data() + pending_ * columns_;
  for (size_t k = 0; k < columns_; ++k) {
    if (row[k].data.capacity() > kKeptRoom) std::string().swap(row[k].data);
  }
  return row;
}

size_t InsertBatch::add() {
  const InsertValue* row = values_.data() + pending_ * columns_;
  size_t bytes = 0;
  for (size_t k = 0; k < columns_; ++k) bytes += row[k].data.size();
  ++pending_;
  return bytes;
}

void InsertBatch::exchange(RowBlock& block) {
  std::swap(values_, block.values);
  std::swap(pending_, block.rows);
  values_.resize(std::max({values_.size(), rowsPerStatement_ * columns_, pending_ * columns_}));
  if (lengths_.size() < values_.size()) {
    // The driver holds pointers into the lengths: every parameter is bound again.
    lengths_.resize(values_.size());
    for (Prepared& prepared : prepared_) {
      for (Parameter& parameter : prepared.parameters) parameter.boundData = nullptr;
    }
  }
}

bool InsertBatch::send(int64_t& inserted) {
  const size_t rows = pending_;
  pending_ = 0;
  inserted = 0;
  if (rows == 0) return true;
  bool sent = true;
  if (rows == 1 || known_.refused) {
    sent = sendOneByOne(rows, inserted);
  } else if (sendTogether(rows)) {
    known_.largestTaken = std::max(known_.largestTaken, static_cast<int64_t>(rows * columns_));
    inserted = static_cast<int64_t>(rows);
  } else {
    // The failed statement left nothing; row by row finds the row that fails on its own.
    sent = sendOneByOne(rows, inserted);
    if (sent) learnRefusal(rows);
  }
  keepSent(static_cast<size_t>(inserted));
  return sent;
}

void InsertBatch::keepSent(size_t rows) {
  if (!keepsSent()) return;
  const size_t values = rows * columns_;
  for (size_t i = 0; i < values; ++i) {
    const InsertValue& value = values_[i];
    sentData_ += value.data;
    sent_.push_back(SentValue{sentData_.size(), value.null, value.bytes});
  }
  keptBytes_ = sentData_.size();
  sentRows_ += rows;
  // Too many to keep: the commit, should it be refused, fails the table as it stands.
  if (!keepsSent()) {
    sentData_ = std::string();
    sent_ = std::vector<SentValue>();
    sentRows_ = 0;
  }
}

void InsertBatch::forgetSent() {
  sentData_.clear();
  sent_.clear();
  sentRows_ = 0;
  keptBytes_ = 0;
}

std::vector<InsertValue> InsertBatch::takeSent() {
  std::vector<InsertValue> rows(sent_.size());
  size_t begin = 0;
  for (size_t i = 0; i < sent_.size(); ++i) {
    rows[i].data.assign(sentData_, begin, sent_[i].end - begin);
    rows[i].null = sent_[i].null;
    rows[i].bytes = sent_[i].bytes;
    begin = sent_[i].end;
  }
  forgetSent();
  return rows;
}

bool InsertBatch::resend(const std::vector<InsertValue>& rows, size_t first, size_t end,
                         int64_t& inserted) {
  inserted = 0;
  while (first < end) {
    const size_t count = std::min(end - first, rowsPerStatement_);
    std::copy_n(rows.begin() + first * columns_, count * columns_, values_.begin());
    pending_ = count;
    int64_t sent = 0;
    const bool ok = send(sent);
    inserted += sent;
    if (!ok) return false;
    first += count;
  }
  return true;
}

void InsertBatch::reportRefused(const std::vector<InsertValue>& rows, size_t row) {
  std::copy_n(rows.begin() + row * columns_, columns_, values_.begin());
  reportFailure(literalText(0));
}

void InsertBatch::learnRefusal(size_t rows) {
  const int64_t values = static_cast<int64_t>(rows * columns_);
  // A size the driver has taken before failed for a reason that has passed: the size stays.
  if (values <= known_.largestTaken) return;
  const int64_t limit = std::max(known_.largestTaken, values / 2);
  if (limit < static_cast<int64_t>(2 * columns_)) {
    known_.refused = true;
  } else {
    known_.maxValues = limit;
  }
  rowsPerStatement_ = statementRows();
}

bool InsertBatch::sendTogether(size_t rows) {
  Prepared* prepared = statementFor(rows, 0, OnFailure::Quiet);
  return prepared && bindRows(*prepared, 0, OnFailure::Quiet) &&
         executeWhole(*prepared, OnFailure::Quiet);
}

bool InsertBatch::executeWhole(Prepared& prepared, OnFailure onFailure) {
  // A driver whose database has no savepoints is taken as it is.
  if (savepoint_ && !savepoint_->execute("savepoint rowhaul_insert", OnFailure::Quiet)) {
    savepoint_ = StatementHandle();
  }
  if (!savepoint_) return prepared.statement->executePrepared(onFailure);
  const bool executed = prepared.statement->executePrepared(onFailure);
  if (!executed) savepoint_->execute("rollback to savepoint rowhaul_insert", OnFailure::Quiet);
  return savepoint_->execute("release savepoint rowhaul_insert") && executed;
}

bool InsertBatch::sendOneByOne(size_t rows, int64_t& inserted) {
  for (size_t row = 0; row < rows; ++row) {
    Prepared* single = statementFor(1, row, OnFailure::Report);
    if (!single) return false;
    if (!bindRows(*single, row, OnFailure::Report) ||
        !executeWhole(*single, OnFailure::Report)) {
      reportFailure(literalText(row));
      return false;
    }
    ++inserted;
  }
  return true;
}

InsertBatch::Prepared* InsertBatch::statementFor(size_t rows, size_t firstRow,
                                                 OnFailure onFailure) {
  for (Prepared& prepared : prepared_) {
    if (prepared.rows == rows) return &prepared;
  }
  std::string row = "(";
  for (size_t column = 0; column < columns_; ++column) row += column ? ",?" : "?";
  row += ")";
  std::string text = insertInto() + (columns_ == 0 ? " default values" : " values ");
  for (size_t i = 0; i < rows && columns_ > 0; ++i) {
    if (i) text += ',';
    text += row;
  }
  Prepared prepared;
  prepared.rows = rows;
  prepared.statement = target_->createStatement();
  if (!prepared.statement->prepare(text.c_str(), onFailure)) {
    if (onFailure == OnFailure::Report) reportFailure(literalText(firstRow));
    return nullptr;
  }
  prepared.parameters.resize(rows * columns_);
  prepared_.push_back(std::move(prepared));
  return &prepared_.back();
}

bool InsertBatch::bindRows(Prepared& prepared, size_t firstRow, OnFailure onFailure) {
  size_t parameter = 0;
  for (size_t row = 0; row < prepared.rows; ++row) {
    for (size_t column = 0; column < columns_; ++column, ++parameter) {
      if (!bind(prepared, parameter, firstRow * columns_ + parameter, column, onFailure)) {
        return false;
      }
    }
  }
  return true;
}

bool InsertBatch::bind(Prepared& prepared, size_t parameter, size_t value, size_t column,
                       OnFailure onFailure) {
  const InsertValue& data = values_[value];
  SQLLEN& length = lengths_[value];
  length = data.null ? SQL_NULL_DATA : static_cast<SQLLEN>(data.data.size());
  const ColumnType& type = types_[column];
  const bool binaryColumn = cTypes_[column] == SQL_C_BINARY;
  Parameter& bound = prepared.parameters[parameter];
  // A column of unknown size, and a binary one (catalogs give no useful size for them), is
  // announced with the longest value seen so far, so that no driver takes a longer one as
  // too long for the parameter.
  SQLULEN size = type.columnSize;
  if (size == 0 || binaryColumn) {
    size = std::max<SQLULEN>({size, bound.boundSize, 1, data.null ? 0 : data.data.size()});
  }
  // The driver reads the data and length at execute time; only storage that has moved (it
  // grew past its capacity) or a grown size needs binding again.
  if (bound.boundData == data.data.data() && bound.boundSize == size) return true;
  bound.boundData = nullptr;
  // Some drivers list a scale above the precision, which a driver may refuse for a parameter.
  const SQLSMALLINT digits = static_cast<SQLULEN>(type.decimalDigits) > size
                                 ? static_cast<SQLSMALLINT>(size)
                                 : type.decimalDigits;
  if (!prepared.statement->bindParameter(static_cast<SQLUSMALLINT>(parameter + 1), cTypes_[column],
                                         data.data.data(),
                                         static_cast<SQLLEN>(data.data.capacity()), &length,
                                         type.dataType, size, digits, onFailure)) {
    return false;
  }
  bound.boundData = data.data.data();
  bound.boundSize = size;
  return true;
}

std::string InsertBatch::insertInto() const { return "insert into " + table_ + columnList_; }

std::string InsertBatch::literalText(size_t row) const {
  if (columns_ == 0) return insertInto() + " default values";
  std::string text = insertInto() + " values (";
  for (size_t column = 0; column < columns_; ++column) {
    const InsertValue& value = values_[row * columns_ + column];
    appendSqlValue(text, value.null    ? std::string(kNullMarker)
                         : value.bytes ? hexText(value.data)
                                       : value.data);
  }
  text.back() = ')';  // the comma after the last value
  return text;
}

void InsertBatch::reportFailure(const std::string& query) const {
  printLine("unable to insert into table %s\n", shownTable_.c_str());
  printLine("query %s\n", query.c_str());
}

}  // namespace rowhaul
