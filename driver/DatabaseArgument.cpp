#include "driver/DatabaseArgument.h"

#include <strings.h>

#include <cctype>
#include <cstring>

namespace rowhaul {

namespace {

constexpr std::string_view kConnectStringPrefix = "odbc:";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool isNameCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// Where the value of a PWD or PASSWORD key (any case, blanks before the "=") begins when such a
// key starts at position at; npos otherwise. A key is a whole word: "XPWD=" and "PWDX=" are not.
size_t passwordValueStart(std::string_view text, size_t at) {
  if (at > 0 && isNameCharacter(text[at - 1])) return std::string_view::npos;
  for (std::string_view key : {std::string_view("PWD"), std::string_view("PASSWORD")}) {
    if (text.size() - at < key.size() || strncasecmp(text.data() + at, key.data(), key.size()) != 0) {
      continue;
    }
    size_t position = at + key.size();
    while (position < text.size() && isBlank(text[position])) ++position;
    if (position < text.size() && text[position] == '=') return position + 1;
  }
  return std::string_view::npos;
}

// The end of the value that starts at position start (just after the "="): the ";" that ends
// the attribute, or the end of the text. A value that opens with a brace (after blanks) runs to
// its closing brace, "}}" being an escaped brace, so a ";" inside it belongs to the value; an
// unclosed brace takes the rest of the text.
size_t valueEnd(std::string_view text, size_t start) {
  size_t position = start;
  while (position < text.size() && isBlank(text[position])) ++position;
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
    if (position == text.size()) return position;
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
  return std::string(kConnectStringPrefix) + maskPasswords(connectString_);
}

std::string maskPasswords(std::string_view text) {
  std::string shown;
  size_t copied = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t start = passwordValueStart(text, at);
    if (start == std::string_view::npos) {
      ++at;
      continue;
    }
    shown.append(text.substr(copied, start - copied));
    shown.append(kSecretMask);
    copied = at = valueEnd(text, start);
  }
  shown.append(text.substr(copied));
  return shown;
}

}  // namespace rowhaul
