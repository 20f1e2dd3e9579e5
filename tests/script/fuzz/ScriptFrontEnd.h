// One pass of arbitrary bytes through the script front end: the scanner, the parser and the
// model it builds. Shared by the libFuzzer target and the test that replays kept inputs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rowhaul {

// Parses the bytes as a script, evaluates every computed column of the parsed sections twice
// with a made-up preselect row and evaluate values, then releases everything. Returns the
// parser's result. Prints what the parser and the model print.
int runScriptFrontEnd(const uint8_t* data, size_t size);

}  // namespace rowhaul
