// The lock that serialises message dispatch (MessageSink). A recursive mutex: the owning
// thread may lock it again, as a handler that posts a message of its own would.
#pragma once

#include <pthread.h>

namespace rowhaul {

class Lock {
 public:
  virtual ~Lock() = default;
  virtual void lock() = 0;
  virtual void unlock() = 0;
};

class ProcessMutex : public Lock {
 public:
  ProcessMutex();
  ProcessMutex(const ProcessMutex&) = delete;
  ProcessMutex& operator=(const ProcessMutex&) = delete;
  ~ProcessMutex() override;

  void lock() override;
  void unlock() override;

 private:
  pthread_mutex_t mutex_;
};

// Holds a Lock for one scope, so the lock is released on every way out.
class LockGuard {
 public:
  explicit LockGuard(Lock& lock) : lock_(lock) { lock_.lock(); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;
  ~LockGuard() { lock_.unlock(); }

 private:
  Lock& lock_;
};

}  // namespace rowhaul
