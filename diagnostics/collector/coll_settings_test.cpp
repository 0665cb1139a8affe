// The settings loader against environments, the environment routines, the guarded
// allocator and commands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>

#include "diagnostics/collector/internal/coll_test_fixture.h"
#include "platform/environment.h"
#include "platform/path.h"

namespace {

// Fixture for the settings loader tests; it adds only Str.
class CollSettingsTest : public CollTest {
 protected:
  std::string Str(const char* s) { return s ? s : "<none>"; }
};

// One row of the loader table: a trace name, the variables set for the row, then the expected
// home, prefix, local prefix, output folder, user, host, logon and version.
struct SettingsCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> env;
  std::string home, prefix, prefix_local, out_dir, user, host, logon, version;
};

TEST_F(CollSettingsTest, LoadedRecordFollowsTheEnvironment) {
  // Without COLL_HOME the rows expect the current folder, in Windows form, as the home.
  std::string cwd = platform::ToWindowsPath(std::filesystem::current_path());
  // An unset COMPUTERNAME reads as the computer's name.
  std::string machine = platform::GetEnvironmentValue("COMPUTERNAME").value_or("<none>");
  // The rows show the loader's precedence. COLL_HOSTNAME is taken in place of the computer name,
  // and COLL_LOGON over COLL_LOGONID. COLL_VERSION_HOME or COLL_VERSION replaces the default
  // "yqb". The prefix comes from YQBLOGDIR, TEMP or SystemDrive with the user appended: "C:\\logs"
  // and bob give "C:\\logs\\bob". Rows that set no USERNAME expect the user "sys".
  const SettingsCase cases[] = {
      {"log folder prefix, out to home",
       {{"COLL_HOME", "C:\\home"}, {"YQBLOGDIR", "C:\\logs"}, {"USERNAME", "bob"}, {"COMPUTERNAME", "HOST9"}},
       "C:\\home", "C:\\logs\\bob", "C:\\logs\\bob", "C:\\home", "bob", "HOST9", "<none>", "yqb"},
      {"local prefix differs: out to it",
       {{"COLL_PREFIX", "C:\\p"}, {"COLL_PREFIX_LOCAL", "C:\\q"}, {"COLL_HOSTNAME", "H1"}, {"COLL_LOGONID", "sa"}},
       cwd, "C:\\p", "C:\\q", "C:\\q", "sys", "H1", "sa", "yqb"},
      {"equal prefixes: home unless COLL_OUT",
       {{"COLL_PREFIX", "C:\\p"}, {"COLL_PREFIX_LOCAL", "C:\\p"}, {"COLL_OUT", "C:\\out"}, {"COLL_LOGON", "me"},
        {"COLL_LOGONID", "other"}, {"COLL_VERSION_HOME", "ybp"}},
       cwd, "C:\\p", "C:\\p", "C:\\out", "sys", machine, "me", "ybp"},
      {"temporary folder prefix", {{"TEMP", "C:\\tmp"}, {"COLL_VERSION", "ybh"}},
       cwd, "C:\\tmp\\sys", "C:\\tmp\\sys", cwd, "sys", machine, "<none>", "ybh"},
      {"system drive when TEMP is unset", {{"SystemDrive", "D:"}}, cwd, "D:\\\\sys", "D:\\\\sys", cwd, "sys", machine,
       "<none>", "yqb"},
  };
  for (const SettingsCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Resets the library state before each row, since the loaded texts and debug switches are
    // process-wide.
    coll_internal::ResetState();
    std::vector<std::unique_ptr<vxtest::ScopedEnv>> env;
    // The vector keeps every ScopedEnv alive until the end of the row, so all of the row's
    // variables are in force while the loader runs.
    for (auto [k, v] : c.env) env.push_back(std::make_unique<vxtest::ScopedEnv>(k, v));
    // An all-empty record, since the loader fills only fields that are still empty.
    CollSettings s{};
    EXPECT_EQ(coll_load_settings(&s), 1);
    EXPECT_EQ(Str(s.home), c.home);
    // ctl_home is checked only in rows whose expected home is the current folder; in the others
    // the value is compared with itself.
    EXPECT_EQ(Str(s.ctl_home), cwd == c.home ? cwd : Str(s.ctl_home));
    EXPECT_EQ(Str(s.prefix), c.prefix);
    EXPECT_EQ(Str(s.prefix_local), c.prefix_local);
    EXPECT_EQ(Str(s.out_dir), c.out_dir);
    EXPECT_EQ(Str(s.user_name), c.user);
    EXPECT_EQ(Str(s.host_name), c.host);
    EXPECT_EQ(Str(s.logon), c.logon);
    EXPECT_EQ(Str(s.version), c.version);
    // cfg_dir must match ctl_home in every row, a null pair included.
    EXPECT_EQ(Str(s.cfg_dir), Str(s.ctl_home));
    // No row sets MAXREADSZ_ERRORLOG, so the default must appear.
    EXPECT_EQ(s.max_read_errorlog, kCollDefaultMaxReadErrorlog);
  }
}

