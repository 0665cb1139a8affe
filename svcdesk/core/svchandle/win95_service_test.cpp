/*
 * Exercises the Windows 9x service routines against the registry and process list of a test
 * computer root. Covered are parsing starter lines, listing and opening handles, changing start
 * types, building and removing registrations, and starting, finding and stopping real test
 * programs. Tests that start a program first install a built helper under the root's C drive, then
 * record its pid and image in m_started; TearDown ends any still alive and waits for it to vanish.
 * A fake clock, installed for a scope, lets tests check how long the start polling and the
 * terminator waits took.
 */
#include "svcdesk/core/svchandle/win95_service.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "platform/clock.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "tests/support/test_root.h"
#include "svcdesk/core/svchandle/process_terminator.h"
#include "tests/support/programs.h"

namespace fs = std::filesystem;
using platform::FakeClock;
using platform::ScopedClock;

namespace {

// The starter prefix, with a trailing blank; values are built by appending the quoted program and
// its arguments.
const char kStarter[] = R"("C:\VX\ycqstart95.exe" )";

CString RunServicesValue(const char* name) {
  platform::RegKey key;
  std::string v;
  if (key.Open(HKEY_LOCAL_MACHINE, kRunServicesKey) != ERROR_SUCCESS || key.QueryString(name, v) != ERROR_SUCCESS)
    return CString("<none>");
  return CString(v);
}

// Polls up to 1000 times, 5 ms apart, until no listed process has the image; false if it is still
// there after about 5 s.
bool Gone(const fs::path& image) {
  for (int i = 0; i < 1000; ++i) {
    bool found = false;
    for (const auto& e : platform::ListProcesses()) found = found || e.imagePath == image;
    if (!found) return true;
    usleep(5000);
  }
  return false;
}

class Win95ServiceTest : public ::testing::Test {
 protected:
  // Skips every test unless both helper programs are built.
  void SetUp() override {
    if (!vxtest::HaveProgram("probe") || !vxtest::HaveProgram("sleeper"))
      GTEST_SKIP() << "probe and sleeper of tests/doubles are not built (VX_BIN)";
  }
  // Installs a built test program as a service program under the computer root.
  fs::path Install(const char* program, const char* as) {
    // Programs go under drives/c/vx of the root, which the C:\VX paths in the values map to.
    fs::path target = m_root.path() / "drives/c/vx" / as;
    fs::create_directories(target.parent_path());
    fs::copy_file(vxtest::ProgramDir() / program, target, fs::copy_options::overwrite_existing);
    // Canonical, so it compares equal to the process image paths the code under test produces.
    return fs::canonical(target);
  }
  void TearDown() override {
    // Ends each started program still alive and waits for its image to vanish, so the next test
    // can't find it.
    for (const auto& [pid, image] : m_started)
      if (platform::IsProcessAlive(pid)) {
        platform::ProcessHandle h;
        if (platform::OpenProcess(pid, h) == ERROR_SUCCESS) h.Terminate(0);
        Gone(image);
      }
  }
  vxtest::TestRoot m_root;
  std::vector<std::pair<DWORD, fs::path>> m_started;
};

// The second case shows the blank before -NOAUTO staying in the command line; the first shows
// blanks at both ends trimmed away.
TEST_F(Win95ServiceTest, ReadsStarterCommandLines) {
  struct Case {
    const char* value;
    BOOL service;
    const char* program;
    const char* commandLine;
  } cases[] = {
      {R"(  "C:\VX\ycqstart95.exe" "C:\VX\Kxx.exe" -a b  )", TRUE, R"(C:\VX\KXX.EXE)", R"("C:\VX\Kxx.exe" -a b)"},
      {R"("C:\VX\YCQSTART95.EXE" "C:\VX\Kxx.exe" -a -NOAUTO)", TRUE, R"(C:\VX\KXX.EXE)", R"("C:\VX\Kxx.exe" -a )"},
      // Lower case is neither cut nor taken as manual.
      {R"("C:\VX\ycqstart95.exe" "C:\VX\Kxx.exe" -noauto)", TRUE, R"(C:\VX\KXX.EXE)", R"("C:\VX\Kxx.exe" -noauto)"},
      {R"("C:\VX\other.exe" "C:\VX\Kxx.exe")", FALSE, "", ""},
  };
  for (const auto& c : cases) {
    CStarterCommandLine p = ParseStarterCommandLine(c.value);
    EXPECT_EQ(p.bIsService, c.service) << c.value;
    EXPECT_STREQ(p.strProgramPath, c.program) << c.value;
    EXPECT_STREQ(p.strCommandLine, c.commandLine) << c.value;
  }
}

// Two registered services, a starter value without a recorded path, and a plain value without the
// starter: listing finds three, and open and find both ignore Plain.
TEST_F(Win95ServiceTest, ListsLooksUpAndChangesStartTypes) {
  ASSERT_TRUE(RegisterWin95Service("AgentA", R"(C:\VX\kxx.exe)", CString(kStarter) + R"("C:\VX\Kxx.exe" -x)"));
  ASSERT_TRUE(RegisterWin95Service("Lower", R"(C:\VX\low.exe)", CString(kStarter) + R"("C:\VX\low.exe" -noauto)"));
  // Not an emulated service: no starter name.
  platform::RegKey run;
  ASSERT_EQ(run.Create(HKEY_LOCAL_MACHINE, kRunServicesKey), ERROR_SUCCESS);
  ASSERT_EQ(run.SetString("Plain", R"("C:\VX\plain.exe")"), ERROR_SUCCESS);
  // No recorded path.
  ASSERT_EQ(run.SetString("Bare", CString(kStarter) + R"("C:\VX\bare.exe" -NOAUTO)"), ERROR_SUCCESS);

  // A capacity of 8 holds all three; the later run with capacity 1 shows that surplus handles are
  // dropped, not written.
  CServiceHandle* handles[8] = {};
  int count = 8;
  ASSERT_TRUE(EnumWin95Services(handles, &count));
  ASSERT_EQ(count, 3);
  for (int i = 0; i < count; ++i) {
    EXPECT_STRNE(handles[i]->GetServiceName(), "Plain");
    // Nothing runs these programs, so every handle reads as stopped.
    EXPECT_TRUE(handles[i]->IsStopped());
    delete handles[i];
  }
  count = 1;
  ASSERT_TRUE(EnumWin95Services(handles, &count));
  EXPECT_EQ(count, 1);
  delete handles[0];
  EXPECT_EQ(OpenWin95ServiceHandle("plain"), nullptr);
  EXPECT_EQ(FindWin95ServiceProcess("Plain"), kNoProcess);

  // Opened by a lower-case name; the handle keeps the registered spelling.
  std::unique_ptr<CWin95ServiceHandle> a(OpenWin95ServiceHandle("agenta"));
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->GetServiceName(), "AgentA");
  EXPECT_STREQ(a->GetDisplayName(), R"(C:\VX\kxx.exe)");
  // The parser upper-cases the program path; the name loses its folder and .EXE.
  EXPECT_STREQ(a->GetExecutablePath(), R"(C:\VX\KXX.EXE)");
  EXPECT_STREQ(a->GetExecutableName(), "KXX");
  EXPECT_STREQ(a->GetMachineName(), "");
  EXPECT_FALSE(a->SetLogOnAccount("LocalSystem", ""));
  EXPECT_STREQ(a->GetStartTypeText(), "Auto");

