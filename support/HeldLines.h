// Lines that must not reach standard output yet, held by the thread that prints them. The
// writers of a table (engine/TargetWriters) run on threads of their own, but what they print
// (the diagnostics and failure lines of an insert or a commit) belongs between the main
// thread's lines in row order: each writer holds its lines and the main thread prints them
// when their rows' turn comes. What a writer may print goes through printLine (the coded
// messages' console, the insert's failure lines).
#pragma once

#include <string>

namespace rowhaul {

// printf to standard output, or into the calling thread's HeldLines while it has one.
void printLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Flushes standard output, unless the calling thread holds its lines: a writer never touches
// stdout, which the main thread may point elsewhere meanwhile (support/HeldConsole.h).
void flushLines();

// Holds the lines the calling thread prints for as long as it lives (a holder made inside
// another holds until it goes, then the outer one holds again). Used on one thread only.
class HeldLines {
 public:
  HeldLines();
  HeldLines(const HeldLines&) = delete;
  HeldLines& operator=(const HeldLines&) = delete;
  ~HeldLines();

  bool empty() const { return text_.empty(); }
  // What was held, which is then forgotten.
  std::string take();

 private:
  friend void printLine(const char* format, ...);

  std::string text_;
  HeldLines* outer_;
};

// Writes held text on standard output.
void printHeld(const std::string& text);

}  // namespace rowhaul
