#include "engine/InsertStatement.h"

#include <sqlext.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "model/TableDirective.h"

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

InsertStatement::InsertStatement(std::string table, std::vector<const std::string*> values)
    : table_(std::move(table)), values_(std::move(values)), parameters_(values_.size()) {}

bool InsertStatement::prepare(const ConnectionHandle& target,
                              const std::vector<ColumnType>& types) {
  types_.clear();
  for (const ColumnType& type : types) types_.push_back(parameterType(type));
  std::string text = "insert into " + table_ + " values (";
  for (size_t i = 0; i < values_.size(); ++i) text += i ? ",?" : "?";
  text += ")";
  statement_ = target->createStatement();
  if (!statement_->prepare(text.c_str())) {
    reportFailure(text);
    return false;
  }
  return true;
}


bool InsertStatement::bind(SQLUSMALLINT number, const std::string& value, Parameter& parameter) {
  const bool null = value == kNullMarker;
  parameter.length = null ? SQL_NULL_DATA : static_cast<SQLLEN>(value.size());
  const ColumnType& type = types_[number - 1];
  // A column of unknown size is announced with the longest text seen so far, so that no
  // driver takes a longer one as too long for the parameter.
  SQLULEN size = type.columnSize;
  if (size == 0) size = std::max<SQLULEN>({parameter.boundSize, 1, null ? 0 : value.size()});
  // The driver reads the data and length at execute time; only a text whose storage has
  // moved (it grew past its capacity) or a grown size needs binding again.
  if (parameter.boundData == value.data() && parameter.boundSize == size) return true;
  parameter.boundData = nullptr;
  // Some drivers list a scale above the precision, which a driver may refuse for a parameter.
  const SQLSMALLINT digits = static_cast<SQLULEN>(type.decimalDigits) > size
                                 ? static_cast<SQLSMALLINT>(size)
                                 : type.decimalDigits;
  if (!statement_->bindTextParameter(number, value.data(), &parameter.length, type.dataType, size,
                                     digits)) {
    return false;
  }
  parameter.boundData = value.data();
  parameter.boundSize = size;
  return true;
}

bool InsertStatement::execute() {
  bool bound = true;
  for (size_t i = 0; i < values_.size() && bound; ++i) {
    bound = bind(static_cast<SQLUSMALLINT>(i + 1), *values_[i], parameters_[i]);
  }
  if (bound && statement_->executePrepared()) return true;
  reportFailure(literalText());
  return false;
}

std::string InsertStatement::literalText() const {
  std::string text = "insert into " + table_ + " values (";
  for (const std::string* value : values_) appendSqlValue(text, *value);
  if (values_.empty()) {
    text += ')';
  } else {
    text.back() = ')';  // the comma after the last value
  }
  return text;
}

void InsertStatement::reportFailure(const std::string& query) const {
  std::printf("unable to insert into table %s\n", table_.c_str());
  std::printf("query %s\n", query.c_str());
}

}  // namespace rowhaul