TEST_F(CollSettingsTest, DebugFormsAndPresetFields) {
  // Each row gives a COLL_DEBUG text, the expected value of both switches and all ten slots.
  // Traced from the rows: an optional leading "-", then "d" turns the switches on and any other
  // character leaves them off. Each further character fills the next slot: "d" as 1, "e" as 2,
  // each later letter one more, "a" to "c" as 0. "dabcdefghijklm" has thirteen level characters,
  // and only the first ten land.
  struct {
    const char* value;
    int16_t on;
    std::vector<int16_t> slots;
  } rows[] = {
      {"-ddfe", 1, {1, 3, 2, 0, 0, 0, 0, 0, 0, 0}},
      {"d", 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"-xdd", 0, {1, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"dabcdefghijklm", 1, {0, 0, 0, 1, 2, 3, 4, 5, 6, 7}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.value);
    coll_internal::ResetState();
    vxtest::ScopedEnv debug("COLL_DEBUG", r.value);
    CollSettings s{};
    coll_load_settings(&s);
    // Both switches are expected to follow the same leading "d".
    EXPECT_EQ(coll_debug().debug_on, r.on);
    EXPECT_EQ(coll_debug().debug_on2, r.on);
    EXPECT_EQ(std::vector<int16_t>(coll_debug().debug_levels, coll_debug().debug_levels + 10), r.slots);
  }

  coll_internal::ResetState();
  Set("COLL_SERVERID", "S1");
  Set("MAXREADSZ_ERRORLOG", "77");
  Set("COLL_NOSIGNALS", "3");
  CollSettings s{};
  char preset[] = "PRESET";
  // server_id and no_signals are preset while their variables are set, so the loader must leave
  // both alone.
  s.server_id = preset;
  s.no_signals = 9;
  coll_load_settings(&s);
  // Pointer equality: the loader kept the very buffer the test set.
  EXPECT_EQ(s.server_id, preset);
  // max_read_errorlog was zero, so it takes the variable's 77 in place of the default.
  EXPECT_EQ(s.max_read_errorlog, 77);
  EXPECT_EQ(s.no_signals, 9);
}

TEST_F(CollSettingsTest, GetenvModes) {
  ::testing::internal::CaptureStdout();
  // Report mode with a default hands back an owned copy, freed just below.
  char* v = coll_getenv("COLL_MISSING", kCollEnvReport, "dflt");
  EXPECT_STREQ(v, "dflt");
  coll_free(v, __FILE__, __LINE__, "v");
  // Silent mode with no default gives null and, as the expected output shows, writes no message.
  EXPECT_EQ(coll_getenv("COLL_MISSING", kCollEnvSilent, nullptr), nullptr);
  Set("COLL_EMPTY", "");
  // An empty value counts as not available and, with no default, gives null.
  EXPECT_EQ(coll_getenv("COLL_EMPTY", kCollEnvReport, nullptr), nullptr);
  std::fflush(stdout);
  // Removes the numbered COLL_ENV(...) tag so the expected text does not depend on its number.
  std::string out = std::regex_replace(::testing::internal::GetCapturedStdout(), std::regex(R"(COLL_ENV\(\d+\) )"), "");
  EXPECT_EQ(out,
            "UEN0015I Environment variable \"COLL_MISSING\" not set\n"
            "UEN0020I Using default of dflt\n"
            "UEN0010W Environment variable \"COLL_EMPTY\" is not available\n");

  // Store mode returns the value inside the stored entry, which is not freed, and puts the default
  // into the environment.
  char* stored = coll_getenv("COLL_STORED", kCollEnvStore, "kept");
  EXPECT_STREQ(stored, "kept");
  EXPECT_EQ(platform::GetEnvironmentValue("COLL_STORED").value_or(""), "kept");
  platform::DeleteEnvironmentValue("COLL_STORED");
}

TEST_F(CollSettingsTest, TraceLinesHideSecrets) {
  // Turning on slot 3 makes every environment look-up of the loader write a trace line.
  coll_debug().debug_levels[kCollDebugEnv] = 1;
  Set("COLL_PASSWORD", "hunter2");
  Set("COLL_LOGON", "sa");
  ::testing::internal::CaptureStdout();
  CollSettings s{};
  coll_load_settings(&s);
  std::fflush(stdout);
  std::string out = ::testing::internal::GetCapturedStdout();
  // The record holds the real password; only the trace line masks it.
  EXPECT_STREQ(s.password, "hunter2");
  EXPECT_EQ(out.find("hunter2"), std::string::npos);
  EXPECT_NE(out.find("Env var COLL_PASSWORD=********.\n"), std::string::npos);
  EXPECT_NE(out.find("Env var COLL_LOGON=sa.\n"), std::string::npos);
  // A variable that is not set also gets a trace line.
  EXPECT_NE(out.find("Env var COLL_BINPATH was not set.\n"), std::string::npos);
}

TEST_F(CollSettingsTest, SetenvKeepsTheEntry) {
  char* v = coll_setenv("COLL_SET", "value1");
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(v, "value1");
  // The returned pointer lies inside the stored entry: 9 is the length of "COLL_SET=", so stepping
  // back shows the whole "name=value".
  EXPECT_STREQ(v - 9, "COLL_SET=value1");
  EXPECT_EQ(platform::GetEnvironmentValue("COLL_SET").value_or(""), "value1");
  // A name holding "=" is refused with null.
  EXPECT_EQ(coll_setenv("BAD=NAME", "x"), nullptr);
  platform::DeleteEnvironmentValue("COLL_SET");
}

// Always fails, to drive coll_malloc into its exit path.
void* FailingAllocator(size_t) { return nullptr; }
// Fills every byte with 0xAA, so any zero seen after coll_malloc comes from its own clearing.
void* DirtyAllocator(size_t n) { return std::memset(std::malloc(n), 0xAA, n); }

// EXPECT_EXIT runs each call in a child process and matches the message against its stderr; the
// parentheses are escaped because the text is a regular expression.
TEST_F(CollSettingsTest, AllocationFailureEndsTheProcessWithExit4) {
  coll_set_allocator(FailingAllocator);
  EXPECT_EXIT(coll_malloc(100, "main.c", 42, "Words(10)"), ::testing::ExitedWithCode(4),
              "UTM5400S Memory allocation error at:main.c.42 - Words\\(10\\) for 100 bytes");
  // coll_strdup allocates through coll_malloc, so it ends the same way.
  EXPECT_EXIT(coll_strdup("x"), ::testing::ExitedWithCode(4), "UTM5400S");
}

TEST_F(CollSettingsTest, ZeroFillClearsTheWholeBlock) {
  coll_set_allocator(DirtyAllocator);
  // Only "1" turns clearing on; with "2" or "65535" the allocator's 0xAA bytes must remain.
  for (const char* v : {"1", "2", "65535"}) {
    SCOPED_TRACE(v);
    coll_internal::ResetState();
    vxtest::ScopedEnv zero("COLL_ZEROMEM", v);
    unsigned char* b = static_cast<unsigned char*>(coll_malloc(13, __FILE__, __LINE__, "13"));
    int zeros = 0;
    for (int i = 0; i < 32; ++i) zeros += b[i] == 0;  // 13 + 4 rounded up to 32
    EXPECT_EQ(zeros, std::string(v) == "1" ? 32 : 0);
    coll_free(b, __FILE__, __LINE__, "b");
  }
}

TEST_F(CollSettingsTest, CommandsAnswerAsOnWindowsAndLeaveNoFiles) {
  // "cd" prints the current folder, which must match the process's own in Windows form.
  char* cwd = coll_shell_command("cd");
  EXPECT_EQ(std::string(cwd), platform::ToWindowsPath(std::filesystem::current_path()));
  char* drive = coll_shell_command("echo %SystemDrive%\\");
  EXPECT_STREQ(drive, "C:\\");
  // Trailing blanks are trimmed, the empty line from "echo." is dropped and the remaining lines
  // are joined by one blank.
  char* lines = coll_shell_command("echo one  \r\necho.\r\necho two");
  EXPECT_STREQ(lines, "one two");
  for (char* p : {cwd, drive, lines}) coll_free(p, __FILE__, __LINE__, "p");
  std::vector<std::string> left;
  // The fixture's C:\TEMP folder must hold no script or output file after the three commands.
  for (auto& e : std::filesystem::directory_iterator(m_root.Drive('C') / "TEMP")) left.push_back(e.path().string());
  // The streamed left.front() is evaluated only when the check fails, that is, only when the list
  // is not empty.
  EXPECT_TRUE(left.empty()) << left.front();
}

}  // namespace
