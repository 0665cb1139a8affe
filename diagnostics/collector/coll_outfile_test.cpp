// The message file: its path, numbered backups, the retry under colx.out, wrapping.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "diagnostics/collector/internal/coll_test_fixture.h"

namespace fs = std::filesystem;

namespace {

// Dir is the real folder that stands for "C:\\out".
class CollOutfile : public CollTest {
 protected:
  fs::path Dir() { return m_root.Drive('C') / "out"; }
  // Settings with only the output folder, so files carry their bare names.
  void UseOutDir(const char* dir = "C:\\out") {
    fs::create_directories(Dir());
    // Host and version point at empty strings, so Fill, which fills only null fields, leaves them
    // alone and they add nothing to the path.
    CollSettings s{};
    std::string out = dir;
    char none[] = "";
    s.out_dir = out.data();
    s.host_name = s.version = none;
    coll_load_settings(&s);
  }
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(Dir())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(CollOutfile, PathFromTheLoadedSettings) {
  CollSettings s{};
  // The first character of the version is dropped, so "ybh" contributes "bh".
  char out[] = "C:\\work", host[] = "HOST1", version[] = "ybh", server[] = "S1";
  s.out_dir = out;
  s.host_name = host;
  s.version = version;
  s.server_id = server;
  coll_load_settings(&s);
  char buf[kCollPathMax];
  EXPECT_STREQ(coll_outfile_path(buf, "col.out"), "C:\\work\\HOST1_bh_S1_col.out");
  // A null buffer returns the function's static buffer.
  EXPECT_STREQ(coll_outfile_path(nullptr, "x"), "C:\\work\\HOST1_bh_S1_x");
}

// Each row opens the file kept + 3 times and writes "run i" after each open. col.out ends with the
// last run (kept + 2), col.ou1 holds the run before it, and nothing beyond kept survives. For
// example, "3" leaves col.out and col.ou1 to col.ou3.
TEST_F(CollOutfile, BackupsFollowCollNumoutbak) {
  struct Row {
    const char* value;
    bool slot4;
    int kept;
  } rows[] = {{"-25", false, 25}, {"-5", false, 0}, {"12", false, 9}, {nullptr, false, 1},
              {nullptr, true, 5}, {"0", false, 0}, {"3", false, 3}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.value ? r.value : (r.slot4 ? "unset, slot 4" : "unset"));
    coll_internal::ResetState();
    fs::remove_all(Dir());
    UseOutDir();
    vxtest::ScopedEnv n("COLL_NUMOUTBAK", r.value);
    coll_debug().debug_levels[kCollDebugOutfile] = r.slot4;
    for (int i = 0; i < r.kept + 3; ++i) {
      ASSERT_NE(coll_open_outfile(nullptr), nullptr);
      // Level '-' writes no header, so each file holds exactly "run i".
      coll_log_message(nullptr, nullptr, 0, "-", nullptr, "run %d", i);
    }
    std::vector<std::string> expected = {"col.out"};
    for (int k = 1; k <= r.kept; ++k) expected.push_back("col.ou" + std::to_string(k));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Files(), expected);
    EXPECT_EQ(FileText("C:\\out\\col.out"), "run " + std::to_string(r.kept + 2) + "\r\n");
    if (r.kept > 0) {
      EXPECT_EQ(FileText("C:\\out\\col.ou1"), "run " + std::to_string(r.kept + 1) + "\r\n");
    }
  }
}

// "blocker" is a file, so any path through it fails to open. The retry then opens colx.out inside
// out_dir.
TEST_F(CollOutfile, RetriesUnderColxOutThenFallsBackToStandardOutput) {
  UseOutDir();
  vxtest::WriteFile(Dir() / "blocker", "a plain file");  // a folder path through it fails, even as root
  ::testing::internal::CaptureStdout();
  ASSERT_NE(coll_open_outfile("blocker\\x.out"), nullptr);
  coll_log_message(nullptr, nullptr, 0, "-", nullptr, "kept");
  std::fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Cannot open the message output file C:\\out\\blocker\\x.out\n");
  EXPECT_EQ(FileText("C:\\out\\colx.out"), "kept\r\n");

  coll_internal::ResetState();
  // With out_dir inside the blocker, col.out and colx.out both fail. Only one notice is printed,
  // and the message then goes to standard output.
  UseOutDir("C:\\out\\blocker");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(coll_open_outfile(nullptr), nullptr);
  coll_log_message(nullptr, nullptr, 0, "iP", "abc0001", "to the console");
  std::fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Cannot open the message output file C:\\out\\blocker\\col.out\nABC0001I to the console\n");
}

// With a limit of 3 and 2 backups, m4 triggers the wrap: m1 to m3 move to col.ou1, and m4 follows
// the wrap notice in the new col.out. The regex removes the source position from the notice's
// header.
TEST_F(CollOutfile, WrapsAtTheLimit) {
  UseOutDir();
  Set("COLL_WRAPLINES", "3");
  Set("COLL_NUMOUTBAK", "2");
  coll_open_outfile(nullptr);
  for (int i = 1; i <= 4; ++i) coll_log_message(nullptr, nullptr, 0, "-", nullptr, "m%d", i);
  EXPECT_EQ(FileText("C:\\out\\col.ou1"), "m1\r\nm2\r\nm3\r\n");
  std::string wrapped = std::regex_replace(FileText("C:\\out\\col.out"), std::regex(R"(COLL_OUTFILE\(\d+\) )"), "");
  EXPECT_EQ(wrapped, "CGN5000I        File wrapped -- Tue Nov 14 22:13:20 2023\r\nm4\r\n");
  // The wrap message was the first counted in the new file: m7 is the fourth.
  for (const char* m : {"m5", "m6", "m7"}) coll_log_message(nullptr, nullptr, 0, "-", nullptr, "%s", m);
  // The wrap after m7 shifts the previous backup to col.ou2.
  EXPECT_EQ(FileText("C:\\out\\col.ou1").substr(0, 8), "CGN5000I");
  EXPECT_EQ(FileText("C:\\out\\col.ou2"), "m1\r\nm2\r\nm3\r\n");
}

// Both values give a limit of 0. The id " " suppresses the header. One open into an emptied folder
// leaves only col.out, so any other file would have to come from a wrap.
TEST_F(CollOutfile, ZeroOrNegativeLimitNeverWraps) {
  for (const char* v : {"0", "-4"}) {
    SCOPED_TRACE(v);
    coll_internal::ResetState();
    fs::remove_all(Dir());
    UseOutDir();
    vxtest::ScopedEnv limit("COLL_WRAPLINES", v);
    coll_open_outfile(nullptr);
    for (int i = 0; i < 20; ++i) coll_log_short('i', " ", "x");
    EXPECT_EQ(Files(), std::vector<std::string>{"col.out"});
  }
}

}  // namespace
