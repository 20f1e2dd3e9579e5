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
  // Puts a handler before the others (handlers are not owned).
  void addHandler(MessageHandler* handler);

 private:
  ProcessMutex lock_;
  std::vector<MessageHandler*> handlers_;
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
