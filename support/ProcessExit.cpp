#include "support/ProcessExit.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/HeldConsole.h"

namespace rowhaul {

void exitWithFailure() {
  HeldConsole::showAllHeld();
  std::exit(checkedOutput(1));
}

int checkedOutput(int status) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  if (flushed && !std::ferror(stdout)) return status;
  // A line written earlier has already been dropped, with the reason; only a failing flush
  // still tells it.
  if (!flushed && errno != 0) {
    std::fprintf(stderr, "rowhaul: unable to write standard output: %s\n", std::strerror(errno));
  } else {
    std::fprintf(stderr, "rowhaul: unable to write standard output\n");
  }
  return status == 0 ? 1 : status;
}

}  // namespace rowhaul
