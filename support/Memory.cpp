#include "support/Memory.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "support/Messages.h"
#include "support/ProcessExit.h"

namespace rowhaul {

namespace {

bool reportInProgress = false;

// The report runs when memory is gone, so it neither formats through stdio nor allocates.
void writeRaw(const char* text, size_t length) {
  while (length > 0) {
    ssize_t written = ::write(STDOUT_FILENO, text, length);
    if (written <= 0) return;  // write errors of the report are ignored
    text += written;
    length -= static_cast<size_t>(written);
  }
}

void writeText(const char* text) { writeRaw(text, std::strlen(text)); }

void writeDecimal(int32_t value) {
  char digits[12];
  char* end = digits + sizeof digits;
  char* start = end;
  // Work in the negative range so that INT32_MIN needs no special case.
  int64_t rest = value < 0 ? value : -static_cast<int64_t>(value);
  do {
    *--start = static_cast<char>('0' - rest % 10);
    rest /= 10;
  } while (rest != 0);
  if (value < 0) *--start = '-';
  writeRaw(start, static_cast<size_t>(end - start));
}

void outOfMemoryHandler() { exitWithFailure(); }

}  // namespace

void* allocateChecked(size_t size) {
  void* block = std::malloc(size);
  checkAllocation(block, static_cast<int32_t>(size), "unknown", 0);
  return block;
}

void checkAllocation(void* block, int32_t size, const char* file, int32_t line) {
  if (block) return;
  if (reportInProgress) exitWithFailure();
  reportInProgress = true;
  writeText("QMAlloc: Out of memory in file: ");
  writeText(file);
  writeText(" at line: ");
  writeDecimal(line);
  writeText(" while allocating: ");
  writeDecimal(size);
  writeText(" bytes\n");
  postMessage(CodeOutOfMemory, "Out of memory.");
  exitWithFailure();  // not reached: the fatal message ends the process
}

void installOutOfMemoryHandler() { std::set_new_handler(outOfMemoryHandler); }

}  // namespace rowhaul
