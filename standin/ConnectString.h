// Reading an ODBC connect string, and writing the one the SQLite driver is given.
// Used by AccessDriver.cpp for SQLDriverConnect and SQLBrowseConnect.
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

// The SQLite driver's connect string for a database file: the file as its "Database", never
// created when missing (NoCreat), results stepped through row by row rather than loaded whole
// (StepAPI). The SQLite driver ends a value at the first ";" and cuts long values, so such a
// name yields false with the diagnostic's text in `problem`. A relative name gets "./" in front, so that
// SQLite reads names like ":memory:" or "file:..." as files, as the Access driver would.
bool sqliteConnectString(const std::string& databaseFile, std::string* connectString,
                         std::string* problem);
