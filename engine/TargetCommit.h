// Commits the work done on the target connection while one table is cleared or copied.
// clearTable and copyTable each hold one for their whole call, so every way out commits
// what has run: a failure leaves the target as if each statement had taken effect alone.
// Nothing else commits the target (a Connection rolls back what is left open when it closes).
// The connection must outlive the guard (the caller's Handle keeps it).
#pragma once

#include <string>

#include "db/Connection.h"

namespace rowhaul {

class TargetCommit {
 public:
  TargetCommit(const ConnectionHandle& target, const std::string& table);
  TargetCommit(const TargetCommit&) = delete;
  TargetCommit& operator=(const TargetCommit&) = delete;
  // Commits unless finish() ran; a failure here is already on its way out and only posts
  // the driver's diagnostics.
  ~TargetCommit();

  // Commits now; prints "unable to commit table %s\n" when the driver refuses.
  bool commit();
  // The last commit of the call: the destructor then does nothing.
  bool finish();

 private:
  Connection& target_;
  const std::string& table_;
  bool finished_ = false;
};

}  // namespace rowhaul
