#include "support/Handle.h"

namespace rowhaul {

Handle::Handle(const Handle& other) : nonOwning_(false), object_(other.object_) {
  if (object_) object_->addRef();
}

Handle::Handle(RefCounted* object, bool nonOwning) : nonOwning_(nonOwning), object_(object) {
  if (!nonOwning_) object_->addRef();
}

Handle& Handle::operator=(const Handle& other) {
  if (!nonOwning_) {
    // Gain before losing, so assigning a Handle of the same object never frees it.
    if (other.object_) other.object_->addRef();
    if (object_) object_->release();
  }
  object_ = other.object_;
  return *this;
}

Handle::~Handle() {
  if (!nonOwning_ && object_) object_->release();
}

}  // namespace rowhaul
