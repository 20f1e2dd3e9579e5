// The commit that tables share, against the fake driver manager for a commit that fails on
// demand: the tables whose rows waited then count none of them, each says "unable to commit
// table T" before the lines held behind it, and the loss fails every later commit of the pass;
// a commit that goes through counts every waiting table's rows.
#include "engine/SharedCommit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "db/Connection.h"
#include "engine/RunTotals.h"
#include "tests/common/StdoutCapture.h"
#include "tests/db/DbTestSupport.h"

namespace rowhaul {
namespace {

class SharedCommitFailureTest : public FakeDriverTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(target->driverConnect("DSN=new", 0, nullptr));
    ASSERT_TRUE(target->setAutocommit(false));
  }

  // Table A's 3 rows wait, then "processing table B", then B's 2 rows (1 committed before).
  void waitForTwoTables(SharedCommit& shared) {
    shared.wait(3, 0, std::make_unique<TableReport>("A", totals), "A");
    std::printf("processing table B\n");
    shared.wait(2, 1, std::make_unique<TableReport>("B", totals), "B");
    EXPECT_EQ(shared.rows(), 5);
  }

  OdbcEnvironment environment{ROWHAUL_FAKE_ODBC};
  ConnectionHandle target = environment.createConnection();
  RunTotals totals;
};

TEST_F(SharedCommitFailureTest, ACommitThatGoesThroughCountsTheRowsOfEveryWaitingTable) {
  SharedCommit shared(target, true, 100);
  StdoutCapture capture;
  waitForTwoTables(shared);
  EXPECT_EQ(totals.tables, 0);  // no summary yet
  EXPECT_TRUE(shared.commit());
  EXPECT_EQ(capture.finish(), "processing table B\n");
  EXPECT_EQ(totals.tables, 2);
  EXPECT_EQ(totals.rowsWritten, 6);
}

TEST_F(SharedCommitFailureTest, ACommitThatFailsLosesTheWaitingRowsAndSaysSo) {
  SharedCommit shared(target, true, 100);
  StdoutCapture capture;
  waitForTwoTables(shared);
  fake->queueReturn("SQLTransact", SQL_ERROR);
  EXPECT_FALSE(shared.commit());
  EXPECT_EQ(shared.rows(), 0);
  EXPECT_FALSE(shared.commit());  // nothing waits, but rows were lost
  EXPECT_EQ(capture.finish(),
            "unable to commit table A\nprocessing table B\nunable to commit table B\n");
  EXPECT_EQ(totals.tables, 2);
  EXPECT_EQ(totals.rowsWritten, 1);  // B's row committed before it waited
}

}  // namespace
}  // namespace rowhaul
