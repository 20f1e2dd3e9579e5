#include "support/ProcessExit.h"

#include <cstdlib>

void exitWithFailure() { std::exit(1); }
