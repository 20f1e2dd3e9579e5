// libFuzzer entry for the script front end. Build with -DROWHAUL_FUZZ=ON and clang++.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

#include "tests/script/fuzz/ScriptFrontEnd.h"

// The parser and the model print on standard output; libFuzzer reports on standard error,
// so the former goes to /dev/null to keep the runs fast and the log readable.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  int null = ::open("/dev/null", O_WRONLY);
  if (null >= 0) {
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rowhaul::runScriptFrontEnd(data, size);
  return 0;
}
