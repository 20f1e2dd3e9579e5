// One database argument of the command line. A text that begins with "odbc:" is a complete
// ODBC connect string, passed to the driver manager as it is; any other text is an Access
// database file name, opened with the Access driver's connect string. Used by connectDatabase.
// The object points into the argument text, which must outlive it (argv does).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/Messages.h"
#include "support/SecretText.h"

class DatabaseArgument {
 public:
  explicit DatabaseArgument(const char* argument);

  bool isConnectString() const { return connectString_ != nullptr; }
  // The text after "odbc:"; null for a file name.
  const char* connectString() const { return connectString_; }
  // The whole argument; for a file name this is the file name, unchanged.
  const char* text() const { return text_; }

  // The argument as it may be printed: in a connect string the value of every PWD and
  // PASSWORD key is replaced by "***". A file name is shown unchanged.
  std::string shown() const;

  // The values of the PWD and PASSWORD keys of a connect string, each as written (braces
  // included) and, for a braced value, also as the driver reads it; empty ones are left out.
  std::vector<SecretText> secrets() const;

 private:
  const char* text_;
  const char* connectString_ = nullptr;
};

// The connect string with the value of every PWD or PASSWORD key (in any case, blanks around
// the key ignored) replaced by "***", whether the value is plain, runs to the end without a
// closing ";", or is written in braces ({...}, where "}}" stands for "}" and ";" is allowed).
std::string maskConnectString(std::string_view connectString);

// Shows the coded messages on the console with every secret text given to it replaced by
// "***", because some drivers quote the whole connect string in their diagnostics. One
// process-wide instance, put in front of the message sink's handlers on first use; it is never
// destroyed before the process ends, so the sink never holds a dangling handler.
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
