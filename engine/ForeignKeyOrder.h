// The order of a script's sections against the foreign keys of the new database. The clearing
// pass empties tables in script order, so a parent emptied while a table that refers to it
// still holds rows fails; the copy pass fills them in script order, so a child filled before its
// emptied parent has rows again fails. Used by the check of a conversion, which asks the new
// database for the keys and the rows; everything here works on what it is given.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/TableDirective.h"

namespace rowhaul {

// One section as the two passes see it.
struct SectionRole {
  std::string table;
  DirectiveMode mode;
};

// A foreign key of child that refers to parent (two different tables).
struct TableReference {
  std::string child;
  std::string parent;
  // What deleting a parent row does to the child rows that refer to it (the catalog's
  // DELETE_RULE): refuse (restrict, no action), delete them (cascade), or change them.
  enum class OnDelete { Refuse, Cascade, Change };
  OnDelete onDelete = OnDelete::Refuse;
};

struct OrderProblem {
  enum class Kind {
    ClearedBeforeChild,         // the child is cleared too, but later
    ClearedWhileChildKeepsRows, // the child is never cleared
    FilledBeforeParent,         // the parent is filled again, but later
    FilledWhileParentEmpty,     // the parent is cleared and never filled
    CascadeEmptiesChild,        // a warning: the child's rows go with the parent's
  };
  Kind kind;
  std::string parent;
  std::string child;
};

// The problem as one line: "table orders is cleared before table order_line, which refers to
// it through a foreign key". Every kind fails the run but the cascade, which is a warning.
std::string problemText(const OrderProblem& problem);
bool isFailure(const OrderProblem& problem);

// Table names match without regard to case, as the catalogs of the target drivers match them.
bool sameTable(const std::string& a, const std::string& b);

struct OrderAnalysis {
  std::vector<OrderProblem> problems;  // in the order of the references given
  // When a problem is a failure: the sections in an order without failures, with "clear"
  // sections put in front where reordering alone cannot do; empty when no such order exists.
  std::optional<std::vector<SectionRole>> workingOrder;
};

// holdsRows tells whether a table of the new database holds rows now; it is asked only about
// children whose parent would be emptied before them.
OrderAnalysis analyseOrder(const std::vector<SectionRole>& sections,
                           const std::vector<TableReference>& references,
                           const std::function<bool(const std::string& table)>& holdsRows);

// The sections as a script would name them: "table 'orders' clear, table 'customer' copy".
std::string sectionList(const std::vector<SectionRole>& sections);

}  // namespace rowhaul
