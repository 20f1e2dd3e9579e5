#include "driver/RunConversion.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "driver/DatabaseArgument.h"
#include "driver/SecretMaskingHandler.h"
#include "driver/StagingFile.h"
#include "driver/TargetLock.h"
#include "engine/CheckConversion.h"
#include "engine/ClearTable.h"
#include "engine/CopyTable.h"
#include "engine/SharedCommit.h"
#include "engine/StageTables.h"
#include "model/TableDirective.h"
#include "script/Scanner.h"
#include "script/ScriptParser.h"
#include "support/Counted.h"
#include "support/ProcessExit.h"
#include "support/Settings.h"
#include "support/StopRequest.h"
#include "support/Warnings.h"

namespace rowhaul {

ConnectionHandle connectDatabase(OdbcEnvironment& environment, const char* database) {
  // The password setting is checked on every call, so that a refused password file ends the
  // run before the first database is opened, whichever kind of argument comes first.
  std::optional<SecretText> password;
  if (!readAccessPassword(password)) exitWithFailure();
  DatabaseArgument argument(database);
  const std::optional<std::string> special = argument.specialFile();
  if (special) std::printf("%s is not a regular file\n", special->c_str());
  ConnectionHandle connection = environment.createConnection();
  bool opened = !special &&
                (argument.isConnectString()
                     ? connection->driverConnect(argument.connectString(), 0, nullptr)
                     : connection->openAccessDatabase(database, "Admin",
                                                      password ? password->c_str() : nullptr));
  if (!opened) {
    std::printf("unable to establish connection to %s\n", argument.shown().c_str());
    exitWithFailure();
  }
  return connection;
}

namespace {

using Clock = std::chrono::steady_clock;

// The status a shell expects of a process that a signal stopped.
int stoppedStatus() { return 128 + stopSignal(); }

// Between two tables nothing is left open: what the tables before did is committed first.
int stopBefore(const TableDirective& directive, SharedCommit& shared) {
  if (!shared.commit()) return 1;
  std::printf("Stopped by %s before table %s\n", stopSignalName(), directive.targetTable.c_str());
  return stoppedStatus();
}

// The clearing pass, then the copy pass, each looking for a stop request before every table.
int convertTables(DirectiveList& directives, const ConnectionHandle& source,
                  const ConnectionHandle& target, const CopyOptions& options,
                  RunTotals& totals) {
  // The clearing pass lists each new table's columns; the copy pass takes them from there.
  ListedTables listed;
  SharedCommit shared(target, options.shareCommits, options.commitRows);
  for (auto& directive : directives) {
    if (stopRequested()) return stopBefore(*directive, shared);
    if (!clearTable(*directive, target, &listed)) return 1;
  }
  MultiRowInserts targetInserts;
  for (auto& directive : directives) {
    if (stopRequested()) return stopBefore(*directive, shared);
    // A table that ends because a stop was requested has committed its rows and said where it
    // stopped: the run is stopped, not failed.
    if (!copyTable(*directive, source, target, targetInserts, options, totals, &listed,
                   &shared)) {
      return stopRequested() ? stoppedStatus() : 1;
    }
    directive.reset();
  }
  return shared.commit() ? 0 : 1;
}

std::string outcome(int status) {
  if (status == 0) return "succeeded";
  if (stopRequested() && status == stoppedStatus()) {
    return std::string("stopped by ") + stopSignalName();
  }
  return "failed";
}

// The line on standard error that ends a run which got as far as its tables, after the
// tables' own lines.
void printTotals(const RunTotals& totals, Clock::time_point started, int status) {
  std::fprintf(stderr, "rowhaul: %s, %s read, %s written, %s, %.2f s, %s%s\n",
               counted(totals.tables, "table").c_str(), counted(totals.rowsRead, "row").c_str(),
               counted(totals.rowsWritten, "row").c_str(),
               counted(warningCount(), "warning").c_str(),
               std::chrono::duration<double>(Clock::now() - started).count(),
               totals.oneWriter ? "one connection (the new database takes one writer at a time), "
                                : "",
               outcome(status).c_str());
}

// The staging file of --stage, which neither database argument may open: a database file that
// did not exist yet would be the one just made.
bool makeStagingFile(const CommandLine& line, const DatabaseArgument& oldArgument,
                     const DatabaseArgument& newArgument, StagingFile& staging) {
  if (!staging.create(line.stageFile)) return false;
  const DatabaseArgument stagingArgument(staging.path().c_str());
  for (const DatabaseArgument* database : {&oldArgument, &newArgument}) {
    if (openSameFile(stagingArgument, *database)) {
      std::printf("the staging file %s is the database %s\n", staging.path().c_str(),
                  database->shown().c_str());
      return false;
    }
  }
  return true;
}

// The process-wide objects of the run, fetched once when it starts and handed to its stages.
struct RunServices {
  OdbcEnvironment& environment;
  Scanner& scanner;
  DirectiveList& directives;
};

enum class Staging {
  Staged,   // the staging file now serves as the old database
  Stopped,  // a stop request ended the staging pass (it said where)
  Failed,
};

// The staging pass of --stage: the old database's tables copied into the staging file, which
// then serves as the old database (source). Nothing reaches the new database before it is
// done.
Staging stageOldDatabase(OdbcEnvironment& environment, StagingFile& file,
                         ConnectionHandle& source, const CopyOptions& options) {
  const Clock::time_point started = Clock::now();
  ConnectionHandle staging = environment.createConnection();
  // Served by the stand-in, which takes no login.
  const SecretText connectString =
      fileConnectString(stagingDriver().c_str(), file.path().c_str());
  if (!staging->driverConnect(connectString.c_str(), 0, nullptr)) {
    std::printf("unable to open the staging file %s\n", file.path().c_str());
    return Staging::Failed;
  }
  staging->setAutocommit(false);
  RunTotals totals;
  // The staging file is SQLite's: one writer at a time.
  CopyOptions stagingOptions = options;
  stagingOptions.jobs = 1;
  if (!stageTables(source, staging, stagingOptions, totals)) {
    return stopRequested() ? Staging::Stopped : Staging::Failed;
  }
  std::fprintf(stderr, "rowhaul: staged %s, %s, %.2f s\n", counted(totals.tables, "table").c_str(),
               counted(totals.rowsWritten, "row").c_str(),
               std::chrono::duration<double>(Clock::now() - started).count());
  // From here on the file is only read.
  staging->setAutocommit(true);
  file.completed();
  source = staging;
  return Staging::Staged;
}

enum class CheckVerdict {
  GoOn,     // the run goes on to its tables
  Passed,   // --check: the check was all the run had to do, and found nothing that fails it
  Failed,   // the check found what fails the run (with --strict its warnings too)
  Stopped,  // a stop request ended the check (it said where)
};

// The check before the run (--check, or --strict, which then refuses to write after problems).
CheckVerdict checkFirst(const CommandLine& line, const DirectiveList& directives,
                        const ConnectionHandle& source, const ConnectionHandle& target) {
  const CheckOutcome outcome = checkConversion(directives, source, target, line.strict);
  if (outcome.stopped) return CheckVerdict::Stopped;
  const bool failed = outcome.failures > 0 || (line.strict && outcome.warnings > 0);
  if (line.check) return failed ? CheckVerdict::Failed : CheckVerdict::Passed;
  if (!failed) return CheckVerdict::GoOn;
  std::printf("--strict: the check found problems, so nothing was cleared or copied\n");
  return CheckVerdict::Failed;
}

// The copy options as the new database takes them. Connections writing at once must each
// commit what they wrote, and a database that takes one writer at a time would only have them
// wait in turn (said once, in the totals line, to whoever asked for jobs); such a database gets
// short statements unless the rows per statement are set, longer commit intervals, and
// commits its tables share (engine/SharedCommit.h).
CopyOptions targetOptions(const CommandLine& line, Connection& target, CopyOptions options,
                          RunTotals& totals) {
  const bool oneWriter = target.oneWriterAtATime();
  if (options.jobs > 1 && (target.autocommit() || oneWriter)) {
    totals.oneWriter = line.jobs.has_value() && oneWriter;
    options.jobs = 1;
  }
  if (oneWriter && !line.batchRows) {
    options.batchRows = CopyOptions::kOneWriterBatchRows;
  }
  if (oneWriter) options.intervalBytes = CopyOptions::kOneWriterIntervalBytes;
  options.shareCommits = oneWriter && !target.autocommit();
  return options;
}

// The staging pass, the check and the two passes over the tables, as the command line asks
// for them; the status of the run.
int runStages(const CommandLine& line, const RunServices& services, ConnectionHandle& source,
              const ConnectionHandle& target, StagingFile* staging, const CopyOptions& options,
              RunTotals& totals) {
  if (staging) {
    switch (stageOldDatabase(services.environment, *staging, source, options)) {
      case Staging::Staged:
        break;
      case Staging::Stopped:
        return stoppedStatus();
      case Staging::Failed:
        return 1;
    }
  }
  // With --stage the check reads the staged copy, as the run does.
  if (line.check || line.strict) {
    switch (checkFirst(line, services.directives, source, target)) {
      case CheckVerdict::GoOn:
        break;
      case CheckVerdict::Passed:
        return 0;
      case CheckVerdict::Failed:
        return 1;
      case CheckVerdict::Stopped:
        return stoppedStatus();
    }
  }
  // Rows are committed in batches; a driver without transactions stays in autocommit. Only
  // now: a check runs in autocommit, so it never opens a transaction on the target.
  target->setAutocommit(false);
  return convertTables(services.directives, source, target,
                       targetOptions(line, *target, options, totals), totals);
}

// The stages after both databases are open; the caller releases target, then source.
int convert(const CommandLine& line, const RunServices& services, ConnectionHandle& source,
            const ConnectionHandle& target, StagingFile* staging, Clock::time_point started) {
  if (!services.scanner.openFile(line.arguments[2])) return 1;
  if (parseScript(services.scanner, services.directives) != 0) return 1;
  RunTotals totals;
  const int status = runStages(line, services, source, target, staging, copyOptions(line), totals);
  if (!line.check) printTotals(totals, started, status);
  if (status == 0) services.scanner.release();
  return status;
}

}  // namespace

int runConversion(const CommandLine& line) {
  const Clock::time_point started = Clock::now();
  const char* oldDatabase = line.arguments[0];
  const char* newDatabase = line.arguments[1];
  // The clearing pass would empty the tables the copy pass is about to read.
  const DatabaseArgument oldArgument(oldDatabase), newArgument(newDatabase);
  if (openSameFile(oldArgument, newArgument)) {
    std::printf("the old and the new database are the same file: %s and %s\n",
                oldArgument.shown().c_str(), newArgument.shown().c_str());
    return 1;
  }
  // Made before any database is opened, and gone after both Connections.
  StagingFile staging;
  if (line.stage && !makeStagingFile(line, oldArgument, newArgument, staging)) return 1;
  // Drivers may quote the connect string in their diagnostics; its passwords never show.
  // Declared before the Connections, so it still masks what their teardown posts.
  SecretMaskingHandler masking;
  ScopedMessageHandler maskingInstalled(messageSink(), masking);
  const RunServices services{*odbcEnvironment(), scanner(), directiveList()};
  ConnectionHandle source = connectDatabase(services.environment, oldDatabase);
  ConnectionHandle target = connectDatabase(services.environment, newDatabase);
  // A check writes nothing; a run writes the new database alone, from before its staging.
  TargetLock lock;
  if (!line.check && !lock.acquire(newArgument, *target)) return 1;
  int status = convert(line, services, source, target, line.stage ? &staging : nullptr, started);
  target = ConnectionHandle();
  return status;
}

}  // namespace rowhaul
