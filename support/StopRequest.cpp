#include "support/StopRequest.h"

#include <signal.h>

namespace rowhaul {

namespace {

volatile sig_atomic_t requestedBy = 0;
// Each signal asks to stop once; a second one of the same kind ends the process at once.
volatile sig_atomic_t interruptSeen = 0;
volatile sig_atomic_t terminateSeen = 0;
void (*volatile immediateCleanup)() = nullptr;

extern "C" void noteStop(int signal) {
  volatile sig_atomic_t& seen = signal == SIGINT ? interruptSeen : terminateSeen;
  if (seen) {
    if (immediateCleanup) immediateCleanup();
    // The signal is blocked while its handler runs: it arrives, with its default effect, as
    // soon as the handler returns.
    ::signal(signal, SIG_DFL);
    raise(signal);
    return;
  }
  seen = 1;
  if (requestedBy == 0) requestedBy = signal;
}

}  // namespace

void installStopHandlers() {
  struct sigaction action {};
  action.sa_handler = noteStop;
  sigemptyset(&action.sa_mask);
  // A second signal of a kind ends the process, so that a run stuck in a driver call that
  // never returns can still be ended from the keyboard.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool stopRequested() { return requestedBy != 0; }

int stopSignal() { return requestedBy; }

const char* stopSignalName() { return requestedBy == SIGINT ? "SIGINT" : "SIGTERM"; }

void setImmediateStopCleanup(void (*cleanup)()) { immediateCleanup = cleanup; }

}  // namespace rowhaul
