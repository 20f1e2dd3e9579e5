#include "engine/TargetSchema.h"

#include <cstdio>

#include "engine/CatalogColumns.h"
#include "support/Warnings.h"

namespace rowhaul {

bool TargetSchema::load(Statement& statement, const std::string& table) {
  columnNames_.clear();
  columnTypes_.clear();
  if (!readCatalogColumns(statement, columnNames_, &columnTypes_, table)) return false;
  sources_.assign(columnNames_.size(), ColumnSource{});
  assigned_.assign(columnNames_.size(), false);
  unassignedCount_ = columnCount();
  return true;
}

bool TargetSchema::match(const std::string& name, uint32_t index, bool fromSource) {
  for (uint32_t position = 0; position < columnCount(); ++position) {
    if (columnNames_[position] != name) continue;
    sources_[position] = ColumnSource{index, fromSource};
    if (!assigned_[position]) {
      assigned_[position] = true;
      --unassignedCount_;
    }
    return true;
  }
  return false;
}

bool TargetSchema::checkComplete() const {
  if (unassignedCount_ == 0) return true;
  for (uint32_t position = 0; position < columnCount(); ++position) {
    if (!assigned_[position]) {
      std::printf("Cant find a value for column %s in target database\n",
                  columnNames_[position].c_str());
    }
  }
  return false;
}

void matchAssignments(const TableDirective& directive, TargetSchema& schema) {
  for (uint32_t i = 0; i < directive.assignments.size(); ++i) {
    const std::string& name = directive.assignments[i].columnName;
    if (!schema.match(name, i, false)) {
      printWarning("unable to find column %s for adding", name.c_str());
    }
  }
}

}  // namespace rowhaul
