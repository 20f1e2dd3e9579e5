// The summary of one table's copy on standard error: one line when copyTable (or the staging
// pass) is done with the table, "table T: 830 rows read, 830 rows written, 0.42 s" (", failed"
// when it failed; "staging table T: ..." for the staging pass), where the rows written are
// those committed, what the target holds; and, while a long table is copied with standard
// error on a terminal, a progress line that updates in place: "table T: 426,000 of 3,000,000
// rows (14%), 190,000 rows/s, about 14 s left" (without the count when none is known, "table
// T: 426,000 rows, 190,000 rows/s"). Standard output, which scripts read, never sees either,
// and a log file never gets the progress.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/RunTotals.h"

namespace rowhaul {

class TableReport {
 public:
  // The table's counts are added to totals when the summary line is printed. kind names
  // what is done to the table, at the start of each line.
  TableReport(std::string table, RunTotals& totals, const char* kind = "table");
  TableReport(const TableReport&) = delete;
  TableReport& operator=(const TableReport&) = delete;
  // Prints the summary line; a table whose outcome was never given counts as failed.
  ~TableReport();

  // Whether the progress line is shown: only then is a count worth asking for.
  bool showsProgress() const { return onTerminal_; }
  // The rows the table is expected to get, for the progress line; negative while unknown.
  void expectRows(int64_t rows) { expectedRows_ = rows; }
  void rowRead() { ++rowsRead_; }
  void rowsInserted(int64_t rows) {
    const int64_t before = rowsInserted_;
    rowsInserted_ += rows;
    if (onTerminal_ && (before & ~kProgressMask) != (rowsInserted_ & ~kProgressMask)) {
      showProgress();
    }
  }
  // The rows of the table that the target holds.
  void rowsCommitted(int64_t rows) { rowsWritten_ = rows; }
  // Records the outcome of the table and hands it back. The time the summary gives is that of
  // the first call: a table whose rows wait for a later commit (engine/SharedCommit) prints it
  // only then.
  bool finish(bool ok) {
    succeeded_ = ok;
    if (!ended_) ended_ = std::chrono::steady_clock::now();
    return ok;
  }

 private:
  static constexpr int64_t kProgressMask = 0x3fff;  // look at the clock every 16384 rows

  void showProgress();

  std::string table_;
  RunTotals& totals_;
  const char* kind_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastProgress_;
  std::optional<std::chrono::steady_clock::time_point> ended_;
  int64_t rowsRead_ = 0;
  int64_t rowsInserted_ = 0;
  int64_t rowsWritten_ = 0;
  int64_t expectedRows_ = -1;
  bool onTerminal_;
  bool progressShown_ = false;
  bool succeeded_ = false;
};

}  // namespace rowhaul
