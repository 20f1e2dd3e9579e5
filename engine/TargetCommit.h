// Commits the work done on the target connection while one table is cleared or copied, and
// counts the rows that the commits made stay. clearTable and copyTable each hold one for their
// whole call, so every way out commits what has run: a failure leaves the target as if each
// statement had taken effect alone. Nothing else commits the target but the SharedCommit of
// the copy pass, which a commit here tells (a Connection rolls back what is left open when it
// closes). The connection must outlive the guard (the caller's Handle keeps it).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "db/Connection.h"
#include "engine/SharedCommit.h"
#include "engine/TableReport.h"

namespace rowhaul {

class TargetCommit {
 public:
  // shared, when given, is the commit the copy pass's tables share: its waiting rows go with
  // every commit made here.
  TargetCommit(const ConnectionHandle& target, const std::string& table,
               SharedCommit* shared = nullptr);
  TargetCommit(const TargetCommit&) = delete;
  TargetCommit& operator=(const TargetCommit&) = delete;
  // Commits unless finish() ran; a failure here is already on its way out and only posts
  // the driver's diagnostics.
  ~TargetCommit();

  // Rows inserted since the last commit, those of earlier tables that wait for it included.
  void inserted(int64_t rows) { uncommitted_ += rows; }
  int64_t uncommitted() const { return uncommitted_ + (shared_ ? shared_->rows() : 0); }
  // Rows of this call that a commit made stay, on this connection or on others writing the
  // same table (addCommitted).
  int64_t committed() const { return committed_; }
  void addCommitted(int64_t rows) { committed_ += rows; }
  const std::string& table() const { return table_; }

  // Commits now; prints "unable to commit table %s\n" when the driver refuses, after which
  // nothing more is committed.
  bool commit();
  // Commits now, for a caller that can send the rows since the last commit again: a refusal on
  // a constraint checked at commit (a deferred foreign key) is rolled back and left to it
  // (Refused, the diagnostics posted only when postRefusal says so); any other failure is
  // as for commit.
  Connection::CommitResult commitOrRefuse(bool postRefusal);
  // The last commit of the call: the destructor then does nothing.
  bool finish();

  // Whether the tables share their commits (SharedCommit::enabled).
  bool shares() const { return shared_ && shared_->enabled(); }
  // The table's rows are ones no commit can refuse, as the catalog lists its keys: nothing
  // need keep them to be sent again, and its end may leave them to a later commit.
  void cannotBeRefused() { refusable_ = false; }
  bool refusable() const { return refusable_; }
  // Asked once, at the end of the table: whether it leaves its rows to a later commit, which
  // it may where the shared commit takes them (SharedCommit::mayWait, which depends on the
  // time); leftWaiting() then tells what was chosen.
  bool leavesWaiting() {
    leftWaiting_ = !refusable_ && shares() && shared_->mayWait(uncommitted());
    return leftWaiting_;
  }
  bool leftWaiting() const { return leftWaiting_; }
  // The end of a table that copied, when it leftWaiting(): its rows and its summary wait for
  // the next commit. The destructor then does nothing.
  void wait(std::unique_ptr<TableReport> report);
  // Commits the rows of earlier tables that wait, before a table whose rows a commit may refuse:
  // those are sent again from the last commit to find the row refused, which only its own rows
  // can be. False after "unable to commit table T".
  bool commitWaiting() { return !shared_ || shared_->commit(); }
  // The last commit of a call that failed: only the driver's diagnostics tell of a failure.
  void finishAfterFailure();

 private:
  bool commitQuietly();

  Connection& target_;
  const std::string& table_;
  SharedCommit* shared_;
  bool refusable_ = true;
  bool leftWaiting_ = false;
  int64_t uncommitted_ = 0;
  int64_t committed_ = 0;
  bool finished_ = false;
};

}  // namespace rowhaul
