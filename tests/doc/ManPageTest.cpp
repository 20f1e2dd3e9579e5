// The manual page as it is installed (compressed): man formats it without a warning, and it
// describes every option and every setting that "rowhaul --help" lists.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/common/TestSupport.h"

namespace {

const std::string kManPage = ROWHAUL_BUILD_DIR "/rowhaul.1.gz";

TEST(ManPageTest, FormatsWithoutWarnings) {
  RunResult result = runCommand("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l '" + kManPage + "'");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.errors, "");
  EXPECT_NE(result.output.find("SYNOPSIS"), std::string::npos) << result.output;
}

TEST(ManPageTest, NamesEveryOptionAndSettingOfTheHelp) {
  RunResult help = runRowhaul({"--help"});
  ASSERT_EQ(help.status, 0);
  // "  --name" at the start of an option line, "  ROWHAUL_NAME" at the start of a setting's.
  std::set<std::string> names;
  const std::regex entry(R"(  (--[a-z-]+|ROWHAUL_[A-Z_]+)( .*)?)");
  std::istringstream lines(help.output);
  std::smatch match;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, match, entry)) names.insert(match[1]);
  }
  ASSERT_GE(names.size(), 8u) << help.output;
  RunResult page = runCommand("LC_ALL=C.UTF-8 MANWIDTH=200 man -l '" + kManPage + "'");
  ASSERT_EQ(page.status, 0);
  for (const std::string& name : names) {
    EXPECT_NE(page.output.find("       " + name), std::string::npos) << name;
  }
}

}  // namespace
