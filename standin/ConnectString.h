// Reading an ODBC connect string: the attributes of SQLDriverConnect and SQLBrowseConnect.
// Used by Connection.cpp and EntryPoints.cpp.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace standin {

// The attributes of "KEY=value;KEY=value..." in order. Keys are matched without regard to case
// and without surrounding blanks; a value runs to the next ";" unless it starts with "{", in
// which case it runs to the matching "}" and "}}" inside stands for "}". Nothing else is an
// escape: a backslash is an ordinary character. A "{" that no "}" closes ends the reading:
// that attribute and the rest of the text are left out.
class ConnectString {
 public:
  explicit ConnectString(std::string_view text);

  // The value of the first attribute with this key, as ODBC asks when a key repeats.
  std::optional<std::string> find(std::string_view key) const;
  // A braced value has no closing brace: the text is malformed, and whatever follows the
  // brace (a password, say) must not be taken for a value or shown in a message.
  bool unclosedBrace() const { return unclosed_; }

 private:
  std::vector<std::pair<std::string, std::string>> attributes_;
  bool unclosed_ = false;
};

}  // namespace standin
