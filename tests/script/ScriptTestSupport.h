// Runs script text through the real scanner and parser in-process, for the script and model
// tests. The script is named "script.txt" in messages; the process-wide scanner and
// directiveList() are left empty afterwards.
#pragma once

#include <string>
#include <vector>

#include "model/TableDirective.h"

namespace rowhaul {

struct ParseOutcome {
  int result = -1;
  std::string output;      // what the parse printed on standard output
  DirectiveList directives;  // taken out of directiveList()
};

ParseOutcome parseText(const std::string& script);

// Evaluates value with standard output captured; output receives what it printed.
bool evaluateCaptured(ValueSource& value, std::string& text, std::string& output);

}  // namespace rowhaul
