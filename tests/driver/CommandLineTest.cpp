#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/TestSupport.h"

namespace {

TEST(CommandLineTest, WrongArgumentCountPrintsVersionThenUsage) {
  const std::vector<std::vector<std::string>> argumentLists = {
      {}, {"a"}, {"a", "b"}, {"a", "b", "c", "d"}};
  for (const auto& arguments : argumentLists) {
    SCOPED_TRACE(arguments.size());
    RunResult result = runRowhaul(arguments);
    EXPECT_EQ(result.output,
              "rowhaul version 1.02\nUsage: rowhaul <oldDB> <newDB> <convertscript>\n");
    EXPECT_EQ(result.status, 1);
  }
}

}  // namespace
