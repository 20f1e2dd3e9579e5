// One conversion run: open both databases, read and parse the script, clear the target
// tables, copy table by table. Called by main between startServices and stopServices; the run
// is the one place that takes the process-wide objects (the OdbcEnvironment, the message sink,
// the Scanner and the DirectiveList) and hands them to the stages.
#pragma once

#include "db/Connection.h"
#include "driver/CommandLine.h"

namespace rowhaul {

// Converts the command line's old database into its new one with its script: 0 when every
// table section was cleared and copied, 1 at the first failure, 128 + the signal (130, 143)
// when SIGINT or SIGTERM stopped the run.
int runConversion(const CommandLine& line);

// An open Connection of the environment, or the process ends with status 1 after
// "unable to establish connection to %s\n" (the argument with its passwords masked).
ConnectionHandle connectDatabase(OdbcEnvironment& environment, const char* database);

}  // namespace rowhaul
