// Batched inserts against the fake driver manager, for what no real driver does on demand: a
// driver that refuses several rows in one statement (at prepare, or only when it runs), one
// that limits the values of a statement, and the exact calls and diagnostics of a batch that
// fails on one of its rows.
#include "engine/InsertBatch.h"

#include <gtest/gtest.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "db/Connection.h"
#include "tests/common/StdoutCapture.h"
#include "tests/db/DbTestSupport.h"

namespace rowhaul {
namespace {

using Calls = std::vector<std::string>;

const char kSingle[] = "SQLPrepare(insert into t values (?,?,?))";
const char kTriple[] = "SQLPrepare(insert into t values (?,?,?),(?,?,?),(?,?,?))";

// "(?,?,?),(?,?,?),...": rows rows of t's placeholders.
std::string rowsOf(int rows) {
  std::string text;
  for (int i = 0; i < rows; ++i) text += i ? ",(?,?,?)" : "(?,?,?)";
  return text;
}

class InsertBatchTest : public FakeDriverTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(target->driverConnect("DSN=new", 0, nullptr));
    fake->reset();
  }

  // A batch of up to rows rows for t(id integer, name varchar, data varbinary).
  InsertBatch batch(int64_t rows = 3) {
    return InsertBatch("t", {{SQL_INTEGER, 10, 0}, {SQL_VARCHAR, 0, 0}, {SQL_LONGVARBINARY, 0, 0}},
                       target, known, rows, 999);
  }

  // Collects the rows first..last, sending whenever the batch is full, as copyTable does, and
  // the rest at the end; inserted counts the rows that went in.
  bool sendRows(InsertBatch& batch, int first, int last, int64_t& inserted) {
    inserted = 0;
    for (int id = first; id <= last; ++id) {
      InsertValue* row = batch.nextRow();
      row[0].data = std::to_string(id);
      row[1].data = "n" + std::to_string(id);
      row[2].data = "b" + std::to_string(id);
      row[2].bytes = true;
      batch.add();
      if (batch.full() && !send(batch, inserted)) return false;
    }
    return send(batch, inserted);
  }

  bool send(InsertBatch& batch, int64_t& inserted) {
    int64_t sent = 0;
    bool ok = batch.send(sent);
    inserted += sent;
    return ok;
  }

  // The values of the executed statements' parameters, in binding order.
  std::vector<std::string> boundValues() const {
    std::vector<std::string> values;
    for (const std::string& call : fake.calls("SQLBindParameter")) {
      values.push_back(call.substr(call.rfind(',') + 1, call.size() - call.rfind(',') - 2));
    }
    return values;
  }

  OdbcEnvironment environment{ROWHAUL_FAKE_ODBC};
  ConnectionHandle target = environment.createConnection();
  MultiRowInserts known;
};

// The driver refuses the statement of several rows when it is prepared, or only when it runs:
// either way every row goes in on its own, nothing is printed, and the refusal is kept, so the
// next table sends one row per statement from the start.
TEST_F(InsertBatchTest, DriverRefusingSeveralRowsGetsEveryRowAloneSilently) {
  for (const char* refusing : {"SQLPrepare", "SQLExecute"}) {
    SCOPED_TRACE(refusing);
    known = MultiRowInserts();
    fake->reset();
    fake->queueReturn(refusing, SQL_ERROR);
    fake->addDiagnostic("42000", "syntax error near ','");
    StdoutCapture output;
    InsertBatch first = batch();
    int64_t inserted = 0;
    EXPECT_TRUE(sendRows(first, 1, 3, inserted));
    EXPECT_EQ(inserted, 3);
    EXPECT_EQ(fake.calls("SQLPrepare"), (Calls{kTriple, kSingle}));
    EXPECT_EQ(fake.calls("SQLExecute").size(), std::string(refusing) == "SQLExecute" ? 4u : 3u);
    EXPECT_TRUE(known.refused);
    EXPECT_EQ(fake.calls("SQLError"), Calls{});

    fake->reset();
    InsertBatch next = batch();
    EXPECT_TRUE(sendRows(next, 4, 5, inserted));
    EXPECT_EQ(inserted, 2);
    EXPECT_EQ(fake.calls("SQLPrepare"), Calls{kSingle});
    EXPECT_EQ(fake.calls("SQLExecute").size(), 2u);
    EXPECT_EQ(output.finish(), "");
    EXPECT_EQ(messages.lines, std::vector<std::string>{});
  }
}

// The rows of one statement are bound once, as text and, for the binary column, as bytes; the
// next batch of the same size reuses the statement and its bindings.
TEST_F(InsertBatchTest, BatchIsOneStatementBoundOnce) {
  InsertBatch rows = batch();
  int64_t inserted = 0;
  EXPECT_TRUE(sendRows(rows, 1, 3, inserted));
  EXPECT_EQ(inserted, 3);
  EXPECT_EQ(known.largestTaken, 9);
  EXPECT_EQ(fake.calls("SQLPrepare"), Calls{kTriple});
  EXPECT_EQ(boundValues(), (std::vector<std::string>{"1", "n1", "b1", "2", "n2", "b2", "3", "n3",
                                                     "b3"}));
  const std::vector<std::string> binds = fake.calls("SQLBindParameter");
  ASSERT_EQ(binds.size(), 9u);
  // number, input, C type, SQL type: SQL_C_CHAR for text, SQL_C_BINARY for the bytes.
  EXPECT_EQ(binds[1].substr(0, 28), "SQLBindParameter(2,1,1,12,2,");
  EXPECT_EQ(binds[2].substr(0, 28), "SQLBindParameter(3,1,-2,-4,2");
  fake->reset();
  EXPECT_TRUE(sendRows(rows, 4, 6, inserted));
  EXPECT_EQ(fake.calls(), Calls{"SQLExecute()"});
}

