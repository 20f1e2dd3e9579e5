// A stop request (SIGINT or SIGTERM) in the middle of a table, raised at a chosen row by the
// value source of a column: copyTable sends and commits the rows it has read, says where it
// stopped, and fails. Each case runs copyTable in a child process of its own, since the request
// stays for the rest of a process (tests/common/ChildProcess.h); it reads and writes SQLite
// files through unixODBC and the stand-in driver.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "db/Connection.h"
#include "engine/CopyTable.h"
#include "engine/RunTotals.h"
#include "model/TableDirective.h"
#include "model/ValueSource.h"
#include "support/Messages.h"
#include "support/StopRequest.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/TestSupport.h"

namespace rowhaul {
namespace {

// A constant value that raises a signal while it is computed for the given row.
class SignalAtRow : public ValueSource {
 public:
  SignalAtRow(int row, int signal) : row_(row), signal_(signal) {}
  bool getValue(std::string& out) override {
    if (++rows_ == row_) raise(signal_);
    out = "x";
    return true;
  }
  std::string describe() const override { return "signal-at-row"; }

 private:
  int row_;
  int signal_;
  int rows_ = 0;
};

struct StopCase {
  int signal;
  const char* name;
  int64_t batchRows;
  int64_t commitRows;
  int rows = 9;     // of the source table
  int stopRow = 5;  // the row whose value raises the signal
  bool prefetch = true;
};

// Copies table T with its column V computed by SignalAtRow(c.stopRow, signal); the result says
// what copyTable returned (0 true, 1 false, 2 no connection), for the child's exit status.
int copyWithStop(const std::string& oldDb, const std::string& newDb, const StopCase& c) {
  createMessageSink();
  installStopHandlers();
  int status = 2;
  {
    OdbcEnvironment environment;
    ConnectionHandle source = environment.createConnection();
    ConnectionHandle target = environment.createConnection();
    if (source->openAccessDatabase(oldDb.c_str(), "Admin", nullptr) &&
        target->openAccessDatabase(newDb.c_str(), "Admin", nullptr)) {
      target->setAutocommit(false);
      TableDirective directive;
      directive.setHeader("T", Copy, std::string("Id"));
      directive.addAssignment("V", std::make_unique<SignalAtRow>(c.stopRow, c.signal));
      CopyOptions options;
      options.batchRows = c.batchRows;
      options.commitRows = c.commitRows;
      options.prefetch = c.prefetch;
      MultiRowInserts targetInserts;
      RunTotals totals;
      status = copyTable(directive, source, target, targetInserts, options, totals) ? 0 : 1;
    }
  }
  destroyMessageSink();
  return status;
}

// Whatever the batch and commit sizes, the rows read before the request are in the target,
// committed, and the line names the signal and the table's committed rows; so too when the
// request comes while the next blocks of source rows are fetched ahead (250 rows a block),
// or with them fetched in turn.
TEST(CopyStopTest, StopRequestMidTableCommitsTheRowsReadAndSaysWhere) {
  const StopCase cases[] = {
      {SIGTERM, "SIGTERM", 3, 10000},
      {SIGINT, "SIGINT", 1, 2},
      {SIGTERM, "SIGTERM", 100, 1},
      {SIGINT, "SIGINT", 100, 3},
      {SIGINT, "SIGINT", 100, 250, 3000, 600},
      {SIGTERM, "SIGTERM", 500, 10000, 3000, 257},
      {SIGINT, "SIGINT", 100, 250, 3000, 600, false},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " batch " + std::to_string(c.batchRows) + " commit " +
                 std::to_string(c.commitRows) + " rows " + std::to_string(c.rows) +
                 " stop at " + std::to_string(c.stopRow) + (c.prefetch ? "" : " in turn"));
    TempDir dir;
    const std::string oldDb = dir.file("old.db"), newDb = dir.file("new.db");
    runSql(oldDb, "create table T(Id integer);"
                  "with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
                      std::to_string(c.rows) + ") insert into T select i from n;");
    runSql(newDb, "create table T(Id integer, V text);");

    const std::string errors = dir.file("errors");
    ChildResult result = runInChild([&] {
      if (!std::freopen(errors.c_str(), "w", stderr)) std::exit(3);
      std::exit(copyWithStop(oldDb, newDb, c));
    });
    const std::string stopped = std::to_string(c.stopRow);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "processing table T\nStopped by " + std::string(c.name) +
                                 " after " + stopped + " rows of table T\n");
    EXPECT_TRUE(std::regex_match(
        readFile(errors),
        std::regex("table T: " + stopped + " rows read, " + stopped +
                   R"( rows written, \d+\.\d\d s, failed\n)")))
        << readFile(errors);
    EXPECT_EQ(queryRows(newDb, "select count(*), sum(Id = rowid and V = 'x') from T"),
              std::vector<std::string>{stopped + "|" + stopped});
  }
}

}  // namespace
}  // namespace rowhaul
