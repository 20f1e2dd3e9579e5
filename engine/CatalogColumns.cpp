#include "engine/CatalogColumns.h"

#include <cstdio>
#include <cstdlib>

#include "support/Warnings.h"

namespace rowhaul {

namespace {

// Result columns of the SQLColumns catalog rows.
constexpr SQLUSMALLINT kColumnName = 4;
constexpr SQLUSMALLINT kDataType = 5;
constexpr SQLUSMALLINT kColumnSize = 7;
constexpr SQLUSMALLINT kDecimalDigits = 9;

// A numeric catalog field; false when it is NULL, unreadable or not a number.
bool readNumber(Statement& statement, SQLUSMALLINT column, std::string& text, long long& number) {
  bool isNull = false;
  if (!statement.getData(column, text, -1, &isNull) || isNull || text.empty()) return false;
  char* end = nullptr;
  number = std::strtoll(text.c_str(), &end, 10);
  return *end == '\0';
}

CatalogListing listColumns(Statement& statement, std::vector<std::string>& names,
                           std::vector<ColumnType>* types, const std::string& table) {
  if (!statement.columns(table.c_str(), nullptr, nullptr, nullptr)) {
    std::printf("unable to get schema information from table %s\n", table.c_str());
    return CatalogListing::Failed;
  }
  std::string text;
  while (statement.fetch()) {
    statement.getData(kColumnName, text);
    names.push_back(text);
    if (!types) continue;
    ColumnType type;
    long long number = 0;
    if (readNumber(statement, kDataType, text, number)) {
      type.dataType = static_cast<SQLSMALLINT>(number);
    }
    if (readNumber(statement, kColumnSize, text, number) && number > 0) {
      type.columnSize = static_cast<SQLULEN>(number);
    }
    if (readNumber(statement, kDecimalDigits, text, number) && number > 0) {
      type.decimalDigits = static_cast<SQLSMALLINT>(number);
    }
    types->push_back(type);
  }
  // A catalog row the driver fails to deliver leaves the list short: the listing failed.
  if (statement.fetchFailed()) {
    std::printf("unable to get schema information from table %s\n", table.c_str());
    return CatalogListing::Failed;
  }
  if (names.empty()) {
    printWarning("no schema information found for %s", table.c_str());
    return CatalogListing::NotListed;
  }
  return CatalogListing::Listed;
}

}  // namespace

bool readCatalogColumns(Statement& statement, std::vector<std::string>& names,
                        std::vector<ColumnType>* types, const std::string& table) {
  return listColumns(statement, names, types, table) == CatalogListing::Listed;
}

CatalogListing readColumnNames(Statement& statement, std::vector<std::string>& names,
                               const std::string& table) {
  return listColumns(statement, names, nullptr, table);
}

}  // namespace rowhaul
