// The one way the process ends early: after a fatal message (support/Messages), when memory
// runs out (support/Memory) and when the run cannot open a database (driver/).
#pragma once

namespace rowhaul {

// Normal process exit with status 1: exit handlers run and standard output is flushed.
[[noreturn]] void exitWithFailure();

}  // namespace rowhaul
