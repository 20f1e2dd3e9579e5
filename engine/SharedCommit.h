// The commit that consecutive tables of the copy pass share in a new database that takes one
// writer at a time (a SQLite file), where every commit waits for several syncs of the file
// (four through the stand-in, about 2 ms each here): 200 tables of 1000 rows would spend most
// of their time on them. A table whose rows no commit can refuse ends without committing
// while the rows since the last commit are fewer than a commit interval (and the first of the
// tables waiting ended less than a second ago); the next commit, which a later table makes
// (its interval due, its end, a failure, a stop) or the copy pass at its end, takes them
// along. Until then the table's summary waits, since it counts committed rows, and so does
// every line printed after it (HeldConsole): the lines come as if each table had committed at
// its end. The copy pass owns it and hands it to the TargetCommit of each table, through which
// every commit of the target goes.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/Connection.h"
#include "engine/TableReport.h"
#include "support/HeldConsole.h"

namespace rowhaul {

class SharedCommit {
 public:
  // enabled: the target takes one writer at a time and commits only when told to; without it
  // every table commits at its end.
  SharedCommit(const ConnectionHandle& target, bool enabled, int64_t commitRows);
  SharedCommit(const SharedCommit&) = delete;
  SharedCommit& operator=(const SharedCommit&) = delete;
  // What still waits is not committed (the connection rolls it back as it closes): the
  // summaries say so.
  ~SharedCommit() { committed(false); }

  bool enabled() const { return enabled_; }
  // Rows of earlier tables that wait for the next commit.
  int64_t rows() const { return rows_; }
  // Whether a table may end leaving its rows to wait, uncommitted of them since the last
  // commit: fewer than a commit interval, and the first table waiting began to wait less than
  // kLongestWait ago, so that no line comes much later than it would have.
  bool mayWait(int64_t uncommitted) const;

  // The rows of a table that copied wait for the next commit, and its summary (report, whose
  // rows committed so far committedBefore counts) with them.
  void wait(int64_t rows, int64_t committedBefore, std::unique_ptr<TableReport> report,
            const std::string& table);
  // After a commit of the target: the waiting summaries print, counting their rows when ok,
  // each followed by the lines that were held behind it. When not ok, each table's rows are
  // lost: "unable to commit table T" comes before its summary, which then ends as failed.
  void committed(bool ok);
  // Commits what waits, between tables and at the end of the pass. False when this commit or
  // an earlier one lost rows that waited.
  bool commit();

 private:
  struct Waiting {
    std::unique_ptr<TableReport> report;
    int64_t rows;
    int64_t committedBefore;
    std::string table;
    std::unique_ptr<HeldConsole> after;  // the lines printed after the summary
  };

  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kLongestWait = std::chrono::seconds(1);

  Connection& target_;
  const bool enabled_;
  const int64_t commitRows_;
  int64_t rows_ = 0;
  bool lost_ = false;
  Clock::time_point waitingSince_;
  std::vector<Waiting> waiting_;
};

}  // namespace rowhaul
