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
};

// Copies table T with its column V computed by SignalAtRow(5, signal); the result says what
// copyTable returned (0 true, 1 false, 2 no connection), for the child's exit status.
int copyWithStopAtRow5(const std::string& oldDb, const std::string& newDb, const StopCase& c) {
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
      directive.addAssignment("V", std::make_unique<SignalAtRow>(5, c.signal));
      CopyOptions options;
      options.batchRows = c.batchRows;
      options.commitRows = c.commitRows;
      RunTotals totals;
      status = copyTable(directive, source, target, options, totals) ? 0 : 1;
    }
  }
  destroyMessageSink();
  return status;
}

// Whatever the batch and commit sizes, the rows read before the request are in the target,
// committed, and the line names the signal and the table's committed rows.
TEST(CopyStopTest, StopRequestMidTableCommitsTheRowsReadAndSaysWhere) {
  const StopCase cases[] = {
      {SIGTERM, "SIGTERM", 3, 10000},
      {SIGINT, "SIGINT", 1, 2},
      {SIGTERM, "SIGTERM", 100, 1},
      {SIGINT, "SIGINT", 100, 3},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " batch " + std::to_string(c.batchRows) + " commit " +
                 std::to_string(c.commitRows));
    TempDir dir;
    const std::string oldDb = dir.file("old.db"), newDb = dir.file("new.db");
    std::string rows = "create table T(Id integer); insert into T values (1)";
    for (int id = 2; id <= 9; ++id) rows += ",(" + std::to_string(id) + ")";
    runSql(oldDb, rows + ";");
    runSql(newDb, "create table T(Id integer, V text);");

    const std::string errors = dir.file("errors");
    ChildResult result = runInChild([&] {
      if (!std::freopen(errors.c_str(), "w", stderr)) std::exit(3);
      std::exit(copyWithStopAtRow5(oldDb, newDb, c));
    });
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "processing table T\nStopped by " + std::string(c.name) +
                                 " after 5 rows of table T\n");
    EXPECT_TRUE(std::regex_match(
        readFile(errors),
        std::regex(R"(table T: 5 rows read, 5 rows written, \d+\.\d\d s, failed\n)")))
        << readFile(errors);
    EXPECT_EQ(queryRows(newDb, "select Id, V from T order by rowid"),
              (std::vector<std::string>{"1|x", "2|x", "3|x", "4|x", "5|x"}));
  }
}

}  // namespace
}  // namespace rowhaul
