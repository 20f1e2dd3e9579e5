#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "model/TableDirective.h"
#include "tests/common/StdoutCapture.h"
#include "tests/common/TestSupport.h"
#include "tests/script/fuzz/ScriptFrontEnd.h"

namespace rowhaul {
namespace {

namespace fs = std::filesystem;

// Runs every file of the folder through the front end; sanitizers catch what went wrong.
void replayFolder(const std::string& folder, bool mustParse) {
  fs::path root = fs::path(ROWHAUL_SOURCE_DIR) / folder;
  for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().string());
    std::string bytes = readFile(entry.path().string());
    StdoutCapture capture;
    int result = runScriptFrontEnd(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    std::string output = capture.finish();
    if (mustParse) {
      EXPECT_EQ(result, 0) << output;
    } else {
      EXPECT_TRUE(result == 0 || result == 1) << result;
    }
    EXPECT_TRUE(directiveList().empty());
  }
}

TEST(FuzzReplay, SeedScriptsParse) { replayFolder("tests/script/fuzz/corpus", true); }

// Inputs kept from fuzzing: each one that ever broke the front end, and hard cases worth
// keeping (stack overflow with values on the stack, unclosed constructs, variable cycles).
TEST(FuzzReplay, KeptInputsRunCleanly) {
  replayFolder("tests/script/fuzz/regressions", false);
}

}  // namespace
}  // namespace rowhaul
