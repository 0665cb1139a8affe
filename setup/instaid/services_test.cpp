/*
 * Drives the service exports against real services that run the testsvc program, which appends its
 * name to a shared stop log when stopped, so the log shows stop order. Each test registers
 * services through the service manager, starts them with the export under test, and polls their
 * state in real time. A fake clock makes the library's waits cost no simulated time while each
 * sleep yields 10 ms of real time. Further tests cover path comparison with short names, 9x
 * registrations, definition files, the portal set-up test through an installer double, and the
 * presence of every export.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "framework/afxwin.h"
#include "framework/headless.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "platform/root.h"
#include "platform/service.h"
#include "tests/support/services.h"
#include "setup/instaid/instaid.h"
#include "svcdesk/core/svchandle/service_handle.h"
#include "svcdesk/core/svchandle/service_removal.h"
#include "svcdesk/core/svchandle/win95_service.h"
#include "tests/support/files.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_root.h"

namespace fs = std::filesystem;

namespace {

// The installer's window: records the display names it is told about.
class CInstallerWnd : public CWnd {
 public:
  // Display names in the order their messages arrived.
  std::vector<std::string> stopping;
  // The message's LPARAM is read as a C string and copied at once, since the test only sees the
  // pointer during the call.
  LRESULT OnServiceStopping(WPARAM, LPARAM l) {
    stopping.emplace_back(reinterpret_cast<const char*>(l));
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};
// WM_USER + 100 is the message that the definition-file test expects DeleteRegistryKeys to send
// before each stop.
BEGIN_MESSAGE_MAP(CInstallerWnd, CWnd)
  ON_MESSAGE(WM_USER + 100, OnServiceStopping)
END_MESSAGE_MAP()

DWORD State(const char* name) {
  // Returns 0 when the manager or the service cannot be opened or queried, so the tests use 0 to
  // mean the service is gone. Handles are closed in reverse order of opening.
  SC_HANDLE scm = OpenSCManager(nullptr, nullptr, SC_MANAGER_CONNECT);
  SC_HANDLE s = scm ? OpenService(scm, name, SERVICE_QUERY_STATUS) : nullptr;
  SERVICE_STATUS st{};
  bool ok = s && QueryServiceStatus(s, &st);
  if (s) CloseServiceHandle(s);
  if (scm) CloseServiceHandle(scm);
  return ok ? st.dwCurrentState : 0;
}

// Polls every 5 ms of real time: 10000 ms gives 2000 tries, then one last check after the final
// sleep.
bool Until(DWORD ms, const std::function<bool()>& done) {
  for (DWORD i = 0; i < ms / 5; ++i) {
    if (done()) return true;
    usleep(5000);
  }
  return done();
}

class ServicesTest : public ::testing::Test {
 protected:
  // Installs the fake clock for the whole test; the ScopedClock holds it until TearDown resets it.
  void SetUp() override {
    if (!vxtest::HaveProgram("testsvc")) GTEST_SKIP() << "testsvc was not built";
    m_use = std::make_unique<platform::ScopedClock>(m_clock);
    // Waits take no time, while the services get a moment of real time to answer.
    m_clock.SetSleepHook([](uint64_t) { usleep(10000); });
  }
  // The clock is released before leftover service processes under the root are killed.
  void TearDown() override {
    m_use.reset();
    vxtest::KillServiceProcesses(m_root.path());
  }

  // A service running the test service program `program` (default: the built one), which
  // records its stop in the stop log.
  void Register(const char* name, const std::string& program = {}, const char* deps = nullptr,
                DWORD start = SERVICE_DEMAND_START) {
    // The display name is the service name plus " display", which the display-name lookups in
    // later tests rely on. deps is a double-NUL list: the literal "Base\0" carries its own NUL
    // plus the implicit one.
    SC_HANDLE scm = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(scm, nullptr);
    std::string image = "\"" + (program.empty() ? vxtest::ProgramPath("testsvc").string() : program) +
                        "\" -onstop append=" + StopLog().string() + ":" + name + ",stoppending=1,stopped";
    SC_HANDLE s = CreateService(scm, name, (std::string(name) + " display").c_str(), SERVICE_ALL_ACCESS,
                                SERVICE_WIN32_OWN_PROCESS, start, SERVICE_ERROR_NORMAL, image.c_str(), nullptr,
                                nullptr, deps, nullptr, nullptr);
    ASSERT_NE(s, nullptr) << name;
    CloseServiceHandle(s);
    CloseServiceHandle(scm);
  }
  // Asserts that the export reports success, then waits up to 10 s for the service manager to show
  // it running.
  void Start(const char* name) {
    ASSERT_EQ(StartServiceNoWait("", name, 0, nullptr), 1);
    ASSERT_TRUE(Until(10000, [&] { return State(name) == SERVICE_RUNNING; })) << name;
  }
  // A copy of the test service program at a Windows path of drive C.
  std::string ProgramAt(const std::string& relative) {
    // Example: "Program Files/App/BIN/svca.exe" is copied under drive C's folder and returned as
    // "C:\Program Files\App\BIN\svca.exe".
    fs::path target = m_root.Drive('C') / relative;
    fs::create_directories(target.parent_path());
    fs::copy_file(vxtest::ProgramPath("testsvc"), target, fs::copy_options::overwrite_existing);
    std::string windows = "C:\\" + relative;
    for (char& c : windows)
      if (c == '/') c = '\\';
    return windows;
  }
  // Shared by every registered service through its command line; line order is stop order.
  fs::path StopLog() const { return m_root.path() / "stops.txt"; }
  std::string Stops() const { return vxtest::ReadFile(StopLog()); }

  vxtest::TestRoot m_root;
  platform::FakeClock m_clock;
  std::unique_ptr<platform::ScopedClock> m_use;
};

// "Missing" has no "*", so the open fails and the result is 0. "AGT*" and "other" show that both
// prefix and exact matching ignore case.
TEST_F(ServicesTest, StopByNameAndByPrefix) {
  Register("AgtOne");
  Register("agtTwo");
  Register("Other");
  for (const char* s : {"AgtOne", "agtTwo", "Other"}) Start(s);

  EXPECT_EQ(StopService("Missing"), 0);
  EXPECT_EQ(StopService("ZZZ*"), 1);  // listed, none matched
  EXPECT_EQ(StopService("*"), 0);     // a lone "*" would stop the whole computer
  EXPECT_EQ(State("Other"), SERVICE_RUNNING);
  EXPECT_EQ(StopService("AGT*"), 1);
  EXPECT_EQ(State("AgtOne"), SERVICE_STOPPED);
  EXPECT_EQ(State("agtTwo"), SERVICE_STOPPED);
  EXPECT_EQ(State("Other"), SERVICE_RUNNING);
  EXPECT_EQ(StopService("other"), 1);
  EXPECT_EQ(State("Other"), SERVICE_STOPPED);
  EXPECT_EQ(Stops(), "AgtOne\nagtTwo\nOther\n");
}

// RemoveService stops and then deletes. A second removal by the same name returns 0. "agt*" also
// deletes the never-started AgtTwo. Keep was never started, so it stays registered and stopped.
TEST_F(ServicesTest, RemoveStopsAndDeletes) {
  Register("AgtOne");
  Register("AgtTwo");
  Register("Keep");
  Start("AgtOne");
  EXPECT_EQ(RemoveService("agtone"), 1);
  EXPECT_EQ(Stops(), "AgtOne\n");
  // Deletion is polled because the manager may finish it after the call returns.
  EXPECT_TRUE(Until(5000, [] { return State("AgtOne") == 0; }));
  EXPECT_EQ(RemoveService("AgtOne"), 0);
  EXPECT_EQ(RemoveService("agt*"), 1);
  EXPECT_TRUE(Until(5000, [] { return State("AgtTwo") == 0; }));
  EXPECT_EQ(State("Keep"), SERVICE_STOPPED);
}

// SvcD in "App2" shows that a name merely starting with the directory's text is not inside it;
// SvcE lies above it. Base runs the built program outside the directory, so it is not stopped.
TEST_F(ServicesTest, StopServicesInDirectoryStopsDependentsFirst) {
  Register("Base");
  Register("SvcA", ProgramAt("Program Files/App/BIN/svca.exe"));
  Register("SvcB", ProgramAt("Program Files/App/BIN/svcb.exe"), "Base\0");
  Register("SvcC", ProgramAt("Program Files/App/sub/svcc.exe"), "Base\0");
  Register("SvcD", ProgramAt("Program Files/App2/svcd.exe"));
  Register("SvcE", ProgramAt("Program Files/svce.exe"));
  for (const char* s : {"SvcA", "SvcB", "SvcC", "SvcD", "SvcE"}) Start(s);
  // Registers the short spelling of "C:\Program Files" under the test root after the services have
  // started.
  platform::SetRootSetting(m_root.path(), "shortnames", "C:\\Program Files", "C:\\PROGRA~1");

  EXPECT_EQ(StopServicesInDirectory("C:\\Program Files\\App"), 1);
  // The later-listed dependent first, then the earlier one, then the rest in list order.
  EXPECT_EQ(Stops(), "SvcC\nSvcB\nSvcA\n");
  EXPECT_EQ(State("SvcD"), SERVICE_RUNNING);
  EXPECT_EQ(State("SvcE"), SERVICE_RUNNING);
}

// Directory and program may differ in spelling (short or long), case, and a trailing backslash. A
// sibling "App2" and a missing program count as outside.
TEST(PathInDirectoryTest, ShortAndLongSpellingsCompareEqual) {
  vxtest::TestRoot root;
  vxtest::WriteFile(root.Drive('C') / "Program Files" / "App" / "BIN" / "svc.exe", "x");
  vxtest::WriteFile(root.Drive('C') / "Program Files" / "App" / "svc.exe", "x");
  platform::SetRootSetting(root.path(), "shortnames", "C:\\Program Files", "C:\\PROGRA~1");
  struct Row {
    const char* dir;
    const char* program;
    BOOL inside;
  } rows[] = {
      {"C:\\Program Files\\App", "C:\\PROGRA~1\\APP\\BIN\\SVC.EXE", TRUE},
      {"C:\\Program Files\\App", "c:\\program files\\app\\svc.exe", TRUE},
      {"C:\\Program Files\\App", "C:\\Program Files\\App2\\svc.exe", FALSE},
      {"C:\\Program Files\\App", "C:\\Program Files\\svc.exe", FALSE},
      {"C:\\Program Files\\App\\", "C:\\Program Files\\App\\BIN\\svc.exe", TRUE},
      // A program that is not there keeps its long spelling, which differs from the short one.
      {"C:\\Program Files\\App", "C:\\Program Files\\App\\gone.exe", FALSE},
  };
  for (const Row& r : rows) EXPECT_EQ(IsPathInDirectory(r.dir, r.program), r.inside) << r.dir << " " << r.program;
}

// The disabled service "Off" still yields 1 from the no-wait start. Switching the root's system
// family to 9x makes each NT-only export return 0 for a service that exists.
TEST_F(ServicesTest, StartsAndQuestions) {
  Register("Agent");
  Register("Off", {}, nullptr, SERVICE_DISABLED);
  EXPECT_EQ(StartServiceNoWait("", "Off", 0, nullptr), 1);  // the service exists; its start failed
  EXPECT_EQ(StartServiceNoWait("", "Missing", 0, nullptr), 0);
  EXPECT_EQ(IsServiceStarted("", "Agent"), 0);
  EXPECT_EQ(StartServiceAndWait("", "Agent", 0, nullptr), 1);
  EXPECT_EQ(IsServiceStarted("", "Agent"), 1);
  EXPECT_EQ(IsServiceStarted("", "Missing"), 0);

  // The buffer is pre-filled to show that a failed lookup leaves it as it was; the display-name
  // match ignores case.
  char name[256] = "untouched";
  EXPECT_EQ(DoesServiceExist("agent DISPLAY", name), 1);
  EXPECT_STREQ(name, "Agent");
  std::strcpy(name, "untouched");
  EXPECT_EQ(DoesServiceExist("Nobody", name), 0);
  EXPECT_STREQ(name, "untouched");

  platform::SetRootSetting(m_root.path(), "system", "family", "9x");
  EXPECT_EQ(IsServiceStarted("", "Agent"), 0);
  EXPECT_EQ(StartServiceNoWait("", "Agent", 0, nullptr), 0);
  EXPECT_EQ(StartServiceAndWait("", "Agent", 0, nullptr), 0);
  EXPECT_EQ(DoesServiceExist("Agent display", name), 0);
}

// On 9x, services are registrations made by BuildStarterCommandLine. Exact stop returns 1 only for
// a known name. "ycq*" removes both, after which the handle cannot be opened and a second removal
// returns 0.
TEST_F(ServicesTest, Windows9xServicesAreRegistrations) {
  platform::SetRootSetting(m_root.path(), "system", "family", "9x");
  ASSERT_TRUE(BuildStarterCommandLine("YcqAgent", "Agent", "C:\\Varnix\\agent.exe -x", TRUE));
  ASSERT_TRUE(BuildStarterCommandLine("YcqOther", "Other", "C:\\Varnix\\other.exe", TRUE));
  EXPECT_EQ(StopService("YcqAgent"), 1);
  EXPECT_EQ(StopService("Nobody"), 0);
  EXPECT_EQ(RemoveService("ycq*"), 1);
  std::unique_ptr<CWin95ServiceHandle> gone(OpenWin95ServiceHandle("YcqAgent"));
  EXPECT_EQ(gone, nullptr);
  EXPECT_EQ(RemoveService("YcqOther"), 0);
}

// The definition file mixes a "; " comment line, a "&Remove it?=" entry and a lone "*" line.
// CheckRegistryServices is expected to report only the two VxAgent display names, and to return 0
// for a null array or a missing file. VxStop is registered but never started.
TEST_F(ServicesTest, DefinitionFileServices) {
  Register("VxAgent1");
  Register("VxAgent2");
  Register("VxOther");
  Register("VxStop");
  for (const char* s : {"VxAgent1", "VxAgent2", "VxOther"}) Start(s);
  vxtest::WriteFile(m_root.Drive('C') / "svc.adf",
                    "; HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\vxagent*\r\n"
                    "&Remove it?=HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\VxStop\r\n"
                    "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\*\r\n");
  char names[20][256] = {};
  EXPECT_EQ(CheckRegistryServices("C:\\svc.adf", nullptr), 0);
  ASSERT_EQ(CheckRegistryServices("C:\\svc.adf", names), 2);
  EXPECT_STREQ(names[0], "VxAgent1 display");
  EXPECT_STREQ(names[1], "VxAgent2 display");
  EXPECT_EQ(CheckRegistryServices("C:\\missing.adf", names), 0);

  // Every service line is stopped and removed, comments and confirmable entries included;
  // a lone "*" takes nothing. The installer's window hears of each before it stops.
  vx::headless::Session ui;
  // A headless session lets the window be created; DeleteRegistryKeys receives its handle and is
  // expected to send one message per stopped service.
  CInstallerWnd window;
  ASSERT_TRUE(window.CreateKind(WndKind::Generic, 0, "", nullptr, 0));
  ASSERT_EQ(DeleteRegistryKeys("C:\\svc.adf", 0, 0, window.GetSafeHwnd()), 1);
  EXPECT_EQ(window.stopping, (std::vector<std::string>{"VxAgent1 display", "VxAgent2 display", "VxStop display"}));
  window.DestroyWindow();
  // VxOther survives because the lone "*" line matches nothing.
  for (const char* s : {"VxAgent1", "VxAgent2", "VxStop"})
    EXPECT_TRUE(Until(5000, [&] { return State(s) == 0; })) << s;
  EXPECT_EQ(State("VxOther"), SERVICE_RUNNING);
}

// Runs the installer double "instdrv", copied as "setup" into a temporary folder, so that
// TestDefaultAdminID looks for ptlsetup.exe beside it. The test is skipped when either double is
// missing.
class DefaultAdminTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!vxtest::HaveProgram("instdrv") || !vxtest::HaveProgram("ptlsetupdbl")) GTEST_SKIP() << "doubles not built";
    // The installer in a folder of its own, with the library found through VX_BIN.
    fs::copy_file(vxtest::ProgramPath("instdrv"), m_dir / "setup");
  }
  // Calls TestDefaultAdminID through the double, which must exit 0, and returns the "result ..."
  // line of its output. When no such line is present, the whole output is returned, so a failure
  // shows what was printed.
  std::string Run() {
    platform::ProcessOptions options;
    options.stdoutFile = (m_dir / "out.txt").string();
    DWORD code = platform::RunAndWait(platform::QuoteArgument((m_dir / "setup").string()) + " TestDefaultAdminID", options);
    EXPECT_EQ(code, 0u);
    std::string out = vxtest::ReadFile(m_dir / "out.txt");
    size_t at = out.find("result ");
    // When no newline follows, find gives npos, and substr takes the rest of the output.
    return at == std::string::npos ? out : out.substr(at, out.find('\n', at) - at);
  }
  vxtest::TestRoot m_root;
  vxtest::TempDir m_dir;
};

// The portal double writes its arguments to the file named by PTLSETUP_ARGS and exits with
// PTLSETUP_EXIT. The result echoes that code: 3, then 0 after the later variable overrides it.
TEST_F(DefaultAdminTest, RunsThePortalSetUpBesideTheInstaller) {
  EXPECT_EQ(Run(), "result 0");  // not there
  fs::copy_file(vxtest::ProgramPath("ptlsetupdbl"), m_dir / "ptlsetup.exe");
  platform::ScopedEnvironmentVariable args("PTLSETUP_ARGS", (m_dir / "args.txt").string());
  platform::ScopedEnvironmentVariable code("PTLSETUP_EXIT", "3");
  EXPECT_EQ(Run(), "result 3");
  EXPECT_EQ(vxtest::ReadFile(m_dir / "args.txt"), "-t\n");
  platform::ScopedEnvironmentVariable zero("PTLSETUP_EXIT", "0");
  EXPECT_EQ(Run(), "result 0");
}

// Asks the double to look up each name in kInstaidExports; the expected line assumes the table
// holds 41 names.
TEST(InstallerTest, TheDriverFindsAllExports) {
  if (!vxtest::HaveProgram("instdrv")) GTEST_SKIP() << "instdrv was not built";
  vxtest::TestRoot root;
  vxtest::TempDir dir;
  std::vector<std::string> argv = {vxtest::ProgramPath("instdrv").string(), "exports"};
  for (const char* name : kInstaidExports) argv.push_back(name);
  platform::ProcessOptions options;
  options.stdoutFile = (dir / "out.txt").string();
  platform::ProcessHandle p;
  ASSERT_EQ(platform::CreateProcessArgv(argv, options, p), ERROR_SUCCESS);
  ASSERT_EQ(p.Wait(30000), WAIT_OBJECT_0);
  DWORD code = 1;
  p.GetExitCode(code);
  EXPECT_EQ(code, 0u) << vxtest::ReadFile(dir / "out.txt");
  EXPECT_EQ(vxtest::ReadFile(dir / "out.txt"), "found 41 of 41\n");
}

}  // namespace
