// Shows the coded messages on the console with every secret text given to it replaced by
// "***", because some drivers quote the whole connect string in their diagnostics. Used by the
// run (driver/RunConversion), which hands it the passwords of the database arguments.
#pragma once

#include <string>
#include <vector>

#include "support/Messages.h"
#include "support/SecretText.h"

namespace rowhaul {

// One process-wide instance, put in front of the message sink's handlers on first use; it is
// never destroyed before the process ends, so the sink never holds a dangling handler.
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

// The process-wide handler, installed in the message sink when first asked for.
SecretMaskingHandler& secretMaskingHandler();

}  // namespace rowhaul
