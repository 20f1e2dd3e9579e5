// Start-up and shutdown of the process-wide services. Each service has one static
// Initializer that registers itself before main runs; main starts them all with
// startServices and stops them with stopServices. Only the outermost pair does any work.
#pragma once

#include <cstdint>

namespace rowhaul {

class StartupRegistry;

class Initializer {
 public:
  // Registers this object in the registry (the process-wide one unless a test gives another).
  Initializer();
  explicit Initializer(StartupRegistry& registry);
  Initializer(const Initializer&) = delete;
  Initializer& operator=(const Initializer&) = delete;
  virtual ~Initializer() = default;

  virtual bool start() = 0;
  virtual void stop() = 0;
  virtual int32_t priority() const { return 50; }

  Initializer* next() const { return next_; }

 private:
  friend class StartupRegistry;
  Initializer* next_ = nullptr;
};

class StartupRegistry {
 public:
  // Constant-initialised, so registrations made during static construction always find it.
  constexpr StartupRegistry() = default;

  // Places the newcomer after the leading run of entries with a priority below 50. The
  // newcomer's own priority is not consulted: it is still being constructed.
  void registerInitializer(Initializer* newcomer);
  // True when every start succeeded; every entry is started even after a failure.
  bool startServices();
  // Stops every entry, in the order of the starts, when the nesting returns to 0.
  void stopServices();

  Initializer* head() const { return head_; }
  int32_t nesting() const { return nesting_; }

 private:
  Initializer* head_ = nullptr;
  int32_t nesting_ = 0;
};

StartupRegistry& startupRegistry();
bool startServices();
void stopServices();

}  // namespace rowhaul
