// The script parser: reads the tokens of the Scanner it is given and appends one
// TableDirective per section to the DirectiveList it is given (model/). The run gives it the
// process-wide scanner() and directiveList(); tests and the fuzz target give their own.
#pragma once

#include "model/TableDirective.h"
#include "script/Scanner.h"

namespace rowhaul {

// 0 when the whole script parsed; 1 after "Syntax error" or "Parser stack overflow", each
// reported through the Scanner. The directives of the sections read before a failure stay in
// the list.
int parseScript(Scanner& scanner, DirectiveList& directives);

}  // namespace rowhaul
