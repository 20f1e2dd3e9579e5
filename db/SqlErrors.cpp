#include "db/SqlErrors.h"

#include <sqlext.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "db/OdbcBinding.h"
#include "support/Messages.h"

namespace rowhaul {

namespace {

constexpr SQLSMALLINT kMessageBufferSize = 256;
// The Sybase-derived drivers put this tag before their own texts; it says nothing to a user.
constexpr char kVendorTag[] = "[Sybase]";
constexpr size_t kVendorTagLength = sizeof kVendorTag - 1;
constexpr char kLoginRejectedState[] = "28000";

int signedCode(SQLRETURN returnCode) { return static_cast<int16_t>(returnCode); }

void postWithoutMessage(SQLRETURN returnCode) {
  MessageStream(CodeSqlError) << "SQL error occurred (" << signedCode(returnCode)
                              << "), no message exists.";
}

void postUnreadable(SQLRETURN returnCode) {
  MessageStream(CodeSqlError) << "SQL error occurred (" << signedCode(returnCode)
                              << "), unable to access error information.";
}

}  // namespace

void postDiagnostics(OdbcBinding* binding, SQLHENV environment, SQLHDBC connection,
                     SQLHSTMT statement, SQLRETURN returnCode, int* loginRejected) {
  if (!binding) {
    postWithoutMessage(returnCode);
    return;
  }
  bool first = true;
  for (;;) {
    SQLCHAR state[6] = {};
    SQLCHAR message[kMessageBufferSize] = {};
    SQLINTEGER nativeError = 0;  // read but not shown
    SQLSMALLINT length = 0;
    SQLRETURN diagnostic = binding->SQLError(environment, connection, statement, state,
                                             &nativeError, message, kMessageBufferSize, &length);
    if (diagnostic == SQL_NO_DATA_FOUND) {
      if (first) postWithoutMessage(returnCode);
      return;
    }
    // SQL_SUCCESS_WITH_INFO included: a text longer than the buffer is not shown cut short.
    if (diagnostic != SQL_SUCCESS) {
      postUnreadable(returnCode);
      return;
    }
    first = false;
    state[5] = '\0';
    const char* text = reinterpret_cast<const char*>(message);
    size_t textLength =
        static_cast<size_t>(std::clamp<SQLSMALLINT>(length, 0, kMessageBufferSize - 1));
    if (textLength >= kVendorTagLength && std::memcmp(text, kVendorTag, kVendorTagLength) == 0) {
      text += kVendorTagLength;
      textLength -= kVendorTagLength;
    }
    const char* stateText = reinterpret_cast<const char*>(state);
    if (loginRejected && *loginRejected == 0 && std::strcmp(stateText, kLoginRejectedState) == 0) {
      *loginRejected = 1;
    }
    MessageStream(CodeSqlError) << "SQL error " << stateText << ": "
                                << std::string_view(text, textLength);
  }
}

}  // namespace rowhaul
