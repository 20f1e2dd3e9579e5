// The order of the sections against the foreign keys, on sections and keys given directly:
// chains, several sections of one table, names in other cases, rules that do not refuse, and
// keys no order can satisfy. The lines through the real binary are in CheckConversionTest.
#include "engine/ForeignKeyOrder.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace rowhaul {
namespace {

// "customer copy, orders append" as sections.
std::vector<SectionRole> sectionsOf(const std::string& text) {
  // A mode word that is not in this list matches nothing in the loop below, so its section is left
  // out without a message; a case using another directive needs its word added here.
  const std::vector<std::pair<std::string, DirectiveMode>> modes = {
      {"copy", Copy}, {"ignore", Ignore}, {"replace", Replace}, {"clear", Clear},
      {"append", Append}};
  std::vector<SectionRole> sections;
  std::istringstream words(text);
  std::string table, mode;
  // Words are taken in pairs, so the comma sticks to the mode and not to the table: "customer
  // copy, orders append" is read as "customer" with "copy,", then "orders" with "append". Table
  // names keep their spelling, which the expected texts rely on.
  while (words >> table >> mode) {
    // The extraction succeeded, so mode holds at least one character and back() is valid.
    if (mode.back() == ',') mode.pop_back();
    for (const auto& [name, value] : modes) {
      if (name == mode) sections.push_back(SectionRole{table, value});
    }
  }
  return sections;
}

// One script with its foreign keys, and what the analysis must say about it. The texts are
// compared whole and in sequence, so a change in wording or in the order of the problems fails the
// case.
struct OrderCase {
  std::string name;
  std::string sections;
  // The referring table comes first, then the one it refers to: {"orders", "customer"} makes
  // orders the child. Without a third member the key counts as one that refuses the clearing of
  // its parent.
  std::vector<TableReference> references;
  // Looked up exactly, case included: a script that says ORDERS still has to ask for "orders", the
  // spelling of the reference.
  std::set<std::string> withRows;  // the tables that hold rows, by their names in references
  std::vector<std::string> problems;
  // Empty when no problem is a failure, even if problems has an entry, as in the cascade case.
  std::string order;  // sectionList of the order that works; "none" when there is none
};

using OnDelete = TableReference::OnDelete;

TEST(ForeignKeyOrderTest, ProblemsAndAnOrderThatWorks) {
  const std::vector<TableReference> chain = {{"orders", "customer"}, {"order_line", "orders"}};
  // A copy section both clears and fills its table. Clearing must go from child to parent and
  // filling from parent to child, so with rows in the children no arrangement of copy sections
  // alone will do: the expected order puts clear sections for order_line and orders in front of
  // the three copies. With empty children, moving the sections is enough.
  const std::vector<OrderCase> cases = {
      {"ChildrenClearedFirstThenParentsFilledFirst",
       "order_line clear, orders clear, customer copy, orders append, order_line append",
       chain, {"orders", "order_line"}, {}, ""},
      {"ChainCopiedParentsFirstIntoFullTablesNeedsClearSections",
       "customer copy, orders copy, order_line copy",
       chain,
       {"orders", "order_line"},
       {"table customer is cleared before table orders, which refers to it through a foreign key",
        "table orders is cleared before table order_line, which refers to it through a foreign "
        "key"},
       "table 'order_line' clear, table 'orders' clear, table 'customer' copy, "
       "table 'orders' copy, table 'order_line' copy"},
      {"ChainCopiedChildrenFirstIntoEmptyTablesIsMoved",
       "order_line copy, orders copy, customer copy",
       chain,
       {},
       {"table orders is filled before table customer, which it refers to through a foreign key",
        "table order_line is filled before table orders, which it refers to through a foreign "
        "key"},
       "table 'customer' copy, table 'orders' copy, table 'order_line' copy"},
      {"ASectionWaitsOnlyForTheSectionsItMustFollow",
       "audit ignore, orders copy, notes replace, customer copy",
       {{"orders", "customer"}},
       {},
       {"table orders is filled before table customer, which it refers to through a foreign key"},
       "table 'audit' ignore, table 'notes' replace, table 'customer' copy, table 'orders' copy"},
      {"NamesMatchWithoutRegardToCaseAndKeepTheScriptsSpelling",
       "Customer copy, ORDERS copy",
       {{"orders", "customer"}},
       {"orders"},
       {"table Customer is cleared before table ORDERS, which refers to it through a foreign key"},
       "table 'ORDERS' clear, table 'Customer' copy, table 'ORDERS' copy"},
      {"SectionsOfOneTableKeepTheirOrder",
       "orders copy, orders append, customer copy",
       {{"orders", "customer"}},
       {},
       {"table orders is filled before table customer, which it refers to through a foreign key"},
       "table 'customer' copy, table 'orders' copy, table 'orders' append"},
      {"AParentThatKeepsItsRowsNeedsNoOrder",
       "orders copy, customer append", {{"orders", "customer"}}, {"orders"}, {}, ""},
      {"SetNullAndCascadeDoNotRefuseTheClearing",
       "customer copy, orders copy",
       {{"orders", "customer", OnDelete::Change}, {"notes", "customer", OnDelete::Cascade}},
       {"orders", "notes"},
       {"clearing table customer also deletes the rows of table notes that refer to it (on "
        "delete cascade)"},
       ""},
      {"AChildOutsideTheScriptWithRowsCannotBeOrderedAway",
       "customer copy",
       {{"orders", "customer"}},
       {"orders"},
       {"table customer is cleared while table orders, which refers to it through a foreign key, "
        "keeps its rows"},
       "none"},
      {"AParentClearedAndNeverFilledLeavesItsChildWithoutRows",
       "customer clear, orders copy",
       {{"orders", "customer"}},
       {},
       {"table orders is filled while table customer, which it refers to through a foreign key, "
        "is cleared and stays empty"},
       "none"},
      {"TablesReferringToEachOtherHaveNoOrder",
       "a copy, b copy",
       {{"a", "b"}, {"b", "a"}},
       {"a", "b"},
       {"table a is filled before table b, which it refers to through a foreign key",
        "table a is cleared before table b, which refers to it through a foreign key"},
       "none"},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    const OrderAnalysis analysis = analyseOrder(
        sectionsOf(c.sections), c.references,
        [&](const std::string& table) { return c.withRows.count(table) > 0; });
    std::vector<std::string> problems;
    bool failed = false;
    for (const OrderProblem& problem : analysis.problems) {
      problems.push_back(problemText(problem));
      // A problem may be a mere notice: the cascade text is listed, yet must not turn the expected
      // order into "none".
      failed = failed || isFailure(problem);
    }
    EXPECT_EQ(problems, c.problems);
    // Three outcomes are told apart: an order was found, there are failures that no order cures,
    // or nothing needs reordering.
    const std::string order = analysis.workingOrder ? sectionList(*analysis.workingOrder)
                              : failed              ? "none"
                                                    : "";
    EXPECT_EQ(order, c.order);
  }
}

// Counting a table's rows may take a while: a script in a working order asks for none.
TEST(ForeignKeyOrderTest, RowsAreAskedOnlyOfChildrenClearedAfterTheirParent) {
  std::set<std::string> asked;
  auto holdsRows = [&](const std::string& table) {
    asked.insert(table);
    // Claiming rows for every table keeps the answer from hiding a question; only the names in
    // asked matter, and the analysis itself is dropped.
    return true;
  };
  analyseOrder(sectionsOf("order_line clear, orders clear, customer copy, orders append, "
                          "order_line append"),
               {{"orders", "customer"}, {"order_line", "orders"}}, holdsRows);
  // Both children are cleared before customer, so whether they held rows makes no difference.
  EXPECT_EQ(asked, std::set<std::string>{});
  // Here customer is cleared while orders may still hold rows, so orders is asked about, and
  // customer, which refers to nothing, is not. The set is not emptied between the calls; the check
  // above shows it is still empty.
  analyseOrder(sectionsOf("customer copy, orders copy"), {{"orders", "customer"}}, holdsRows);
  EXPECT_EQ(asked, std::set<std::string>{"orders"});
}

}  // namespace
}  // namespace rowhaul
