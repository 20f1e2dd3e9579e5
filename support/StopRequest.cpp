#include "support/StopRequest.h"

#include <signal.h>

namespace rowhaul {

namespace {

volatile sig_atomic_t requestedBy = 0;

extern "C" void noteStop(int signal) {
  if (requestedBy == 0) requestedBy = signal;
}

}  // namespace

void installStopHandlers() {
  struct sigaction action {};
  action.sa_handler = noteStop;
  sigemptyset(&action.sa_mask);
  // One-shot: a second signal has its default effect, so a run stuck in a driver call that
  // never returns can still be ended from the keyboard.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool stopRequested() { return requestedBy != 0; }

int stopSignal() { return requestedBy; }

}  // namespace rowhaul
