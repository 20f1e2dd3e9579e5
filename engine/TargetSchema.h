// The target table's columns in catalog order, their declared SQL types, and where each
// column's value comes from (a source column or an "add" assignment). One TargetSchema
// lives for one copyTable call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/Statement.h"
#include "engine/CatalogColumns.h"
#include "model/TableDirective.h"

namespace rowhaul {

// Where a target column's value comes from: a position in the source row (fromSource) or
// a position in the directive's assignments.
struct ColumnSource {
  uint32_t index = 0;
  bool fromSource = false;
};

class TargetSchema {
 public:
  // Reads the columns and their types and clears every match; false after the message of
  // readCatalogColumns.
  bool load(Statement& statement, const std::string& table);
  // Gives the first column called name this value source; a later match for the same column
  // replaces an earlier one. False, silently, when no column has that name.
  bool match(const std::string& name, uint32_t index, bool fromSource);
  // Prints one line per column without a value source, in column order.
  bool checkComplete() const;

  uint32_t unassignedCount() const { return unassignedCount_; }
  bool assigned(uint32_t position) const { return assigned_[position]; }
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

// Matches the section's assignments to the target columns, in script order, so a later one for
// the same column wins over an earlier one and over a source column; warns about each one that
// names no target column.
void matchAssignments(const TableDirective& directive, TargetSchema& schema);

}  // namespace rowhaul
