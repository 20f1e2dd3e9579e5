// The target table's columns in catalog order, their declared SQL types, whether the database
// fills them itself, and where each column's value comes from (a source column or an "add"
// assignment). A column the database fills that gets no value is left out of the insert. One
// TargetSchema lives for one copyTable call, or for one section of a check.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/Connection.h"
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
  // Reads the columns, their types and what the catalog says of the columns the database
  // fills (or takes them from listed, a read of the catalog made before), then what a
  // described "select * from" the table says (SQL_DESC_AUTO_UNIQUE_VALUE), and clears every
  // match; false after the message of readCatalogColumns.
  bool load(Statement& statement, const std::string& table,
            std::optional<ListedColumns> listed = std::nullopt);
  // The table as the catalog spells it and the statements name it.
  const CatalogTable& table() const { return table_; }

  // Gives each column the source column of its exact name that is not dropped (names in
  // source order, a column's index its position there). Source columns spelt otherwise wait for
  // matchSourceByCase.
  void matchSourceColumns(const std::vector<std::string>& names, const std::vector<bool>& dropped);
  // The names matchSourceColumns was given: every source column, dropped ones included.
  const std::vector<std::string>& sourceNames() const { return sourceNames_; }
  enum class Match { Found, NotFound, Ambiguous };
  // Gives the column of the exact name this assignment (byCase false), or (byCase true) the one
  // column whose name differs only in case and that no exact name gave a value; a later match
  // for the same column replaces an earlier one. Ambiguous after the line naming both columns.
  Match matchAssignment(const std::string& name, uint32_t index, bool byCase);
  // Gives each column still without a value, that the database does not fill, the one source
  // column whose name differs from its own only in case and that no column took by its exact
  // name. False after a line for each column, or source column, that two names match.
  bool matchSourceByCase();
  // True when every column has a value source or is one the database fills. Of a column with
  // neither it first asks the database, through target, whether the column takes a value at
  // all; it then prints one line per column that still has none, in column order.
  bool checkComplete(const ConnectionHandle& target);
  // The columns checkComplete finds without a value.
  uint32_t missingCount() const;

  bool assigned(uint32_t position) const { return assigned_[position]; }
  DatabaseFill fill(uint32_t position) const { return columnTypes_[position].fill; }
  // A column without a value source that the database fills: the insert leaves it out.
  bool leftOut(uint32_t position) const {
    return !assigned_[position] && fill(position) != DatabaseFill::None;
  }
  // The positions of the columns an insert gives values, in column order.
  std::vector<uint32_t> insertedColumns() const;
  ColumnSource columnSource(uint32_t position) const { return sources_[position]; }
  uint32_t columnCount() const { return static_cast<uint32_t>(columnNames_.size()); }
  const std::vector<std::string>& columnNames() const { return columnNames_; }
  // A column of exactly this name.
  bool hasColumn(const std::string& name) const;
  const std::vector<ColumnType>& columnTypes() const { return columnTypes_; }
  // Whether the database refuses any value for the column (a generated column, PostgreSQL's
  // "generated always" identity), asked of the database through target.
  bool refusesEveryValue(const ConnectionHandle& target, uint32_t position) const;

 private:
  void markAutoUniqueColumns(Statement& statement);

  CatalogTable table_;
  std::vector<std::string> columnNames_;
  std::vector<std::string> sourceNames_;
  std::vector<bool> sourceTaken_;  // dropped, or matched by its exact name
  std::vector<bool> exactValue_;   // per column: an exact name gave it its value
  std::vector<ColumnType> columnTypes_;
  std::vector<ColumnSource> sources_;
  std::vector<bool> assigned_;
};

// Matches the section's assignments to the target columns, in script order, so a later one for
// the same column wins over an earlier one and over a source column: first those that name a
// column exactly, then those that name one only by case; warns about each one that names no
// target column. False after the lines of assignments whose names match two columns.
bool matchAssignments(const TableDirective& directive, TargetSchema& schema);

}  // namespace rowhaul
