#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// With no display, no toolkit platform and no script, a message box takes its default
// answer and reaches the sink; a dialog is cancelled; the program ends.
TEST(BatchRunTest, NoDisplayNoScriptTakesDefaultsAndReports) {
  const char* bin = std::getenv("VX_BIN");
  ASSERT_NE(bin, nullptr);
  for (const char* ui : {"", "VX_UI=qt QT_QPA_PLATFORM=offscreen"}) {
    std::string cmd = std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ") + ui + " timeout 20 " + bin +
                      "/framework_batch_probe 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    int status = pclose(p);
    EXPECT_NE(WEXITSTATUS(status), 124) << "hung: " << out;
    EXPECT_NE(out.find("logged 700 answer 7 default 1: Continue with the defaults?"), std::string::npos) << ui << out;
    EXPECT_NE(out.find("answer 7 dialog 2"), std::string::npos) << ui << out;
  }
}

}  // namespace
