// Collects what the code under test writes to standard output within one scope of the test
// process, for tests of code that prints its own lines (the scanner, the parser, the model,
// the console message handler). Standard output goes to a temporary file meanwhile: unlike a
// pipe, a file never fills up and stalls a writer that prints more than the reader has taken.
#pragma once

#include <string>

class StdoutCapture {
 public:
  // Flushes what was printed before and puts the file in place of standard output.
  StdoutCapture();
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;
  // Gives standard output back when finish was not called.
  ~StdoutCapture();

  // Gives standard output back and returns everything written since the construction.
  std::string finish();

 private:
  int saved_ = -1;    // the descriptor standard output had before
  int capture_ = -1;  // the temporary file
};
