// Standard output and standard error held back together, to be shown later in the order they
// were written, or never. The copy pass holds them while it evaluates a row whose rows in front
// still wait to be inserted: what the evaluation prints must come after what those inserts
// print, and not at all when one of them fails and ends the table, exactly as if every row had
// gone on its own. It holds them too while rows of a finished table wait for a commit that a
// later table makes (engine/SharedCommit): the table's summary may only count its rows once
// they are committed, and every line after it waits behind it. Every line of the tool goes
// through the C streams stdout and stderr, which a holding console points at the held text;
// holds nest, each giving back the streams it found. For the printing thread only.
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
  // Holds while it lives.
  class Hold {
   public:
    explicit Hold(HeldConsole& console) : console_(console) { console.hold(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold() { console_.release(); }

   private:
    HeldConsole& console_;
  };

  bool empty() const { return parts_.empty(); }
  // Writes the held text to the streams it was written to, in order, and forgets it.
  void show();
  // Before the process exits at a fatal error: every console holding lets go and shows what it
  // held, so that the lines before the error, and the error's own, are not lost.
  static void showAllHeld();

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
  HeldConsole* outer_ = nullptr;  // the console that held when this one began to
  static HeldConsole* innermost_;
};

}  // namespace rowhaul
