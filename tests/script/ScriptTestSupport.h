// Runs script text through the real scanner and parser in-process, for the script and model
// tests, on a Scanner and a DirectiveList of their own. The script is named "script.txt" in
// messages.
#pragma once

#include <string>
#include <vector>

#include "model/TableDirective.h"

namespace rowhaul {

struct ParseOutcome {
  int result = -1;
  std::string output;      // what the parse printed on standard output
  DirectiveList directives;  // what the parse appended
};

ParseOutcome parseText(const std::string& script);

// Evaluates value with standard output captured; output receives what it printed.
bool evaluateCaptured(ValueSource& value, std::string& text, std::string& output);

}  // namespace rowhaul
