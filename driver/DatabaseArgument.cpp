#include "driver/DatabaseArgument.h"

#include <strings.h>

#include <cstring>

namespace rowhaul {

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
  auto equals = [key](std::string_view name) {
    return key.size() == name.size() && strncasecmp(key.data(), name.data(), key.size()) == 0;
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

// One "key=value" attribute of a connect string; an attribute without "=" has no value.
struct Attribute {
  std::string_view key;
  std::string_view value;
  bool hasValue = false;
  bool lastHasSeparator = false;  // a ";" follows the attribute
};

// Calls visit for each attribute in order.
template <typename Visit>
void forEachAttribute(std::string_view text, Visit visit) {
  size_t position = 0;
  while (position < text.size()) {
    size_t semicolon = text.find(';', position);
    size_t equals = text.find('=', position);
    Attribute attribute;
    size_t end;
    if (equals == std::string_view::npos ||
        (semicolon != std::string_view::npos && semicolon < equals)) {
      end = semicolon == std::string_view::npos ? text.size() : semicolon;
      attribute.key = text.substr(position, end - position);
    } else {
      end = valueEnd(text, equals + 1);
      attribute.key = text.substr(position, equals - position);
      attribute.value = text.substr(equals + 1, end - equals - 1);
      attribute.hasValue = true;
    }
    attribute.lastHasSeparator = end < text.size();
    visit(attribute);
    position = end + 1;
  }
}

// A braced value as the driver reads it: without the braces, "}}" taken as "}".
std::string unbrace(std::string_view value) {
  value = trimBlanks(value);
  std::string text;
  if (value.empty() || value.front() != '{') return text;
  for (size_t i = 1; i < value.size(); ++i) {
    if (value[i] == '}') {
      if (i + 1 < value.size() && value[i + 1] == '}') {
        text += '}';
        ++i;
        continue;
      }
      break;
    }
    text += value[i];
  }
  return text;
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

std::vector<SecretText> DatabaseArgument::secrets() const {
  std::vector<SecretText> found;
  if (!isConnectString()) return found;
  forEachAttribute(connectString_, [&found](const Attribute& attribute) {
    if (!attribute.hasValue || !isSecretKey(attribute.key)) return;
    std::string_view written = trimBlanks(attribute.value);
    if (!written.empty()) found.emplace_back(std::string(written));
    SecretText read(unbrace(written));
    if (!read.empty()) found.push_back(std::move(read));
  });
  return found;
}

std::string maskConnectString(std::string_view connectString) {
  std::string shown;
  forEachAttribute(connectString, [&shown](const Attribute& attribute) {
    shown.append(attribute.key);
    if (attribute.hasValue) {
      shown.append("=");
      shown.append(isSecretKey(attribute.key) ? kSecretMask : attribute.value);
    }
    if (attribute.lastHasSeparator) shown.append(";");
  });
  return shown;
}

}  // namespace rowhaul
