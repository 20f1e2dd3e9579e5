// Helpers of the database layer's tests: the posted messages as console lines, and the fake
// driver manager opened from its path with its control table.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/Connection.h"
#include "db/Statement.h"
#include "support/Messages.h"
#include "tests/db/fake/FakeDriverManager.h"

namespace rowhaul {

// Collects every posted message as the console would show it; lives between createMessageSink
// and destroyMessageSink, which it calls itself.
class MessageCapture : public MessageHandler {
 public:
  MessageCapture();
  ~MessageCapture() override;
  MessageCapture(const MessageCapture&) = delete;
  MessageCapture& operator=(const MessageCapture&) = delete;

  bool handle(const Message& message) override;
  std::vector<std::string> lines;
};

// Keeps one fake library loaded for the test and reaches its control table. The binding
// opens the same file, so both share its state.
class FakeDriverManager {
 public:
  explicit FakeDriverManager(const char* path);
  ~FakeDriverManager();
  FakeDriverManager(const FakeDriverManager&) = delete;
  FakeDriverManager& operator=(const FakeDriverManager&) = delete;

  const FakeDriverControl* operator->() const { return control_; }
  // The recorded calls, those whose name starts with prefix when one is given.
  std::vector<std::string> calls(const std::string& prefix = "") const;

 private:
  void* library_ = nullptr;
  const FakeDriverControl* control_ = nullptr;
};

// Base of tests against the full fake: fresh fake state and captured messages.
class FakeDriverTest : public testing::Test {
 protected:
  FakeDriverTest() { fake->reset(); }
  FakeDriverManager fake{ROWHAUL_FAKE_ODBC};
  MessageCapture messages;
};

// Base of tests of one Statement on a connection to the fake, with the calls of connecting
// forgotten.
class FakeStatementTest : public FakeDriverTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(connection->openAccessDatabase("a.mdb", nullptr, nullptr));
    statement = connection->createStatement();
    fake->reset();
  }

  OdbcEnvironment environment{ROWHAUL_FAKE_ODBC};
  ConnectionHandle connection = environment.createConnection();
  StatementHandle statement;
};

}  // namespace rowhaul
