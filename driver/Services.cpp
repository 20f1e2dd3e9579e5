// The three process-wide services and their static Initializers. They are defined in this
// one file, in this order, so that registration yields the list MessageSink, OutOfMemory,
// Environment.
#include "db/Connection.h"
#include "driver/StartupRegistry.h"
#include "support/Memory.h"
#include "support/Messages.h"

namespace rowhaul {

namespace {

class EnvironmentInitializer : public Initializer {
 public:
  bool start() override {
    createOdbcEnvironment();
    return true;
  }
  void stop() override { destroyOdbcEnvironment(); }
};

class MessageSinkInitializer : public Initializer {
 public:
  bool start() override {
    createMessageSink();
    return true;
  }
  void stop() override { destroyMessageSink(); }
  int32_t priority() const override { return 10; }
};

class OutOfMemoryInitializer : public Initializer {
 public:
  bool start() override {
    installOutOfMemoryHandler();
    return true;
  }
  void stop() override {}
  int32_t priority() const override { return 5; }
};

EnvironmentInitializer environmentInitializer;
MessageSinkInitializer messageSinkInitializer;
OutOfMemoryInitializer outOfMemoryInitializer;

}  // namespace

}  // namespace rowhaul