// A statement is prepared for the rows that are sent: a table shorter than a full batch
// prepares one statement of its own rows, never a full one it does not fill, and a longer one
// the full statement, reused, and one for the rows after the last full batch.
TEST_F(InsertBatchTest, StatementsAreThoseOfTheRowsSent) {
  const std::string prepare = "SQLPrepare(insert into t values ";
  struct Case {
    int rows;
    Calls prepared;
    size_t executes;
  };
  const std::vector<Case> cases = {
      {1, {kSingle}, 1},
      {4, {prepare + rowsOf(4) + ")"}, 1},
      {5, {prepare + rowsOf(5) + ")"}, 1},
      {12, {prepare + rowsOf(5) + ")", prepare + rowsOf(2) + ")"}, 3},
      {15, {prepare + rowsOf(5) + ")"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    fake->reset();
    InsertBatch rows = batch(5);
    int64_t inserted = 0;
    EXPECT_TRUE(sendRows(rows, 1, c.rows, inserted));
    EXPECT_EQ(inserted, c.rows);
    EXPECT_EQ(fake.calls("SQLPrepare"), c.prepared);
    EXPECT_EQ(fake.calls("SQLExecute").size(), c.executes);
  }
}

// A batch that fails is sent again row by row: the rows in front of the failing one go in,
// and only the failing row's own diagnostics and lines are printed; the batch's are never read.
TEST_F(InsertBatchTest, FailingBatchReportsItsFailingRowAlone) {
  InsertBatch rows = batch();
  int64_t inserted = 0;
  ASSERT_TRUE(sendRows(rows, 1, 3, inserted));
  fake->reset();
  fake->queueReturn("SQLExecute", SQL_ERROR);    // the batch of rows 4 to 6
  fake->queueReturn("SQLExecute", SQL_SUCCESS);  // row 4 alone
  fake->queueReturn("SQLExecute", SQL_ERROR);    // row 5 alone
  fake->addDiagnostic("23000", "CHECK constraint failed");
  StdoutCapture output;
  EXPECT_FALSE(sendRows(rows, 4, 6, inserted));
  EXPECT_EQ(inserted, 1);
  EXPECT_EQ(output.finish(),
            "unable to insert into table t\nquery insert into t values ('5','n5','6235')\n");
  EXPECT_EQ(messages.lines, std::vector<std::string>{
                                "Error from sqlio: 'SQL error 23000: CHECK constraint failed'"});
  EXPECT_EQ(fake.calls("SQLExecute").size(), 3u);
  EXPECT_FALSE(known.refused);
  EXPECT_EQ(known.maxValues, 0);
}

// A driver that takes fewer values in one statement than the batch holds (SQL Server takes
// 2100, SQLite before 3.32 999) refuses the first batch, whose rows then go in alone; the
// following statements carry half as many values, and the limit is kept for the next table.
TEST_F(InsertBatchTest, DriverLimitingValuesGetsSmallerStatements) {
  fake->queueReturn("SQLPrepare", SQL_ERROR);  // 8 rows of 3 values
  StdoutCapture output;
  InsertBatch rows = batch(8);
  int64_t inserted = 0;
  EXPECT_TRUE(sendRows(rows, 1, 16, inserted));
  EXPECT_EQ(inserted, 16);
  EXPECT_EQ(output.finish(), "");
  EXPECT_EQ(messages.lines, std::vector<std::string>{});
  EXPECT_EQ(fake.calls("SQLPrepare"),
            (Calls{"SQLPrepare(insert into t values " + rowsOf(8) + ")", kSingle,
                   "SQLPrepare(insert into t values " + rowsOf(4) + ")"}));
  // The 8 rows one by one, then two statements of 4 rows.
  EXPECT_EQ(fake.calls("SQLExecute").size(), 10u);
  EXPECT_FALSE(known.refused);
  EXPECT_EQ(known.maxValues, 12);

  fake->reset();
  InsertBatch next = batch(8);
  EXPECT_TRUE(sendRows(next, 17, 20, inserted));
  EXPECT_EQ(fake.calls("SQLPrepare"), Calls{"SQLPrepare(insert into t values " + rowsOf(4) + ")"});
}

// The rows' storage is used again for the next rows, those of the batch after sending and
// those a writers' block brings back: a long value leaves no room of its size in it. Kept, long
// values now and then would in time hold their size in every row in flight (a 300000-row table
// with one row in 50 holding 64 KB took 300 MiB into PostgreSQL with four writers).
TEST_F(InsertBatchTest, LongValuesLeaveNoRoomOfTheirSizeInTheRows) {
  const std::string text(100000, 'x');
  InsertBatch rows = batch(1);
  InsertValue* row = rows.nextRow();
  row[0].data = "1";
  row[1].data = text;
  row[2].data = text;
  row[2].bytes = true;
  EXPECT_EQ(rows.add(), 1 + 2 * text.size());
  int64_t inserted = 0;
  ASSERT_TRUE(send(rows, inserted));
  ASSERT_EQ(inserted, 1);
  row = rows.nextRow();
  for (int k = 0; k < 3; ++k) EXPECT_LT(row[k].data.capacity(), text.size()) << k;

  RowBlock returned;
  returned.values.assign(3, InsertValue{text, false, false});
  rows.exchange(returned);
  row = rows.nextRow();
  for (int k = 0; k < 3; ++k) EXPECT_LT(row[k].data.capacity(), text.size()) << k;
}

}  // namespace
}  // namespace rowhaul
