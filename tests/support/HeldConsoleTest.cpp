// Both outputs held together: while consoles hold, nested or not, what is written to standard
// output and standard error waits, each console giving it back in the order it was written;
// a fatal exit shows what every console holds before the process ends.
#include "support/HeldConsole.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/ProcessExit.h"

namespace rowhaul {
namespace {

// Points both streams at one text for the scope, in the order written.
class BothStreams {
 public:
  BothStreams() : stream_(open_memstream(&text_, &size_)) {
    stdout = stream_;
    stderr = stream_;
  }
  ~BothStreams() {
    restore();
    std::free(text_);
  }
  std::string text() {
    std::fflush(stream_);
    return std::string(text_, size_);
  }
  void restore() {
    if (stream_ == nullptr) return;
    stdout = out_;
    stderr = error_;
    std::fclose(stream_);
    stream_ = nullptr;
  }

 private:
  FILE* out_ = stdout;
  FILE* error_ = stderr;
  char* text_ = nullptr;
  size_t size_ = 0;
  FILE* stream_;
};

TEST(HeldConsoleTest, NestedHoldsGiveTheLinesBackInTheOrderWritten) {
  BothStreams streams;
  std::string seen;
  {
    HeldConsole outer, inner;
    outer.hold();
    std::printf("out 1\n");
    std::fprintf(stderr, "error 1\n");
    {
      HeldConsole::Hold hold(inner);
      std::printf("out 2\n");
      std::fprintf(stderr, "error 2\n");
    }
    EXPECT_FALSE(inner.empty());
    inner.show();  // into outer, which still holds
    std::printf("out 3\n");
    seen = streams.text();
    outer.release();
    std::printf("out 4\n");
    outer.show();
  }
  EXPECT_EQ(seen, "");
  EXPECT_EQ(streams.text(), "out 4\nout 1\nerror 1\nout 2\nerror 2\nout 3\n");
}

TEST(HeldConsoleDeathTest, AFatalExitShowsWhatEveryConsoleHolds) {
  EXPECT_EXIT(
      {
        HeldConsole outer;
        HeldConsole inner;
        outer.hold();
        std::fprintf(stderr, "held first\n");
        inner.hold();
        std::fprintf(stderr, "held then\n");
        exitWithFailure();
      },
      testing::ExitedWithCode(1), "held first\nheld then\n");
}

}  // namespace
}  // namespace rowhaul