  // 3 appends " -NOAUTO", 2 takes it away again, 4 changes nothing.
  EXPECT_TRUE(a->SetStartType(3));
  // Each change is written back at once, so the stored value shows it.
  EXPECT_STREQ(RunServicesValue("AgentA"), CString(kStarter) + R"("C:\VX\Kxx.exe" -x -NOAUTO)");
  EXPECT_STREQ(a->GetStartTypeText(), "Manual");
  EXPECT_TRUE(a->SetStartType(4));
  EXPECT_STREQ(RunServicesValue("AgentA"), CString(kStarter) + R"("C:\VX\Kxx.exe" -x -NOAUTO)");
  EXPECT_TRUE(a->SetStartType(2));
  EXPECT_STREQ(RunServicesValue("AgentA"), CString(kStarter) + R"("C:\VX\Kxx.exe" -x)");

  std::unique_ptr<CWin95ServiceHandle> low(OpenWin95ServiceHandle("Lower"));
  DWORD type = 0;
  // A lower-case -noauto is not the flag, so Lower starts automatically and keeps it among its
  // arguments.
  EXPECT_TRUE(low->GetStartType(type));
  EXPECT_EQ(type, 2u);
  EXPECT_STREQ(low->GetProgramCommandLine(), R"("C:\VX\low.exe" -noauto)");

  std::unique_ptr<CWin95ServiceHandle> bare(OpenWin95ServiceHandle("Bare"));
  // Bare has no recorded path, so its display name is empty; its -NOAUTO makes it manual.
  EXPECT_STREQ(bare->GetDisplayName(), "");
  EXPECT_STREQ(bare->GetStartTypeText(), "Manual");
}

