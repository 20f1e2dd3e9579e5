// Coded messages and the process-wide sink that shows them. The database layer and the
// memory checks post their diagnostics here; everything else prints its own lines.
// A code holds the severity in bits 0-7 and the module number in bits 8-15.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "support/ProcessMutex.h"

namespace rowhaul {

using MessageCode = uint32_t;

constexpr MessageCode CodeSqlError = 0x0207;      // Error from sqlio
constexpr MessageCode CodeOutOfMemory = 0x0608;   // Fatal error from toolbox

constexpr uint32_t SeverityFatal = 8;

const char* severityName(MessageCode code);
const char* moduleName(MessageCode code);

struct Message {
  MessageCode code;
  std::string text;
};

class MessageHandler {
 public:
  virtual ~MessageHandler() = default;
  // True when the handler took the message; the walk stops there.
  virtual bool handle(const Message& message) = 0;
};

// Writes "<severity> from <module>: '<text>'" on standard output and flushes it.
class ConsoleMessageHandler : public MessageHandler {
 public:
  bool handle(const Message& message) override;
};

class MessageSink {
 public:
  MessageSink();
  MessageSink(const MessageSink&) = delete;
  MessageSink& operator=(const MessageSink&) = delete;

  // Offers the message to each handler in turn; a fatal message then ends the process.
  void dispatch(const Message& message);
  // Puts a handler before the others. Handlers are not owned: one that goes before the sink
  // takes itself out with removeHandler (ScopedMessageHandler does both).
  void addHandler(MessageHandler* handler);
  void removeHandler(MessageHandler* handler);

 private:
  ProcessMutex lock_;
  ConsoleMessageHandler console_;  // the last handler, always there
  std::vector<MessageHandler*> handlers_;
};

// Puts a handler in front of a sink's handlers for one scope and takes it out on the way out,
// so the sink never holds a handler that is gone. Without a sink it does nothing. The sink
// must outlive the scope.
class ScopedMessageHandler {
 public:
  ScopedMessageHandler(MessageSink* sink, MessageHandler& handler);
  ScopedMessageHandler(const ScopedMessageHandler&) = delete;
  ScopedMessageHandler& operator=(const ScopedMessageHandler&) = delete;
  ~ScopedMessageHandler();

 private:
  MessageSink* sink_;
  MessageHandler& handler_;
};

// The sink lives between createMessageSink and destroyMessageSink (its Initializer).
MessageSink* messageSink();
void createMessageSink();
void destroyMessageSink();

void postMessage(MessageCode code, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Collects a text with stream formatting and posts it under its code when destroyed.
class MessageStream {
 public:
  explicit MessageStream(MessageCode code) : code_(code) {}
  MessageStream(const MessageStream&) = delete;
  MessageStream& operator=(const MessageStream&) = delete;
  ~MessageStream();

  template <typename T>
  MessageStream& operator<<(const T& value) {
    stream_ << value;
    return *this;
  }

 private:
  MessageCode code_;
  std::ostringstream stream_;
};

}  // namespace rowhaul
