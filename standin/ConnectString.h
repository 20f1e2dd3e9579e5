// Reading an ODBC connect string, and checking the database file name it gives.
// Used by Connection.cpp for SQLDriverConnect, SQLBrowseConnect and SQLConnect.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The attributes of "KEY=value;KEY=value..." in order. Keys are matched without regard to case
// and without surrounding blanks; a value runs to the next ";" unless it starts with "{", in
// which case it runs to the matching "}" and "}}" inside stands for "}". Nothing else is an
// escape: a backslash is an ordinary character.
class ConnectString {
 public:
  explicit ConnectString(std::string_view text);

  // The value of the first attribute with this key, as ODBC asks when a key repeats.
  std::optional<std::string> find(std::string_view key) const;

 private:
  std::vector<std::pair<std::string, std::string>> attributes_;
};

// The name SQLite is given for a database file, or false with the diagnostic's text in
// `problem`. A relative name gets "./" in front, so that SQLite reads names like ":memory:"
// as files, as the Access driver would. Names holding a ';' or longer than 511 characters are
// refused, as they always were: a ';' cannot be written back into a connect string unbraced,
// and the limit keeps every name the driver accepted before and no more.
bool sqliteFileName(const std::string& databaseFile, std::string* fileName,
                    std::string* problem);
