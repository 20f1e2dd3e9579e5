// Warnings: lines on standard output beginning with "Warning: " that let the run go on. Every
// part of the tool prints its warnings through printWarning, so the run can say at its end how
// many there were.
#pragma once

#include <cstdint>

namespace rowhaul {

// Prints "Warning: ", the formatted text and a line end on standard output, and counts it.
void printWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The warnings printed so far in this process.
int64_t warningCount();

}  // namespace rowhaul
