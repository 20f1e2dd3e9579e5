#include "engine/TargetCommit.h"

#include <cstdio>

namespace rowhaul {

TargetCommit::TargetCommit(const ConnectionHandle& target, const std::string& table)
    : target_(*target), table_(table) {}

TargetCommit::~TargetCommit() {
  if (!finished_) target_.commit();
}

bool TargetCommit::commit() {
  if (target_.commit()) return true;
  std::printf("unable to commit table %s\n", table_.c_str());
  return false;
}

bool TargetCommit::finish() {
  finished_ = true;
  return commit();
}

}  // namespace rowhaul
