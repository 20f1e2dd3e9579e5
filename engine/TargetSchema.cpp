#include "engine/TargetSchema.h"

#include <sqlext.h>

#include <cstdio>
#include <utility>

#include "engine/CatalogColumns.h"
#include "support/NameMatch.h"
#include "support/Warnings.h"

namespace rowhaul {

namespace {

// The SQLSTATE of a value given to a column that takes none: one the database generates
// (PostgreSQL's stored generated columns and "generated always" identities, DB2's).
constexpr char kGeneratedColumnState[] = "428C9";

}  // namespace

bool TargetSchema::load(Statement& statement, const std::string& table,
                        std::optional<ListedColumns> listed) {
  table_ = CatalogTable{"", table, table, ""};
  columnNames_.clear();
  columnTypes_.clear();
  sourceNames_.clear();
  sourceTaken_.clear();
  if (listed) {
    table_ = std::move(listed->table);
    columnNames_ = std::move(listed->names);
    columnTypes_ = std::move(listed->types);
  } else if (!readCatalogColumns(statement, columnNames_, &columnTypes_, table, &table_)) {
    return false;
  }
  // A catalog that marks the numbered columns has said what the result columns would.
  if (!table_.marksNumbered) markAutoUniqueColumns(statement);
  sources_.assign(columnNames_.size(), ColumnSource{});
  assigned_.assign(columnNames_.size(), false);
  exactValue_.assign(columnNames_.size(), false);
  return true;
}

// A driver whose catalog names no auto-increment column may still say so of a result column
// (SQL_DESC_AUTO_UNIQUE_VALUE, ODBC 2's SQL_COLUMN_AUTO_INCREMENT). The select is prepared and
// described, never run; a driver that cannot describe it says nothing here.
void TargetSchema::markAutoUniqueColumns(Statement& statement) {
  SQLSMALLINT count = 0;
  if (!statement.prepare(("select * from " + table_.sql).c_str(), OnFailure::Quiet) ||
      !statement.describedColumnCount(count, OnFailure::Quiet)) {
    return;
  }
  std::string name;
  for (SQLSMALLINT column = 1; column <= count; ++column) {
    SQLLEN autoUnique = SQL_FALSE;
    const SQLUSMALLINT number = static_cast<SQLUSMALLINT>(column);
    if (!statement.columnAttribute(number, SQL_COLUMN_AUTO_INCREMENT, autoUnique) ||
        autoUnique != SQL_TRUE || !statement.columnName(number, name)) {
      continue;
    }
    for (uint32_t position = 0; position < columnCount(); ++position) {
      if (columnNames_[position] == name && fill(position) == DatabaseFill::None) {
        columnTypes_[position].fill = DatabaseFill::AutoNumber;
      }
    }
  }
}

void TargetSchema::matchSourceColumns(const std::vector<std::string>& names,
                                      const std::vector<bool>& dropped) {
  sourceNames_ = names;
  sourceTaken_ = dropped;
  for (uint32_t source = 0; source < names.size(); ++source) {
    if (dropped[source]) continue;
    // A source column without a target column of its name is simply not copied.
    for (uint32_t position = 0; position < columnCount(); ++position) {
      if (columnNames_[position] != names[source]) continue;
      sources_[position] = ColumnSource{source, true};
      assigned_[position] = true;
      exactValue_[position] = true;
      sourceTaken_[source] = true;
      break;
    }
  }
}

TargetSchema::Match TargetSchema::matchAssignment(const std::string& name, uint32_t index,
                                                  bool byCase) {
  if (!byCase) {
    for (uint32_t position = 0; position < columnCount(); ++position) {
      if (columnNames_[position] != name) continue;
      sources_[position] = ColumnSource{index, false};
      assigned_[position] = true;
      exactValue_[position] = true;
      return Match::Found;
    }
    return Match::NotFound;
  }
  // By case alone an assignment reaches only a column that no exact name gave a value, so what
  // the exact names did stays as it was.
  const NameMatch match = findName(columnNames_, name, [this](size_t k) { return exactValue_[k]; });
  if (match.kind == NameMatch::Ambiguous) {
    reportAmbiguousName("column", name, columnNames_[match.index], columnNames_[match.other]);
    return Match::Ambiguous;
  }
  if (!match.found()) return Match::NotFound;
  sources_[match.index] = ColumnSource{index, false};
  assigned_[match.index] = true;
  return Match::Found;
}

bool TargetSchema::matchSourceByCase() {
  // Only a column that exact names leave without a value, and that the database does not fill,
  // takes a source column by case alone, so what exact names did stays as it was.
  auto waiting = [this](size_t position) {
    return !assigned_[position] && fill(static_cast<uint32_t>(position)) == DatabaseFill::None;
  };
  bool unique = true;
  for (uint32_t position = 0; position < columnCount(); ++position) {
    if (!waiting(position)) continue;
    const std::string& name = columnNames_[position];
    const NameMatch source =
        findName(sourceNames_, name, [this](size_t k) { return sourceTaken_[k]; });
    if (source.kind == NameMatch::Ambiguous) {
      reportAmbiguousName("column", name, sourceNames_[source.index], sourceNames_[source.other]);
      unique = false;
      continue;
    }
    if (!source.found()) continue;
    const std::string& sourceName = sourceNames_[source.index];
    // The source column must have no second column waiting for it either.
    const NameMatch target =
        findName(columnNames_, sourceName, [&](size_t k) { return !waiting(k); });
    if (target.kind == NameMatch::Ambiguous) {
      if (target.index == position) {
        reportAmbiguousName("column", sourceName, columnNames_[target.index],
                            columnNames_[target.other]);
      }
      unique = false;
      continue;
    }
    sources_[position] = ColumnSource{static_cast<uint32_t>(source.index), true};
    assigned_[position] = true;
  }
  return unique;
}

// A column no catalog marks, such as PostgreSQL's stored generated column, shows only in the
// database's refusal of any value for it. The insert is prepared and described (psqlODBC has the
// server parse it only then), never run; any other answer leaves the column an ordinary one.
bool TargetSchema::refusesEveryValue(const ConnectionHandle& target, uint32_t position) const {
  StatementHandle probe = target->createStatement();
  const std::string text = "insert into " + table_.sql + " (" +
                           target->nameRules().sql(columnNames_[position]) + ") values (?)";
  SQLSMALLINT columns = 0;
  if (probe->prepare(text.c_str(), OnFailure::Quiet) &&
      probe->describedColumnCount(columns, OnFailure::Quiet)) {
    return false;
  }
  return probe->failureState() == kGeneratedColumnState;
}

bool TargetSchema::checkComplete(const ConnectionHandle& target) {
  bool complete = true;
  for (uint32_t position = 0; position < columnCount(); ++position) {
    if (assigned_[position] || fill(position) != DatabaseFill::None) continue;
    if (refusesEveryValue(target, position)) {
      columnTypes_[position].fill = DatabaseFill::Generated;
      continue;
    }
    std::printf("Cant find a value for column %s in target database\n",
                columnNames_[position].c_str());
    complete = false;
  }
  return complete;
}

bool TargetSchema::hasColumn(const std::string& name) const {
  for (const std::string& column : columnNames_) {
    if (column == name) return true;
  }
  return false;
}

uint32_t TargetSchema::missingCount() const {
  uint32_t missing = 0;
  for (uint32_t position = 0; position < columnCount(); ++position) {
    if (!assigned_[position] && fill(position) == DatabaseFill::None) ++missing;
  }
  return missing;
}

std::vector<uint32_t> TargetSchema::insertedColumns() const {
  std::vector<uint32_t> positions;
  for (uint32_t position = 0; position < columnCount(); ++position) {
    if (!leftOut(position)) positions.push_back(position);
  }
  return positions;
}

bool matchAssignments(const TableDirective& directive, TargetSchema& schema) {
  bool unique = true;
  std::vector<uint32_t> byCase;
  for (uint32_t i = 0; i < directive.assignments.size(); ++i) {
    if (schema.matchAssignment(directive.assignments[i].columnName, i, false) !=
        TargetSchema::Match::Found) {
      byCase.push_back(i);
    }
  }
  for (uint32_t i : byCase) {
    const std::string& name = directive.assignments[i].columnName;
    switch (schema.matchAssignment(name, i, true)) {
      case TargetSchema::Match::Found:
        break;
      case TargetSchema::Match::NotFound:
        printWarning("unable to find column %s for adding", name.c_str());
        break;
      case TargetSchema::Match::Ambiguous:
        unique = false;
        break;
    }
  }
  return unique;
}

}  // namespace rowhaul
