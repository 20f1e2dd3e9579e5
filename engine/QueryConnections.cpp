#include "engine/QueryConnections.h"

namespace rowhaul {

ConnectionHandle QueryConnections::next() {
  if (!sourceTaken_) {
    sourceTaken_ = true;
    return source_;
  }
  ConnectionHandle another = source_->openAnother();
  return another ? another : source_;
}

}  // namespace rowhaul
