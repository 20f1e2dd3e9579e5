#include "standin/ColumnTypes.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <string>

namespace standin {
namespace {

struct NamedType {
  const char* name;
  DeclaredType type;
};

// Base names (before any "(size)") and what they stand for; anything else, DECIMAL included,
// is a VARCHAR(255), whose texts every client reads as they are.
const NamedType kTypes[] = {
    {"INTEGER", {SQL_INTEGER, 9, 10}},      {"INT", {SQL_INTEGER, 9, 10}},
    {"BIGINT", {SQL_BIGINT, 19, 20}},       {"SMALLINT", {SQL_SMALLINT, 5, 6}},
    {"TINYINT", {SQL_TINYINT, 3, 4}},       {"BOOLEAN", {SQL_BIT, 1, 1}},
    {"BIT", {SQL_BIT, 1, 1}},               {"TEXT", {SQL_LONGVARCHAR, 0, 65536}},
    {"VARCHAR", {SQL_VARCHAR, 0, 255}},     {"NVARCHAR", {SQL_VARCHAR, 0, 255}},
    {"CHAR", {SQL_VARCHAR, 0, 255}},        {"NUMERIC", {SQL_DOUBLE, 53, 54}},
    {"REAL", {SQL_DOUBLE, 53, 54}},         {"DOUBLE", {SQL_DOUBLE, 53, 54}},
    {"FLOAT", {SQL_DOUBLE, 53, 54}},        {"DATE", {SQL_TYPE_DATE, 0, 10}},
    {"TIME", {SQL_TYPE_TIME, 0, 8}},        {"TIMESTAMP", {SQL_TYPE_TIMESTAMP, 3, 32}},
    {"DATETIME", {SQL_TYPE_TIMESTAMP, 3, 32}}, {"BLOB", {SQL_BINARY, 0, 255}},
    {"VARBINARY", {SQL_VARBINARY, 0, 255}},
};

void declaredTypeFunction(sqlite3_context* context, int, sqlite3_value** values) {
  DeclaredType type =
      declaredType(reinterpret_cast<const char*>(sqlite3_value_text(values[0])));
  int what = sqlite3_value_int(values[1]);
  sqlite3_result_int(context, what == 0 ? type.sqlType : what == 1 ? type.precision : type.length);
}

}  // namespace

DeclaredType declaredType(const char* declared) {
  std::string text = declared != nullptr ? declared : "";
  size_t open = text.find('(');
  std::string base = text.substr(0, open);
  while (!base.empty() && std::isspace(static_cast<unsigned char>(base.back()))) base.pop_back();
  DeclaredType type{SQL_VARCHAR, 0, 255};
  for (const NamedType& named : kTypes) {
    if (strcasecmp(base.c_str(), named.name) == 0) {
      type = named.type;
      break;
    }
  }
  if (open != std::string::npos) {
    // "(m)" gives precision and length m; "(m,d)" length m and precision d.
    const char* at = text.c_str() + open + 1;
    char* end = nullptr;
    long m = std::strtol(at, &end, 10);
    if (end != at && m > 0) {
      type.precision = static_cast<SQLINTEGER>(m);
      type.length = static_cast<SQLINTEGER>(m);
      while (*end == ' ') ++end;
      if (*end == ',') {
        long d = std::strtol(end + 1, nullptr, 10);
        type.precision = static_cast<SQLINTEGER>(d);
      }
    }
  }
  return type;
}

void registerColumnTypeFunction(sqlite3* db) {
  sqlite3_create_function_v2(db, "rowhaul_declared_type", 2,
                             SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                             declaredTypeFunction, nullptr, nullptr, nullptr);
}

}  // namespace standin
