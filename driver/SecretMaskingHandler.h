// Shows the coded messages on the console with every password masked (maskPasswords), because
// some drivers quote the whole connect string in their diagnostics. The run (runConversion)
// owns one and puts it in front of the message sink's handlers while its Connections live.
#pragma once

#include "support/Messages.h"

namespace rowhaul {

class SecretMaskingHandler : public MessageHandler {
 public:
  bool handle(const Message& message) override;

 private:
  ConsoleMessageHandler console_;
};

}  // namespace rowhaul