TEST_F(Win95ServiceTest, StartsFindsAndStopsTheProgram) {
  // Installed as kxx with no extension, while the value names C:\VX\KXX.EXE; the match depends on
  // the path mapping.
  fs::path image = Install("probe", "kxx");
  ASSERT_TRUE(RegisterWin95Service("Agent", R"(C:\VX\kxx.exe)", CString(kStarter) + R"("C:\VX\KXX.EXE" sleep 30000)"));
  std::unique_ptr<CWin95ServiceHandle> h(OpenWin95ServiceHandle("Agent"));
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(h->IsStopped());

  DWORD pid;
  {
    // The fake clock covers only the start; later waits use the real clock.
    FakeClock fake;
    ScopedClock use(fake);
    // Priority n keeps normal niceness; FALSE asks for no new console, so the program runs
    // detached.
    pid = StartWin95ServiceProcess(h->GetProgramCommandLine(), "n", FALSE);
    ASSERT_NE(pid, kNoProcess);
    EXPECT_EQ(fake.NowMs(), 2500u);  // one check after 500 ms, then 2000 ms more
  }
  m_started.emplace_back(pid, image);
  EXPECT_FALSE(RegisterAsServiceProcess(pid));  // no such call on this platform family
  // Found through a lower-case service name.
  EXPECT_EQ(FindWin95ServiceProcess("agent"), pid);
  // Takes the pid found in the process list and the started text.
  h->RefreshState();
  EXPECT_TRUE(h->IsStarted());
  EXPECT_EQ(h->GetProcessId(), pid);

  CServiceHandle* handles[4] = {};
  int count = 4;
  ASSERT_TRUE(EnumWin95Services(handles, &count));
  ASSERT_EQ(count, 1);
  // Listing marks the handle started by matching the running program.
  EXPECT_TRUE(handles[0]->IsStarted());
  delete handles[0];

  // The program takes the polite close.
  EXPECT_TRUE(h->Stop());
  // A successful stop reset the handle's id to kNoProcess and its text to stopped.
  EXPECT_TRUE(h->IsStopped());
  EXPECT_EQ(h->GetProcessId(), kNoProcess);
  EXPECT_TRUE(Gone(image));
  h->RefreshState();
  EXPECT_STREQ(h->GetStateText(), "Stopped");
  EXPECT_FALSE(StopWin95Service(pid));  // nothing left to end
}

// Like RunServicesValue, but for the recorded-path key.
CString InstallServicesValue(const char* name) {
  platform::RegKey key;
  std::string v;
  if (key.Open(HKEY_LOCAL_MACHINE, kInstallServicesKey) != ERROR_SUCCESS || key.QueryString(name, v) != ERROR_SUCCESS)
    return CString("<none>");
  return CString(v);
}

// Each case that succeeds is opened, checked and unregistered, so the next case starts with no Svc
// value.
TEST_F(Win95ServiceTest, BuildsTheStarterCommandLineOfABinaryPath) {
  struct Case {
    const char* binaryPath;
    BOOL autoStart;
    BOOL ok;
    const char* value;    // run-services value, or "<none>"
    const char* program;  // as the handle reads it back
  } cases[] = {
      {R"(C:\Prod\agent.exe -x)", FALSE, TRUE, R"("C:\Prod\ycqstart95.exe" "C:\Prod\agent.exe" -x -NOAUTO)",
       R"(C:\PROD\AGENT.EXE)"},
      {R"(C:\Prod\agent.exe)", TRUE, TRUE, R"("C:\Prod\ycqstart95.exe" "C:\Prod\agent.exe")", R"(C:\PROD\AGENT.EXE)"},
      // A quoted program path with blanks stays one program.
      {R"("C:\Program Files\Prod\agent.exe" -a b)", TRUE, TRUE,
       R"("C:\Program Files\Prod\ycqstart95.exe" "C:\Program Files\Prod\agent.exe" -a b)",
       R"(C:\PROGRAM FILES\PROD\AGENT.EXE)"},
      // Without a folder there is no starter to name: nothing is written.
      {R"(agent.exe -x)", TRUE, FALSE, "<none>", nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BuildStarterCommandLine("Svc", "Agent label", c.binaryPath, c.autoStart), c.ok) << c.binaryPath;
    // The starter sits in the program's own folder, and the program keeps its stored case.
    EXPECT_STREQ(RunServicesValue("Svc"), c.value) << c.binaryPath;
    if (!c.ok) {
      // A failed build writes neither value.
      EXPECT_STREQ(InstallServicesValue("Svc"), "<none>") << c.binaryPath;
      continue;
    }
    std::unique_ptr<CWin95ServiceHandle> h(OpenWin95ServiceHandle("Svc"));
    ASSERT_NE(h, nullptr) << c.binaryPath;
    EXPECT_STREQ(h->GetExecutablePath(), c.program) << c.binaryPath;
    EXPECT_STREQ(h->GetDisplayName(), "Agent label");
    EXPECT_STREQ(h->GetStartTypeText(), c.autoStart ? "Auto" : "Manual");
    EXPECT_TRUE(UnregisterWin95Service("Svc", kNoProcess));
  }
}

