#include "standin/Values.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace standin {
namespace {

std::string utf16ToUtf8(const SQLWCHAR* text, size_t units) {
  std::string out;
  out.reserve(units);
  for (size_t i = 0; i < units; ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// An infinity written as a text, in the spellings of SQLite ("Inf", "-Inf"), PostgreSQL
// ("Infinity") and C ("inf"). SQLite's column affinity reads none of them as a number, so a
// floating-point parameter given as one would be stored as that text instead of the number.
std::optional<double> infinityText(std::string_view text) {
  double sign = 1;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    if (text[0] == '-') sign = -1;
    text.remove_prefix(1);
  }
  if (text.size() != 3 && text.size() != 8) return std::nullopt;
  constexpr std::string_view kInfinity = "infinity";
  for (size_t i = 0; i < text.size(); ++i) {
    if ((text[i] | 0x20) != kInfinity[i]) return std::nullopt;
  }
  return sign * std::numeric_limits<double>::infinity();
}

bool isFloatingType(SQLSMALLINT sqlType) {
  return sqlType == SQL_DOUBLE || sqlType == SQL_FLOAT || sqlType == SQL_REAL;
}

// UTF-16 code units as bytes, in the machine's order, as SQL_C_WCHAR buffers hold them.
std::string utf8ToUtf16Bytes(const unsigned char* text, size_t length) {
  std::u16string out;
  for (size_t i = 0; i < length;) {
    unsigned char b = text[i];
    char32_t c = 0xFFFD;
    size_t extra = b < 0x80 ? 0 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    if (b < 0x80) {
      c = b;
    } else if (extra > 0 && i + extra < length) {
      c = b & (0x3F >> extra);
      for (size_t k = 1; k <= extra && i + k < length; ++k) c = (c << 6) | (text[i + k] & 0x3F);
    }
    i += 1 + extra;
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return std::string(reinterpret_cast<const char*>(out.data()), out.size() * 2);
}

// The shortest text that reads back as the real, in C's form ("1e+20"), with ".0" after one
// that would read as an integer.
std::string shortestRealText(double value) {
  char buffer[64];
  auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, written.ptr);
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

// The text of a real for the values money and measures usually hold, from 0.0001 up to
// 10^15, made without SQLite's printf: in out (kScratchBytes), or in own where it is the
// shortest text; none where SQLite's own text is needed. Where SQLite's text (15 significant
// digits) reads back as the same number it is the number's shortest digits in positional
// form, with ".0" after an integer ("12.5", "100.0"): a real has at most one text of at most
// 15 significant digits that reads back as it. Where the shortest digits are more than 15
// (0.1 + 0.2), no such text reads back, and the shortest text stands.
constexpr size_t kScratchBytes = 40;
std::optional<std::string_view> quickRealText(double value, char* out, std::string& own) {
  const double magnitude = std::fabs(value);
  if (!(magnitude >= 1e-4 && magnitude < 1e15)) return std::nullopt;  // and not a NaN
  // At most 15 digits before the point and 19 after it (the shortest text of a real above
  // 0.0001 has at most 17 significant digits), a sign and the point.
  auto written = std::to_chars(out, out + kScratchBytes - 2, value, std::chars_format::fixed);
  if (written.ec != std::errc()) return std::nullopt;
  size_t length = static_cast<size_t>(written.ptr - out);
  int digits = 0;
  bool point = false;
  for (const char* at = out; at < written.ptr; ++at) {
    if (*at == '.') {
      point = true;
    } else if (*at >= '1' && *at <= '9') {
      ++digits;
    } else if (*at == '0' && digits > 0) {
      ++digits;
    }
  }
  if (digits > 15) {
    own = shortestRealText(value);
    return own;
  }
  if (!point) {
    out[length++] = '.';
    out[length++] = '0';
  }
  return std::string_view(out, length);
}

// The text of a column as SQLite gives it, except that a real whose text would not read back
// as the same number gets the shortest text that does (SQLite writes 15 digits). A number is
// written into scratch (kScratchBytes) where that gives the same text as SQLite's, sparing
// SQLite's printf and the reading back; `own` holds a text made otherwise. The view stays
// valid until the row changes or either is reused.
// The type is the cell's, asked before its text: SQLite's answer is undefined after it
// converted the value to a text.
std::string_view columnText(const Cell& cell, int type, std::string& own, char* scratch) {
  if (type == SQLITE_INTEGER) {
    auto written = std::to_chars(scratch, scratch + kScratchBytes, cell.integer());
    return std::string_view(scratch, static_cast<size_t>(written.ptr - scratch));
  }
  if (type == SQLITE_FLOAT) {
    const double value = cell.real();
    if (std::optional<std::string_view> quick = quickRealText(value, scratch, own)) return *quick;
    const auto* text = reinterpret_cast<const char*>(cell.text());
    if (std::strtod(text, nullptr) != value) {
      own = shortestRealText(value);
      return own;
    }
    return std::string_view(text, static_cast<size_t>(cell.bytes()));
  }
  const auto* text = reinterpret_cast<const char*>(cell.text());
  return std::string_view(text != nullptr ? text : "", static_cast<size_t>(cell.bytes()));
}

std::string hex(const void* data, size_t length) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < length; ++i) {
    unsigned char b = static_cast<const unsigned char*>(data)[i];
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Hands out the next piece of a variable-length value; terminator is the size of the NUL
// that ends a text piece (0 for binary).
SQLRETURN givePiece(std::string_view value, size_t terminator, SQLPOINTER buffer,
                    SQLLEN bufferLength, SQLLEN* indicator, Piece& piece,
                    Diagnostics& diagnostics) {
  if (piece.finished || (piece.offset > 0 && piece.offset >= value.size())) return SQL_NO_DATA;
  size_t left = value.size() - piece.offset;
  if (indicator != nullptr) *indicator = static_cast<SQLLEN>(left);
  size_t room = bufferLength > 0 ? static_cast<size_t>(bufferLength) : 0;
  room = room >= terminator ? room - terminator : 0;
  if (terminator == 2) room &= ~size_t{1};  // whole UTF-16 units only
  size_t copied = buffer == nullptr ? 0 : std::min(left, room);
  if (buffer != nullptr) {
    std::memcpy(buffer, value.data() + piece.offset, copied);
    if (terminator > 0 && static_cast<size_t>(bufferLength) >= terminator) {
      std::memset(static_cast<char*>(buffer) + copied, 0, terminator);
    }
  }
  piece.offset += copied;
  if (copied < left) {
    return diagnostics.add("01004", "String data, right truncated", SQL_SUCCESS_WITH_INFO);
  }
  piece.finished = true;
  return SQL_SUCCESS;
}

template <typename T>
SQLRETURN giveFixed(T value, SQLPOINTER buffer, SQLLEN* indicator, Piece& piece) {
  if (piece.finished) return SQL_NO_DATA;
  if (buffer != nullptr) std::memcpy(buffer, &value, sizeof value);
  if (indicator != nullptr) *indicator = sizeof value;
  piece.finished = true;
  return SQL_SUCCESS;
}

// "YYYY-MM-DD", "HH:MM:SS" and "YYYY-MM-DD HH:MM:SS.fff" (or with a "T"), as SQLite keeps them.
bool parseTimestamp(const std::string& text, SQL_TIMESTAMP_STRUCT& out, bool timeOnly) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  double fraction = 0;
  const char* at = text.c_str();
  int used = 0;
  if (!timeOnly) {
    if (std::sscanf(at, "%4d-%2d-%2d%n", &year, &month, &day, &used) != 3) return false;
    at += used;
    if (*at == ' ' || *at == 'T') ++at;
  }
  if (*at != '\0') {
    if (std::sscanf(at, "%2d:%2d:%2d%n", &hour, &minute, &second, &used) != 3) return false;
    at += used;
    if (*at == '.') fraction = std::strtod(at, nullptr);
  }
  out.year = static_cast<SQLSMALLINT>(year);
  out.month = static_cast<SQLUSMALLINT>(month);
  out.day = static_cast<SQLUSMALLINT>(day);
  out.hour = static_cast<SQLUSMALLINT>(hour);
  out.minute = static_cast<SQLUSMALLINT>(minute);
  out.second = static_cast<SQLUSMALLINT>(second);
  out.fraction = static_cast<SQLUINTEGER>(fraction * 1e9 + 0.5);
  return true;
}

}  // namespace

size_t fixedSize(SQLSMALLINT cType) {
  switch (cType) {
    case SQL_C_BIT:
    case SQL_C_TINYINT:
    case SQL_C_STINYINT:
    case SQL_C_UTINYINT:
      return 1;
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
    case SQL_C_USHORT:
      return sizeof(SQLSMALLINT);
    case SQL_C_LONG:
    case SQL_C_SLONG:
    case SQL_C_ULONG:
      return sizeof(SQLINTEGER);
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT:
      return sizeof(SQLBIGINT);
    case SQL_C_FLOAT:
      return sizeof(SQLREAL);
    case SQL_C_DOUBLE:
      return sizeof(SQLDOUBLE);
    case SQL_C_DATE:
    case SQL_C_TYPE_DATE:
      return sizeof(SQL_DATE_STRUCT);
    case SQL_C_TIME:
    case SQL_C_TYPE_TIME:
      return sizeof(SQL_TIME_STRUCT);
    case SQL_C_TIMESTAMP:
    case SQL_C_TYPE_TIMESTAMP:
      return sizeof(SQL_TIMESTAMP_STRUCT);
    default:
      return 0;
  }
}

SQLRETURN bindValue(sqlite3_stmt* statement, int index, const Binding& binding,
                    std::string* copy, BoundBuffer* bound, Diagnostics& diagnostics) {
  BoundBuffer last;
  if (bound != nullptr) std::swap(last, *bound);
  SQLLEN length = binding.indicator != nullptr ? *binding.indicator : SQL_NTS;
  if (length == SQL_NULL_DATA || binding.buffer == nullptr) {
    return sqlite3_bind_null(statement, index) == SQLITE_OK ? SQL_SUCCESS : SQL_ERROR;
  }
  if (length == SQL_DATA_AT_EXEC || length <= SQL_LEN_DATA_AT_EXEC_OFFSET) {
    return diagnostics.add("HYC00", "Optional feature not implemented (data at execution)");
  }
  const void* data = binding.buffer;
  int code = SQLITE_OK;
  switch (binding.cType) {
    case SQL_C_CHAR:
    case SQL_C_DEFAULT: {
      // Every SQL type is bound as text: the column's affinity then converts it as SQLite
      // converts a quoted literal. Only an infinity for a floating-point parameter is bound
      // as the number, which the affinity would keep as text.
      const char* text = static_cast<const char*>(data);
      size_t size = length >= 0 ? static_cast<size_t>(length)
                    : binding.bufferLength > 0
                        ? strnlen(text, static_cast<size_t>(binding.bufferLength))
                        : std::strlen(text);
      if (std::optional<double> infinity; isFloatingType(binding.sqlType) &&
                                          (infinity = infinityText({text, size}))) {
        code = sqlite3_bind_double(statement, index, *infinity);
        break;
      }
      if (copy != nullptr) {
        text = copy->assign(text, size).data();
      } else if (bound != nullptr) {
        *bound = BoundBuffer{text, size, false};
        if (*bound == last) return SQL_SUCCESS;
      }
      code = sqlite3_bind_text64(statement, index, text, size, SQLITE_STATIC, SQLITE_UTF8);
      break;
    }
    case SQL_C_WCHAR: {
      const auto* text = static_cast<const SQLWCHAR*>(data);
      size_t units = 0;
      if (length >= 0) {
        units = static_cast<size_t>(length) / sizeof(SQLWCHAR);
      } else {
        while (text[units] != 0) ++units;
      }
      std::string converted = utf16ToUtf8(text, units);
      if (copy == nullptr) {
        code = sqlite3_bind_text64(statement, index, converted.data(), converted.size(),
                                   SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
      }
      *copy = std::move(converted);
      code = sqlite3_bind_text64(statement, index, copy->data(), copy->size(), SQLITE_STATIC,
                                 SQLITE_UTF8);
      break;
    }
    case SQL_C_BINARY:
      // Bytes have no terminator: their length must be given.
      if (length < 0) {
        return diagnostics.add("HY090", "Invalid string or buffer length (binary parameter " +
                                            std::to_string(index) + ")");
      }
      // The buffer is never null here, nor is the copy's storage, so an empty value is an
      // empty blob, not NULL.
      if (copy != nullptr) {
        data = copy->assign(static_cast<const char*>(data), static_cast<size_t>(length)).data();
      } else if (bound != nullptr) {
        *bound = BoundBuffer{data, static_cast<size_t>(length), true};
        if (*bound == last) return SQL_SUCCESS;
      }
      code = sqlite3_bind_blob64(statement, index, data, static_cast<sqlite3_uint64>(length),
                                 SQLITE_STATIC);
      break;
    case SQL_C_BIT:
    case SQL_C_UTINYINT:
      code = sqlite3_bind_int64(statement, index, *static_cast<const unsigned char*>(data));
      break;
    case SQL_C_TINYINT:
    case SQL_C_STINYINT:
      code = sqlite3_bind_int64(statement, index, *static_cast<const signed char*>(data));
      break;
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
      code = sqlite3_bind_int64(statement, index, *static_cast<const SQLSMALLINT*>(data));
      break;
    case SQL_C_USHORT:
      code = sqlite3_bind_int64(statement, index, *static_cast<const SQLUSMALLINT*>(data));
      break;
    case SQL_C_LONG:
    case SQL_C_SLONG:
      code = sqlite3_bind_int64(statement, index, *static_cast<const SQLINTEGER*>(data));
      break;
    case SQL_C_ULONG:
      code = sqlite3_bind_int64(statement, index, *static_cast<const SQLUINTEGER*>(data));
      break;
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT:
      code = sqlite3_bind_int64(statement, index, *static_cast<const SQLBIGINT*>(data));
      break;
    case SQL_C_DOUBLE:
      code = sqlite3_bind_double(statement, index, *static_cast<const SQLDOUBLE*>(data));
      break;
    case SQL_C_FLOAT:
      code = sqlite3_bind_double(statement, index, *static_cast<const SQLREAL*>(data));
      break;
    case SQL_C_TYPE_DATE:
    case SQL_C_DATE: {
      const auto* d = static_cast<const SQL_DATE_STRUCT*>(data);
      char text[32];
      std::snprintf(text, sizeof text, "%04d-%02u-%02u", d->year, d->month, d->day);
      code = sqlite3_bind_text(statement, index, text, -1, SQLITE_TRANSIENT);
      break;
    }
    case SQL_C_TYPE_TIME:
    case SQL_C_TIME: {
      const auto* t = static_cast<const SQL_TIME_STRUCT*>(data);
      char text[32];
      std::snprintf(text, sizeof text, "%02u:%02u:%02u", t->hour, t->minute, t->second);
      code = sqlite3_bind_text(statement, index, text, -1, SQLITE_TRANSIENT);
      break;
    }
    case SQL_C_TYPE_TIMESTAMP:
    case SQL_C_TIMESTAMP: {
      const auto* t = static_cast<const SQL_TIMESTAMP_STRUCT*>(data);
      char text[64];
      int n = std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u", t->year,
                            t->month, t->day, t->hour, t->minute, t->second);
      if (t->fraction != 0) {
        std::snprintf(text + n, sizeof text - static_cast<size_t>(n), ".%03u",
                      t->fraction / 1000000);
      }
      code = sqlite3_bind_text(statement, index, text, -1, SQLITE_TRANSIENT);
      break;
    }
    default:
      return diagnostics.add("HYC00", "Optional feature not implemented (parameter C type " +
                                          std::to_string(binding.cType) + ")");
  }
  if (code != SQLITE_OK) {
    if (bound != nullptr) *bound = BoundBuffer{};
    return diagnostics.add("HY000", std::string(sqlite3_errstr(code)) + " (" +
                                        std::to_string(code) + ")");
  }
  return SQL_SUCCESS;
}

SQLRETURN readValue(const Cell& cell, SQLSMALLINT cType, SQLPOINTER buffer, SQLLEN bufferLength,
                    SQLLEN* indicator, Piece& piece, Diagnostics& diagnostics) {
  int type = cell.type();
  if (type == SQLITE_NULL) {
    if (piece.finished) return SQL_NO_DATA;
    if (indicator == nullptr) {
      return diagnostics.add("22002", "Indicator variable required but not supplied");
    }
    *indicator = SQL_NULL_DATA;
    piece.finished = true;
    return SQL_SUCCESS;
  }
  switch (cType) {
    case SQL_C_CHAR:
    case SQL_C_DEFAULT:
    case SQL_C_WCHAR: {
      // A value converted for the buffer (a real's shortest text, a blob's hex text, UTF-16)
      // is made once and kept for the pieces that follow.
      std::string own;
      char scratch[kScratchBytes];
      std::string_view text;
      if (piece.converted) {
        text = *piece.converted;
      } else {
        if (type == SQLITE_BLOB) {
          own = hex(cell.blob(), static_cast<size_t>(cell.bytes()));
          text = own;
        } else {
          text = columnText(cell, type, own, scratch);
        }
        if (cType == SQL_C_WCHAR) {
          text = piece.converted.emplace(
              utf8ToUtf16Bytes(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
        } else if (!own.empty()) {
          text = piece.converted.emplace(std::move(own));
        } else if (text.data() == scratch &&
                   (buffer == nullptr || static_cast<SQLLEN>(text.size()) >= bufferLength)) {
          // Read in pieces: the rest is handed out from a copy that outlives this call.
          text = piece.converted.emplace(text);
        }
      }
      return givePiece(text, cType == SQL_C_WCHAR ? sizeof(SQLWCHAR) : 1, buffer, bufferLength,
                       indicator, piece, diagnostics);
    }
    case SQL_C_BINARY: {
      const void* data = type == SQLITE_BLOB ? cell.blob() : cell.text();
      std::string_view bytes(static_cast<const char*>(data),
                             static_cast<size_t>(cell.bytes()));
      return givePiece(bytes, 0, buffer, bufferLength, indicator, piece, diagnostics);
    }
    case SQL_C_BIT:
      return giveFixed<unsigned char>(cell.integer() != 0, buffer,
                                      indicator, piece);
    case SQL_C_UTINYINT:
    case SQL_C_TINYINT:
    case SQL_C_STINYINT:
      return giveFixed(static_cast<signed char>(cell.integer()), buffer,
                       indicator, piece);
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
    case SQL_C_USHORT:
      return giveFixed(static_cast<SQLSMALLINT>(cell.integer()), buffer,
                       indicator, piece);
    case SQL_C_LONG:
    case SQL_C_SLONG:
    case SQL_C_ULONG:
      return giveFixed(static_cast<SQLINTEGER>(cell.integer()), buffer,
                       indicator, piece);
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT:
      return giveFixed(static_cast<SQLBIGINT>(cell.integer()), buffer,
                       indicator, piece);
    case SQL_C_DOUBLE:
      return giveFixed(cell.real(), buffer, indicator, piece);
    case SQL_C_FLOAT:
      return giveFixed(static_cast<SQLREAL>(cell.real()), buffer,
                       indicator, piece);
    case SQL_C_TYPE_DATE:
    case SQL_C_DATE:
    case SQL_C_TYPE_TIME:
    case SQL_C_TIME:
    case SQL_C_TYPE_TIMESTAMP:
    case SQL_C_TIMESTAMP: {
      bool timeOnly = cType == SQL_C_TYPE_TIME || cType == SQL_C_TIME;
      SQL_TIMESTAMP_STRUCT stamp{};
      std::string own;
      char scratch[kScratchBytes];
      if (!parseTimestamp(std::string(columnText(cell, type, own, scratch)), stamp, timeOnly)) {
        return diagnostics.add("22018", "Invalid character value for cast");
      }
      if (cType == SQL_C_TYPE_DATE || cType == SQL_C_DATE) {
        return giveFixed(SQL_DATE_STRUCT{stamp.year, stamp.month, stamp.day}, buffer, indicator,
                         piece);
      }
      if (timeOnly) {
        return giveFixed(SQL_TIME_STRUCT{stamp.hour, stamp.minute, stamp.second}, buffer,
                         indicator, piece);
      }
      return giveFixed(stamp, buffer, indicator, piece);
    }
    default:
      return diagnostics.add("HYC00", "Optional feature not implemented (result C type " +
                                          std::to_string(cType) + ")");
  }
}

void KeptCells::keep(sqlite3_stmt* statement, int column, size_t row, size_t rows) {
  if (cells_.empty()) {
    columns_ = sqlite3_column_count(statement);
    cells_.resize(rows * static_cast<size_t>(columns_));
  }
  cells_[row * static_cast<size_t>(columns_) + static_cast<size_t>(column)].reset(
      sqlite3_value_dup(sqlite3_column_value(statement, column)));
}

sqlite3_value* KeptCells::at(size_t row, int column) const {
  size_t index = row * static_cast<size_t>(columns_) + static_cast<size_t>(column);
  return index < cells_.size() ? cells_[index].get() : nullptr;
}

}  // namespace standin
