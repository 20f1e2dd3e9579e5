#include "support/ProcessExit.h"

#include <cstdlib>

namespace rowhaul {

void exitWithFailure() { std::exit(1); }

}  // namespace rowhaul
