// The script parser: turns the scanner's tokens into the directiveList() (model/).
#pragma once

namespace rowhaul {

// 0 when the whole script parsed; 1 after "Syntax error" or "Parser stack overflow".
int parseScript();

}  // namespace rowhaul
