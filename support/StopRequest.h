// A request to stop the run early, made by SIGINT or SIGTERM. The handlers only note the
// signal; the run driver and the copy engine look at it at the boundaries where stopping
// leaves the new database consistent (between tables, between rows), commit what was written
// and end with the status a shell expects of a process stopped by that signal.
#pragma once

namespace rowhaul {

// Installs the handlers for SIGINT and SIGTERM. They restart interrupted system calls, so a
// driver in the middle of a network read finishes its call and the run stops after it. A second
// signal of the same kind ends the process at once.
void installStopHandlers();

// True once SIGINT or SIGTERM arrived.
bool stopRequested();

// The signal that asked to stop, 0 when none did.
int stopSignal();
// "SIGINT" or "SIGTERM", for the line that says where the run stopped.
const char* stopSignalName();

// A function run inside the signal handler just before a second signal ends the process at
// once, or null for none. It may only make async-signal-safe calls (unlink, rmdir).
void setImmediateStopCleanup(void (*cleanup)());

}  // namespace rowhaul