TEST_F(Win95ServiceTest, UnregisteringStopsTheProgramAndDeletesBothValues) {
  fs::path image = Install("probe", "kxx");
  // The unquoted path splits at the first blank, so sleep 30000 becomes the program's arguments.
  ASSERT_TRUE(BuildStarterCommandLine("Agent", "Agent", R"(C:\VX\kxx.exe sleep 30000)", TRUE));
  std::unique_ptr<CWin95ServiceHandle> h(OpenWin95ServiceHandle("Agent"));
  ASSERT_NE(h, nullptr);
  DWORD pid;
  {
    FakeClock fake;
    ScopedClock use(fake);
    pid = StartWin95ServiceProcess(h->GetProgramCommandLine(), "n", FALSE);
  }
  ASSERT_NE(pid, kNoProcess);
  m_started.emplace_back(pid, image);
  ASSERT_EQ(FindWin95ServiceProcess("Agent"), pid);

  // With a live pid, the program is stopped first and then both values are deleted.
  EXPECT_TRUE(UnregisterWin95Service("Agent", pid));
  EXPECT_TRUE(Gone(image));
  EXPECT_STREQ(RunServicesValue("Agent"), "<none>");
  EXPECT_STREQ(InstallServicesValue("Agent"), "<none>");
  // Nothing left to delete.
  EXPECT_FALSE(UnregisterWin95Service("Agent", kNoProcess));

  // One value is enough to count.
  platform::RegKey key;
  // A value only in the recorded-path key still counts as deleted.
  ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, kInstallServicesKey), ERROR_SUCCESS);
  ASSERT_EQ(key.SetString("Half", "label"), ERROR_SUCCESS);
  EXPECT_TRUE(UnregisterWin95Service("Half", kNoProcess));
  EXPECT_STREQ(InstallServicesValue("Half"), "<none>");
}

// The program exits at once and is never seen as STILL_ACTIVE: the sleep hook waits for it to
// vanish at each poll, so all 20 polls of 500 ms pass and the clock reads 10000.
TEST_F(Win95ServiceTest, AProgramThatEndsAtOnceFailsTheStart) {
  fs::path image = Install("probe", "quit");
  FakeClock fake;
  ScopedClock use(fake);
  fake.SetSleepHook([&](uint64_t) { Gone(image); });
  EXPECT_EQ(StartWin95ServiceProcess(R"("C:\VX\QUIT.EXE" exit 0)", "n", FALSE), kNoProcess);
  EXPECT_EQ(fake.NowMs(), 10000u);
  // A missing program fails at creation, before any polling.
  EXPECT_EQ(StartWin95ServiceProcess(R"("C:\VX\MISSING.EXE")", "n", FALSE), kNoProcess);
}

TEST_F(Win95ServiceTest, TerminatorEndsAProcessThatIgnoresTheClose) {
  fs::path image = Install("sleeper", "stubborn");
  platform::ProcessOptions opt;
  fs::path ready = m_root.path() / "ready";
  std::vector<std::string> env;
  // Copies the current environment and adds SLEEPER_READY, naming the file the sleeper creates
  // once it runs.
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back("SLEEPER_READY=" + ready.string());
  opt.environment = env;
  platform::ProcessHandle p;
  ASSERT_EQ(platform::CreateProcess(R"(C:\VX\stubborn.exe)", opt, p), ERROR_SUCCESS);
  m_started.emplace_back(p.Id(), image);
  // Waits up to 500 × 10 ms for the ready file, so the terminator meets a running program.
  for (int i = 0; i < 500 && !fs::exists(ready); ++i) usleep(10000);
  {
    FakeClock fake;
    ScopedClock use(fake);
    // At least 1000 ms pass on the fake clock before the program is forced to end.
    EXPECT_NO_THROW(CProcessTerminator(p.Id(), 1000));
    EXPECT_GE(fake.NowMs(), 1000u);
  }
  // The forced end finishes within 10 s.
  EXPECT_EQ(p.Wait(10000), WAIT_OBJECT_0);
  DWORD pid = p.Id();
  p.Close();
  // Once the process has been waited on and closed, its id names no process, and the terminator
  // throws an int.
  EXPECT_THROW(CProcessTerminator(pid, 10), int);
}

}  // namespace
