#include "standin/Diagnostics.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace {

// Python and other clients may use connections from several threads.
struct Store {
  std::mutex mutex;
  std::unordered_map<SQLHANDLE, Diagnostic> byHandle;
  std::atomic<size_t> size{0};
};

Store& store() {
  static Store instance;
  return instance;
}

}  // namespace

void postDiagnostic(SQLHANDLE handle, Diagnostic diagnostic) {
  Store& s = store();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.byHandle[handle] = std::move(diagnostic);
  s.size = s.byHandle.size();
}

void forgetDiagnostic(SQLHANDLE handle) {
  Store& s = store();
  if (handle == SQL_NULL_HANDLE || s.size.load(std::memory_order_relaxed) == 0) return;
  std::lock_guard<std::mutex> lock(s.mutex);
  s.byHandle.erase(handle);
  s.size = s.byHandle.size();
}

bool findDiagnostic(SQLHANDLE handle, Diagnostic* diagnostic) {
  Store& s = store();
  if (handle == SQL_NULL_HANDLE || s.size.load(std::memory_order_relaxed) == 0) return false;
  std::lock_guard<std::mutex> lock(s.mutex);
  auto found = s.byHandle.find(handle);
  if (found == s.byHandle.end()) return false;
  *diagnostic = found->second;
  return true;
}

bool takeDiagnostic(SQLHANDLE handle, Diagnostic* diagnostic) {
  if (!findDiagnostic(handle, diagnostic)) return false;
  forgetDiagnostic(handle);
  return true;
}

SQLRETURN copyOut(const std::string& text, SQLCHAR* buffer, SQLSMALLINT bufferLength,
                  SQLSMALLINT* length) {
  if (length != nullptr) *length = static_cast<SQLSMALLINT>(text.size());
  if (buffer == nullptr || bufferLength <= 0) return SQL_SUCCESS;
  size_t room = static_cast<size_t>(bufferLength) - 1;
  size_t copied = text.size() < room ? text.size() : room;
  std::memcpy(buffer, text.data(), copied);
  buffer[copied] = '\0';
  return copied < text.size() ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

SQLRETURN diagnosticRecord(const Diagnostic& diagnostic, SQLSMALLINT recordNumber,
                           SQLCHAR* sqlState, SQLINTEGER* nativeError, SQLCHAR* messageText,
                           SQLSMALLINT bufferLength, SQLSMALLINT* textLength) {
  if (recordNumber < 1) return SQL_ERROR;
  if (recordNumber > 1) return SQL_NO_DATA;
  if (sqlState != nullptr) copyOut(diagnostic.sqlState, sqlState, 6, nullptr);
  if (nativeError != nullptr) *nativeError = 0;
  return copyOut(diagnostic.message, messageText, bufferLength, textLength);
}

SQLRETURN diagnosticField(const Diagnostic& diagnostic, SQLSMALLINT recordNumber,
                          SQLSMALLINT identifier, SQLPOINTER info, SQLSMALLINT bufferLength,
                          SQLSMALLINT* stringLength) {
  if (recordNumber == 0) {
    switch (identifier) {
      case SQL_DIAG_NUMBER:
        *static_cast<SQLINTEGER*>(info) = 1;
        return SQL_SUCCESS;
      case SQL_DIAG_RETURNCODE:
        *static_cast<SQLRETURN*>(info) = diagnostic.returnCode;
        return SQL_SUCCESS;
      default:
        return SQL_ERROR;
    }
  }
  if (recordNumber > 1) return SQL_NO_DATA;
  if (recordNumber < 0) return SQL_ERROR;
  auto* text = static_cast<SQLCHAR*>(info);
  switch (identifier) {
    case SQL_DIAG_SQLSTATE:
      return copyOut(diagnostic.sqlState, text, bufferLength, stringLength);
    case SQL_DIAG_MESSAGE_TEXT:
      return copyOut(diagnostic.message, text, bufferLength, stringLength);
    case SQL_DIAG_NATIVE:
      *static_cast<SQLINTEGER*>(info) = 0;
      return SQL_SUCCESS;
    case SQL_DIAG_CLASS_ORIGIN:
      return copyOut("ISO 9075", text, bufferLength, stringLength);
    case SQL_DIAG_SUBCLASS_ORIGIN:
      // The HY class is ODBC's own; 01004 comes from the SQL standard.
      return copyOut(diagnostic.sqlState.starts_with("HY") ? "ODBC 3.0" : "ISO 9075", text,
                     bufferLength, stringLength);
    case SQL_DIAG_CONNECTION_NAME:
    case SQL_DIAG_SERVER_NAME:
      return copyOut("", text, bufferLength, stringLength);
    default:
      return SQL_ERROR;
  }
}
