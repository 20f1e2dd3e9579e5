// One database argument of the command line. A text that begins with "odbc:" is a complete
// ODBC connect string, passed to the driver manager as it is; any other text is an Access
// database file name, opened with the Access driver's connect string. Used by connectDatabase.
// The object points into the argument text, which must outlive it (argv does).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/SecretText.h"

namespace rowhaul {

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

}  // namespace rowhaul
