// Standard output and standard error held back together, to be shown later in the order they
// were written. The copy pass holds them while rows of a finished table wait for a commit that
// a later table makes (engine/SharedCommit): the table's summary may only count its rows once
// they are committed, and every line after it waits behind it. Like HeldOutput, it points the
// C streams stdout and stderr at the held text while it holds. For the printing thread only.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace rowhaul {

class HeldConsole {
 public:
  HeldConsole();
  HeldConsole(const HeldConsole&) = delete;
  HeldConsole& operator=(const HeldConsole&) = delete;
  // Stops holding; what is still held is lost.
  ~HeldConsole();

  // From now on both streams go into the held text, until release(). Without streams of its
  // own (memory ran out) nothing is held: the lines go out at once.
  void hold();
  void release();
  // Writes the held text to the streams it was written to, in order, and forgets it.
  void show();

 private:
  struct Part {
    bool error;  // written to standard error
    std::string text;
  };
  struct Stream {
    HeldConsole* console;
    bool error;
  };

  static ssize_t append(void* cookie, const char* data, size_t size);
  FILE* open(Stream& stream);

  std::vector<Part> parts_;
  Stream outCookie_{this, false};
  Stream errorCookie_{this, true};
  FILE* out_ = nullptr;
  FILE* error_ = nullptr;
  FILE* savedOut_ = nullptr;
  FILE* savedError_ = nullptr;
  bool holding_ = false;
};

}  // namespace rowhaul
