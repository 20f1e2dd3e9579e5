#include "tests/script/ScriptTestSupport.h"

#include <gtest/gtest.h>

#include "model/ValueSource.h"
#include "script/Scanner.h"
#include "script/ScriptParser.h"

namespace rowhaul {

ParseOutcome parseText(const std::string& script) {
  ParseOutcome outcome;
  Scanner scanner;
  scanner.openText(script.data(), script.size(), "script.txt");
  testing::internal::CaptureStdout();
  outcome.result = parseScript(scanner, outcome.directives);
  outcome.output = testing::internal::GetCapturedStdout();
  return outcome;
}

bool evaluateCaptured(ValueSource& value, std::string& text, std::string& output) {
  testing::internal::CaptureStdout();
  bool produced = value.getValue(text);
  output = testing::internal::GetCapturedStdout();
  return produced;
}

}  // namespace rowhaul
