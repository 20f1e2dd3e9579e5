#include "driver/DatabaseArgument.h"

#include <cstring>
#include <strings.h>

namespace {

constexpr std::string_view kConnectStringPrefix = "odbc:";

std::string_view trimBlanks(std::string_view text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

bool isSecretKey(std::string_view key) {
  key = trimBlanks(key);
  auto equals = [key](const char* name) {
    return key.size() == std::strlen(name) && strncasecmp(key.data(), name, key.size()) == 0;
  };
  return equals("PWD") || equals("PASSWORD");
}

// The end of the value that starts at position start (just after the "="): the position of
// the ";" that ends the attribute, or the end of the text. A value that opens with a brace
// (after blanks) runs to its closing brace, "}}" being an escaped brace, so a ";" inside it
// belongs to the value; an unclosed brace takes the rest of the text.
size_t valueEnd(std::string_view text, size_t start) {
  size_t position = start;
  while (position < text.size() && (text[position] == ' ' || text[position] == '\t')) ++position;
  if (position < text.size() && text[position] == '{') {
    ++position;
    while (position < text.size()) {
      if (text[position] == '}') {
        if (position + 1 < text.size() && text[position + 1] == '}') {
          position += 2;
          continue;
        }
        ++position;
        break;
      }
      ++position;
    }
  }
  size_t semicolon = text.find(';', position);
  return semicolon == std::string_view::npos ? text.size() : semicolon;
}

}  // namespace

DatabaseArgument::DatabaseArgument(const char* argument) : text_(argument) {
  if (std::strncmp(argument, kConnectStringPrefix.data(), kConnectStringPrefix.size()) == 0) {
    connectString_ = argument + kConnectStringPrefix.size();
  }
}

std::string DatabaseArgument::shown() const {
  if (!isConnectString()) return text_;
  return std::string(kConnectStringPrefix) + maskConnectString(connectString_);
}

std::string maskConnectString(std::string_view connectString) {
  std::string shown;
  size_t position = 0;
  while (position < connectString.size()) {
    size_t semicolon = connectString.find(';', position);
    size_t equals = connectString.find('=', position);
    if (equals == std::string_view::npos || (semicolon != std::string_view::npos && semicolon < equals)) {
      // An attribute without "=" carries no value.
      size_t end = semicolon == std::string_view::npos ? connectString.size() : semicolon + 1;
      shown.append(connectString.substr(position, end - position));
      position = end;
      continue;
    }
    std::string_view key = connectString.substr(position, equals - position);
    size_t end = valueEnd(connectString, equals + 1);
    shown.append(key).append("=");
    if (isSecretKey(key)) {
      shown.append("***");
    } else {
      shown.append(connectString.substr(equals + 1, end - equals - 1));
    }
    if (end < connectString.size()) shown.append(";");
    position = end + 1;
  }
  return shown;
}
