// The target table's columns in catalog order, their declared SQL types, and where each
// column's value comes from (a source column or an "add" assignment). One TargetSchema
// lives for one copyTable call. readColumnNames also lists the source table's columns.
#pragma once

#include <sql.h>

#include <cstdint>
#include <string>
#include <vector>

#include "db/Statement.h"

// The catalog's description of one column, used to type the insert parameter that feeds it.
// A catalog entry that is missing or unreadable keeps the defaults here.
struct ColumnType {
  SQLSMALLINT dataType = SQL_VARCHAR;
  SQLULEN columnSize = 0;
  SQLSMALLINT decimalDigits = 0;
};

// Where a target column's value comes from: a position in the source row (fromSource) or
// a position in the directive's assignments.
struct ColumnSource {
  uint32_t index = 0;
  bool fromSource = false;
};

// Appends the column names of table, in catalog order; false (after its message) when the
// catalog call fails or lists no column.
bool readColumnNames(Statement& statement, std::vector<std::string>& names,
                     const std::string& table);

class TargetSchema {
 public:
  // Reads the columns and their types and clears every match; false after the message of
  // readColumnNames.
  bool load(Statement& statement, const std::string& table);
  // Gives the first column called name this value source; a later match for the same column
  // replaces an earlier one. False, silently, when no column has that name.
  bool match(const std::string& name, uint32_t index, bool fromSource);
  // Prints one line per column without a value source, in column order.
  bool checkComplete() const;

  ColumnSource columnSource(uint32_t position) const { return sources_[position]; }
  uint32_t columnCount() const { return static_cast<uint32_t>(columnNames_.size()); }
  const std::vector<std::string>& columnNames() const { return columnNames_; }
  const std::vector<ColumnType>& columnTypes() const { return columnTypes_; }

 private:
  std::vector<std::string> columnNames_;
  std::vector<ColumnType> columnTypes_;
  std::vector<ColumnSource> sources_;
  std::vector<bool> assigned_;
  uint32_t unassignedCount_ = 0;
};
