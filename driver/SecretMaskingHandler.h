// Shows the coded messages on the console with every secret text given to it replaced by
// "***", because some drivers quote the whole connect string in their diagnostics. The run
// (runConversion) owns one, puts it in front of the message sink's handlers while its
// Connections live, and hands it the passwords of the database arguments (connectDatabase).
#pragma once

#include <string>
#include <vector>

#include "support/Messages.h"
#include "support/SecretText.h"

namespace rowhaul {

// Without secrets it takes no message, so the console handler behind it shows them as they are.
class SecretMaskingHandler : public MessageHandler {
 public:
  bool handle(const Message& message) override;
  // Adds secrets to hide from now on (empty texts are ignored).
  void hide(std::vector<SecretText> secrets);
  std::string mask(std::string text) const;

 private:
  ConsoleMessageHandler console_;
  std::vector<SecretText> secrets_;  // longest first, so no part of a longer one is left over
};

}  // namespace rowhaul
