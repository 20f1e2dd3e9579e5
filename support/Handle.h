// Counted shared ownership for Connections and Statements.
// A fresh RefCounted starts with count 1; its creator hands that reference to a Handle by
// adoption. A non-owning Handle is a short-lived wrapper that never counts.
#pragma once

#include <cstdint>

namespace rowhaul {

class RefCounted {
 public:
  RefCounted() = default;
  RefCounted(const RefCounted&) = delete;
  RefCounted& operator=(const RefCounted&) = delete;
  virtual ~RefCounted() = default;

  void addRef() { ++count_; }
  // Destroys the object when the last counted reference goes.
  void release() {
    if (--count_ == 0) delete this;
  }
  int32_t refCount() const { return count_; }

 private:
  int32_t count_ = 1;
};

class Handle {
 public:
  Handle() = default;
  // A copy always owns, whatever the source's flag.
  Handle(const Handle& other);
  // With nonOwning false the object gains a reference, so it must not be null.
  Handle(RefCounted* object, bool nonOwning);
  // Keeps this Handle's own flag.
  Handle& operator=(const Handle& other);
  virtual ~Handle();

  bool nonOwning() const { return nonOwning_; }
  explicit operator bool() const { return object_ != nullptr; }

 protected:
  // Stores a fresh object (count 1) into this empty owning Handle without counting.
  void adoptObject(RefCounted* fresh) { object_ = fresh; }
  RefCounted* object() const { return object_; }

 private:
  bool nonOwning_ = false;
  RefCounted* object_ = nullptr;
};

// A Handle that gives typed access to its object.
template <typename T>
class TypedHandle : public Handle {
 public:
  TypedHandle() = default;
  TypedHandle(T* object, bool nonOwning) : Handle(object, nonOwning) {}

  static TypedHandle adopt(T* fresh) {
    TypedHandle handle;
    handle.adoptObject(fresh);
    return handle;
  }

  T* get() const { return static_cast<T*>(object()); }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
};

}  // namespace rowhaul
