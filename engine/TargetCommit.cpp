#include "engine/TargetCommit.h"

#include "support/HeldLines.h"

namespace rowhaul {

TargetCommit::TargetCommit(const ConnectionHandle& target, const std::string& table,
                           SharedCommit* shared)
    : target_(*target), table_(table), shared_(shared) {}

TargetCommit::~TargetCommit() { finishAfterFailure(); }

bool TargetCommit::commitQuietly() {
  const bool committed = target_.commit();
  if (shared_) shared_->committed(committed);
  if (!committed) {
    // What the failed commit held is not counted and not committed again: the driver may
    // already have rolled it back, and then a later commit would succeed on nothing. The
    // Connection rolls back whatever is left when it closes.
    finished_ = true;
    return false;
  }
  committed_ += uncommitted_;
  uncommitted_ = 0;
  return true;
}

bool TargetCommit::commit() {
  if (commitQuietly()) return true;
  printLine("unable to commit table %s\n", table_.c_str());
  return false;
}

Connection::CommitResult TargetCommit::commitOrRefuse(bool postRefusal) {
  const Connection::CommitResult result = target_.commitUnlessRefused(postRefusal);
  // A refusal rolls back what waited as well; only rows that no commit can refuse wait.
  if (shared_) shared_->committed(result == Connection::CommitResult::Committed);
  switch (result) {
    case Connection::CommitResult::Committed:
      committed_ += uncommitted_;
      break;
    case Connection::CommitResult::Refused:
      break;
    case Connection::CommitResult::Failed:
      finished_ = true;
      printLine("unable to commit table %s\n", table_.c_str());
      break;
  }
  uncommitted_ = 0;
  return result;
}

void TargetCommit::wait(std::unique_ptr<TableReport> report) {
  finished_ = true;
  report->finish(true);
  shared_->wait(uncommitted_, committed_, std::move(report), table_);
  uncommitted_ = 0;
}

bool TargetCommit::finish() {
  finished_ = true;
  return commit();
}

void TargetCommit::finishAfterFailure() {
  if (finished_) return;
  finished_ = true;
  commitQuietly();
}

}  // namespace rowhaul
