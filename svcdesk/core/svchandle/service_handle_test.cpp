/*
 * Drives the service-control layer against real processes of the testsvc double, which each test
 * registers with the service manager under its own test root. A FakeClock stands in for the
 * layer's sleeps and tick counts. Sleep hooks then block in real time until the service has
 * reached the state that the layer's next reading should see, so the fake time at which a call
 * returns can be checked exactly. Messages the layer would show are caught in g_shown instead of a
 * message box, and TearDown kills whatever service processes a test leaves behind.
 */
#include "svcdesk/core/svchandle/service_handle.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>

#include "platform/clock.h"
#include "platform/process.h"
#include "platform/service.h"
#include "tests/support/test_root.h"
#include "tests/support/programs.h"
#include "tests/support/services.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;
using platform::FakeClock;
using platform::ScopedClock;

namespace {

// One message the layer asked to show; a null text or caption is stored as an empty string.
struct Shown {
  std::string text, caption;
  UINT type;
};
std::vector<Shown> g_shown;

// Installed as the layer's message box: each message is appended to g_shown and answered with 1.
int RecordMessage(const char* text, const char* caption, UINT type) {
  g_shown.push_back({text ? text : "", caption ? caption : "", type});
  return 1;
}

// Real-time wait for a condition, from inside a fake sleep.
bool Until(const std::function<bool()>& done) {
  // Looks up to 1000 times with 5 ms of real sleep between looks, so it gives up after about five
  // seconds; the fake clock does not move meanwhile.
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    usleep(5000);
  }
  return false;
}

class ServiceHandleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test here needs the testsvc program, so without it the test is skipped rather than
    // failed.
    if (!vxtest::HaveProgram("testsvc")) GTEST_SKIP() << "testsvc of tests/doubles is not built (VX_BIN)";
    g_shown.clear();
    // g_shown is cleared first so that a test sees only the messages of its own calls.
    SetServiceMessageBox(RecordMessage);
  }
  void TearDown() override {
    SetServiceMessageBox(nullptr);
    // Kills service processes still running from this test, such as Stuck, which never finishes
    // stopping, so none outlives the test.
    vxtest::KillServiceProcesses(m_root.path());
  }

  // Registers the test service program; returns false on failure.
  bool Register(const char* name, const std::string& args, DWORD start = SERVICE_DEMAND_START,
                LPCSTR deps = nullptr, const char* machine = nullptr) {
    SC_HANDLE scm = OpenSCManager(machine, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!scm) return false;
    // The program path is quoted so that a blank in its folder cannot split it; the arguments
    // after it tell testsvc how to behave.
    std::string image = "\"" + (vxtest::ProgramDir() / "testsvc").string() + "\" " + args;
    // The display name is the service name plus " display", which the tests below expect back (for
    // example "Agent display").
    SC_HANDLE s = CreateService(scm, name, (std::string(name) + " display").c_str(), SERVICE_ALL_ACCESS,
                                SERVICE_WIN32_OWN_PROCESS, start, SERVICE_ERROR_NORMAL, image.c_str(), nullptr,
                                nullptr, deps, nullptr, nullptr);
    if (s) CloseServiceHandle(s);
    CloseServiceHandle(scm);
    return s != nullptr;
  }

  // Returns 0 when the manager or the service cannot be opened or queried. No service state is 0,
  // so a wait for a given state keeps polling. The checkpoint then reads 0 because st is
  // zero-initialised.
  static DWORD State(const char* name, DWORD* checkpoint = nullptr, const char* machine = nullptr) {
    SC_HANDLE scm = OpenSCManager(machine, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE s = scm ? OpenService(scm, name, SERVICE_QUERY_STATUS) : nullptr;
    SERVICE_STATUS st{};
    bool ok = s && QueryServiceStatus(s, &st);
    if (s) CloseServiceHandle(s);
    if (scm) CloseServiceHandle(scm);
    if (checkpoint) *checkpoint = st.dwCheckPoint;
    return ok ? st.dwCurrentState : 0;
  }

  static void SetImage(const char* name, const char* image) {
    SC_HANDLE scm = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE s = OpenService(scm, name, SERVICE_CHANGE_CONFIG);
    // Only the image path changes; each SERVICE_NO_CHANGE and null leaves the types and the rest
    // of the registration as they were.
    ChangeServiceConfig(s, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, image, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr);
    CloseServiceHandle(s);
    CloseServiceHandle(scm);
  }

  fs::path File(const char* name) const { return m_root.path() / name; }
  static void Touch(const fs::path& p) { vxtest::WriteFile(p, "x"); }

  vxtest::TestRoot m_root;
};

TEST(ServiceTextTest, StatesAndStartTypes) {
  const char* states[] = {"Unknown", "Stopped", "Start Pending", "Stop Pending", "Started",
                          "Continue Pending", "Pause Pending", "Paused", "Unknown"};
  // States 1 to 7 run from stopped to paused; 0 and 8, outside that range, both read "Unknown".
  for (DWORD s = 0; s <= 8; ++s) EXPECT_STREQ(StateToText(s), states[s]) << s;
  const char* starts[] = {"", "", "Auto", "Manual", "Disabled", ""};
  // Only start types 2 to 4 have a text; 0, 1 and 5 give an empty string.
  for (DWORD t = 0; t <= 5; ++t) EXPECT_STREQ(StartTypeToText(t), starts[t]) << t;
}

TEST_F(ServiceHandleTest, StartRunsAProcessAndStopEndsIt) {
  fs::path pidFile = File("pid");
  ASSERT_TRUE(Register("Agent", "-pidfile " + pidFile.string()));
  // The service is registered as "Agent" and opened as "agent"; the manager matches names without
  // regard to case.
  std::unique_ptr<CNtServiceHandle> h(OpenNtServiceHandle("", "agent"));
  ASSERT_NE(h, nullptr);
  EXPECT_STREQ(h->GetStateText(), "Stopped");
  EXPECT_STREQ(h->GetDisplayName(), "Agent display");
  EXPECT_TRUE(h->IsStopped());

  FakeClock fake;
  ScopedClock use(fake);
  // Each fake sleep inside StartAndWait blocks until the service has settled, so the next status
  // reading sees its final state and not some midway state of the process.
  fake.SetSleepHook([](uint64_t) { Until([] { return State("Agent") == SERVICE_RUNNING || State("Agent") == SERVICE_STOPPED; }); });
  ASSERT_TRUE(h->StartAndWait(0, nullptr));
  EXPECT_STREQ(h->GetStateText(), "Started");
  EXPECT_TRUE(h->IsStarted());
  std::ifstream in(pidFile);
  DWORD pid = 0;
  ASSERT_TRUE(in >> pid);
  EXPECT_TRUE(platform::IsProcessAlive(pid));

  fake.SetSleepHook([](uint64_t) { Until([] { return State("Agent") == SERVICE_STOPPED; }); });
  ASSERT_TRUE(h->Stop());
  EXPECT_STREQ(h->GetStateText(), "Stopped");
  EXPECT_TRUE(Until([&] { return !platform::IsProcessAlive(pid); }));

  // Stopping a service that is not running succeeds and reads its state.
  EXPECT_TRUE(h->Stop());
  EXPECT_STREQ(h->GetStateText(), "Stopped");

  // Killed from outside: stopped at the next look, and it starts again.
  fake.SetSleepHook([](uint64_t) { Until([] { return State("Agent") == SERVICE_RUNNING; }); });
  ASSERT_TRUE(h->StartAndWait(0, nullptr));
  std::ifstream again(pidFile);
  ASSERT_TRUE(again >> pid);
  // Kills the process behind the manager's back. The handle's cached text says Started until
  // RefreshState reads the state anew.
  kill(pid_t(pid), SIGKILL);
  ASSERT_TRUE(Until([&] { return !platform::IsProcessAlive(pid); }));
  h->RefreshState();
  EXPECT_STREQ(h->GetStateText(), "Stopped");
  // The hook set before still waits for running, so the restart settles on its first look.
  EXPECT_TRUE(h->StartAndWait(0, nullptr));
  EXPECT_STREQ(h->GetStateText(), "Started");
}

TEST_F(ServiceHandleTest, StartTimeline) {
  fs::path go = File("go");
  ASSERT_TRUE(Register("NeverUp", "-script stopped"));
  ASSERT_TRUE(Register("PendingThenDown", "-script pending,wait=" + go.string() + ",stopped"));
  ASSERT_TRUE(Register("SlowUp", "-script pending,wait=" + go.string() + ",running"));
  ASSERT_TRUE(Register("ForeverPending", "-script pending"));

  struct Case {
    const char* name;
    uint64_t releaseAt;  // fake time at which the service is let go on (0: never)
    DWORD settlesIn;     // the state it then reaches
    BOOL result;
    uint64_t endsAt;
    const char* text;
  } cases[] = {
      // Never seen pending: five further waits, given up at the sixth stopped reading.
      {"NeverUp", 0, 0, FALSE, 55000, "Start Pending"},
      // Pending at 5000, stopped at 10000: given up at that reading.
      {"PendingThenDown", 10000, SERVICE_STOPPED, FALSE, 10000, "Start Pending"},
      {"SlowUp", 10000, SERVICE_RUNNING, TRUE, 10000, "Started"},
      // Pending for ever: given up once the limit has passed.
      {"ForeverPending", 0, 0, FALSE, CNtServiceHandle::kStartPendingLimitMs, "Start Pending"},
  };
  for (const auto& c : cases) {
    // Removing the release file first keeps a file touched in an earlier case from letting this
    // service go on at once.
    fs::remove(go);
    std::unique_ptr<CNtServiceHandle> h(OpenNtServiceHandle("", c.name));
    ASSERT_NE(h, nullptr) << c.name;
    FakeClock fake;
    ScopedClock use(fake);
    // Acts only at the sleep whose fake time equals releaseAt. It creates the file that the script
    // waits for and blocks until the service reaches settlesIn, so the reading taken at that fake
    // time sees the settled state. Cases with releaseAt 0 are never released.
    fake.SetSleepHook([&](uint64_t now) {
      if (c.releaseAt && now == c.releaseAt) {
        Touch(go);
        Until([&] { return State(c.name) == c.settlesIn; });
      }
    });
    EXPECT_EQ(h->StartAndWait(0, nullptr), c.result) << c.name;
    // endsAt is the fake time at which StartAndWait returned; for ForeverPending it equals the
    // pending limit exactly.
    EXPECT_EQ(fake.NowMs(), c.endsAt) << c.name;
    // A start that gives up leaves the text at "Start Pending", even when the last reading was
    // stopped.
    EXPECT_STREQ(h->GetStateText(), c.text) << c.name;
  }
}

TEST_F(ServiceHandleTest, StopDeadlineAndCheckpointGoingBack) {
  fs::path go = File("go");
  // Stuck answers a stop control by reporting stop pending with checkpoint 1 and never moving on.
  // Backwards reports checkpoint 5, waits for the go file, then reports checkpoint 3.
  ASSERT_TRUE(Register("Stuck", "-onstop stoppending=1"));
  ASSERT_TRUE(Register("Backwards", "-onstop stoppending=5,wait=" + go.string() + ",stoppending=3"));
  for (const char* name : {"Stuck", "Backwards"}) {
    // Both services are started through the manager directly, outside any fake clock, and waited
    // for in real time until they run.
    SC_HANDLE scm = OpenSCManager(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE s = OpenService(scm, name, SERVICE_START);
    ASSERT_TRUE(StartService(s, 0, nullptr));
    CloseServiceHandle(s);
    CloseServiceHandle(scm);
    ASSERT_TRUE(Until([&] { return State(name) == SERVICE_RUNNING; }));
  }

  std::unique_ptr<CNtServiceHandle> stuck(OpenNtServiceHandle("", "Stuck"));
  {
    FakeClock fake;
    ScopedClock use(fake);
    // No sleep hook is set, so each fake sleep returns at once and the stop deadline passes in
    // fake time only: the call gives up after more than 90000 ms and no later than 91000 ms.
    EXPECT_FALSE(stuck->Stop());
    EXPECT_GT(fake.NowMs(), 90000u);
    EXPECT_LE(fake.NowMs(), 91000u);
    EXPECT_STREQ(stuck->GetStateText(), "Stop Pending");
    EXPECT_EQ(StopServiceAndWait("", "Stuck"), 0);  // already stop pending: the control is refused
  }

  std::unique_ptr<CNtServiceHandle> back(OpenNtServiceHandle("", "Backwards"));
  FakeClock fake;
  ScopedClock use(fake);
  // The first sleep releases Backwards and waits until its checkpoint has dropped from 5 to 3, so
  // the next reading sees the checkpoint going back.
  fake.SetSleepHook([&](uint64_t) {
    Touch(go);
    Until([] {
      DWORD cp = 0;
      return State("Backwards", &cp) == SERVICE_STOP_PENDING && cp == 3;
    });
  });
  // A falling checkpoint ends the wait at once. After one sleep, at fake time 1000, Stop fails and
  // leaves the text "Unknown".
  EXPECT_FALSE(back->Stop());
  EXPECT_STREQ(back->GetStateText(), "Unknown");
  EXPECT_EQ(fake.NowMs(), 1000u);
}

TEST_F(ServiceHandleTest, ErrorPaths) {
  ASSERT_TRUE(Register("Off", "", SERVICE_DISABLED));
  // The dependency list ends in two nulls: the literal's explicit \0 and its own terminator. Ghost
  // is never registered, so this service's start fails for a missing dependency.
  ASSERT_TRUE(Register("NeedsGhost", "", SERVICE_DEMAND_START, "Ghost\0"));
  ASSERT_TRUE(Register("NoImage", ""));
  ASSERT_TRUE(Register("Locked", ""));
  // Creates a drives/c/svc folder in the test root. The image set next names a missing program in
  // that folder, and the start is expected to fail with ERROR_FILE_NOT_FOUND.
  fs::create_directories(m_root.path() / "drives/c/svc");
  SetImage("NoImage", R"(C:\Svc\missing.exe)");

  // Opening gives nullptr both for an unknown service and for an unknown computer.
  EXPECT_EQ(OpenNtServiceHandle("", "Missing"), nullptr);
  EXPECT_EQ(OpenNtServiceHandle("\\\\NOSUCH", "Off"), nullptr);

  struct Case {
    const char* name;
    DWORD error;
  } cases[] = {{"Off", ERROR_SERVICE_DISABLED},
               {"NeedsGhost", ERROR_SERVICE_DEPENDENCY_DELETED},
               {"NoImage", ERROR_FILE_NOT_FOUND}};
  for (const auto& c : cases) {
    g_shown.clear();
    std::unique_ptr<CNtServiceHandle> h(OpenNtServiceHandle("", c.name));
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(h->StartAndWait(0, nullptr)) << c.name;
    // Each failed StartAndWait shows exactly one message, whose text is the system's text for the
    // error code.
    ASSERT_EQ(g_shown.size(), 1u) << c.name;
    EXPECT_EQ(g_shown[0].text, platform::ErrorText(c.error)) << c.name;
    EXPECT_EQ(g_shown[0].type, 0x40u);
    // A failed start leaves the state text at Stopped.
    EXPECT_STREQ(h->GetStateText(), "Stopped");
    EXPECT_FALSE(h->StartNoWait(0, nullptr));
  }

  // A locked database refuses the start; once unlocked the retry goes through.
  SC_HANDLE scm = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  // The lock is held through the test's own manager connection, which stays open to the end of the
  // test.
  SC_LOCK lock = LockServiceDatabase(scm);
  ASSERT_NE(lock, nullptr);
  std::unique_ptr<CNtServiceHandle> h(OpenNtServiceHandle("", "Locked"));
  g_shown.clear();
  EXPECT_FALSE(h->StartNoWait(0, nullptr));
  EXPECT_FALSE(h->StartAndWait(0, nullptr));
  // The two refused starts together show only one message.
  ASSERT_EQ(g_shown.size(), 1u);
  EXPECT_EQ(g_shown[0].text, platform::ErrorText(ERROR_SERVICE_DATABASE_LOCKED));
  UnlockServiceDatabase(lock);
  EXPECT_TRUE(h->StartNoWait(0, nullptr));
  // StartNoWait returns once the request is accepted, so the text reads Start Pending and the call
  // does not wait for the service to run.
  EXPECT_STREQ(h->GetStateText(), "Start Pending");

  // Access refused: the handle cannot be opened for the operation; nothing is shown.
  ASSERT_EQ(platform::SetServiceAccessDenied(nullptr, "Off", SERVICE_START | SERVICE_CHANGE_CONFIG), ERROR_SUCCESS);
  std::unique_ptr<CNtServiceHandle> off(OpenNtServiceHandle("", "Off"));
  g_shown.clear();
  EXPECT_FALSE(off->StartAndWait(0, nullptr));
  // The service cannot be opened for starting, so the start is never requested and nothing is
  // shown.
  EXPECT_TRUE(g_shown.empty());
  EXPECT_FALSE(off->SetStartType(SERVICE_DEMAND_START));
  DWORD type = 0;
  // Reading still works, and the start type is still the disabled one it was registered with.
  EXPECT_TRUE(off->GetStartType(type));
  EXPECT_EQ(type, SERVICE_DISABLED);
  CloseServiceHandle(scm);
}

TEST_F(ServiceHandleTest, ConfigurationOperations) {
  ASSERT_TRUE(Register("Conf", ""));
  ASSERT_TRUE(Register("DepA", ""));
  ASSERT_TRUE(Register("DepB", ""));
  // Built directly from names and texts rather than opened; each call below goes to the manager
  // anew.
  CNtServiceHandle h("", "Conf", "Stopped", "Conf display");

  // The executable name is the program's file name in upper case without its extension. A quoted
  // image gives the path between the quotes. An unquoted image is cut at the first blank, so
  // "C:\Program Files\x.exe" yields C:\Program. With leading blanks the name is still found but
  // the path comes back empty.
  struct ImageCase {
    const char* image;
    const char* name;
    const char* path;
  } images[] = {
      {R"("C:\Program Files\Agent\kxx.exe" -x)", "KXX", R"(C:\Program Files\Agent\kxx.exe)"},
      {R"(C:\Program Files\x.exe)", "PROGRAM", R"(C:\Program)"},
      {R"(C:\bin\tool -a)", "TOOL", R"(C:\bin\tool)"},
      {"/opt/vx/bin/agent.exe -b", "AGENT", "/opt/vx/bin/agent.exe"},
      {R"(  C:\lead\blank.exe)", "BLANK", ""},
  };
  for (const auto& c : images) {
    SetImage("Conf", c.image);
    EXPECT_STREQ(h.GetExecutableName(), c.name) << c.image;
    EXPECT_STREQ(h.GetExecutablePath(), c.path) << c.image;
  }
  // For a service that does not exist, the executable name and the start-type text are both empty.
  CNtServiceHandle missing("", "NoSuchService", "Stopped", "x");
  EXPECT_STREQ(missing.GetExecutableName(), "");
  EXPECT_STREQ(missing.GetStartTypeText(), "");

  // Start and service types, each changed alone.
  EXPECT_TRUE(h.SetStartType(SERVICE_AUTO_START));
  EXPECT_STREQ(h.GetStartTypeText(), "Auto");
  EXPECT_TRUE(h.SetServiceType(SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS));
  DWORD type = 0;
  EXPECT_TRUE(h.GetServiceType(type));
  EXPECT_EQ(type, SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS);
  // Setting the service type left the start type at Auto.
  EXPECT_STREQ(h.GetStartTypeText(), "Auto");

  // Dependencies: nothing to set, an empty name ends the list, reading appends.
  CStringArray none, empties, deps, read;
  empties.Add("");
  empties.Add("");
  // An empty array and an array holding only empty names both set nothing and fail.
  EXPECT_FALSE(h.SetDependencies(none));
  EXPECT_FALSE(h.SetDependencies(empties));
  deps.Add("DepA");
  deps.Add("");
  deps.Add("DepB");
  // The empty middle name ends the list, so only DepA is stored, as the read below shows.
  EXPECT_TRUE(h.SetDependencies(deps));
  read.Add("kept");
  // Reading appends to the array, so "kept" stays first and DepA follows it.
  EXPECT_TRUE(h.GetDependencies(read));
  ASSERT_EQ(read.GetSize(), 2);
  EXPECT_STREQ(read[0], "kept");
  EXPECT_STREQ(read[1], "DepA");

  // Log-on account: the system account never gets the typed password.
  EXPECT_TRUE(h.SetLogOnAccount("LocalSystem", "typed-secret"));
  CString account;
  EXPECT_TRUE(h.GetLogOnAccount(account));
  EXPECT_STREQ(account, "LocalSystem");
  ASSERT_EQ(g_shown.size(), 1u);
  // The message names the service by its display name.
  EXPECT_EQ(g_shown[0].text, "Conf display\nwill now log on as LocalSystem.\n");
  EXPECT_EQ(g_shown[0].caption, "Service Log On Change");
  EXPECT_TRUE(h.SetLogOnAccount(".\\operator", "pw"));
  EXPECT_TRUE(h.GetLogOnAccount(account));
  EXPECT_STREQ(account, ".\\operator");
  g_shown.clear();
  // The failure message uses the display name "x" given to the constructor, and its type differs
  // from the success message's.
  EXPECT_FALSE(missing.SetLogOnAccount("LocalSystem", ""));
  ASSERT_EQ(g_shown.size(), 1u);
  EXPECT_EQ(g_shown[0].text, "Error in changing log on account for x.");
  EXPECT_EQ(g_shown[0].type, 0x30u);
}

TEST_F(ServiceHandleTest, EnumerationKeepsToTheCapacity) {
  for (const char* n : {"One", "Two", "Three"}) ASSERT_TRUE(Register(n, ""));
  // The caller owns the handles stored here and deletes them after each call.
  CServiceHandle* handles[8] = {};
  int count = 2;
  // A capacity of 2 is kept even though three services exist: two handles are stored and count
  // reports 2.
  ASSERT_TRUE(EnumNtServices("", handles, &count));
  EXPECT_EQ(count, 2);
  EXPECT_STREQ(handles[0]->GetServiceName(), "One");
  EXPECT_STREQ(handles[0]->GetStateText(), "Stopped");
  for (int i = 0; i < count; ++i) delete handles[i];
  count = 8;
  ASSERT_TRUE(EnumNtServices("", handles, &count));
  EXPECT_EQ(count, 3);
  for (int i = 0; i < count; ++i) delete handles[i];
  count = 8;
  // An unknown computer makes the enumeration fail.
  EXPECT_FALSE(EnumNtServices("\\\\NOSUCH", handles, &count));
}

TEST_F(ServiceHandleTest, ASecondComputerByName) {
  m_root.AddComputer("SERVER2");
  ASSERT_TRUE(Register("Remote", "", SERVICE_DEMAND_START, nullptr, "SERVER2"));
  CServiceHandle* handles[4] = {};
  int count = 4;
  // The second computer's manager holds only Remote, so exactly one handle comes back, and it
  // carries that computer's name.
  ASSERT_TRUE(EnumNtServices("SERVER2", handles, &count));
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(handles[0]->GetMachineName(), "SERVER2");
  // EnumNtServices stores CNtServiceHandle objects, so the cast gives this handle's StartAndWait.
  auto* remote = static_cast<CNtServiceHandle*>(handles[0]);
  FakeClock fake;
  ScopedClock use(fake);
  // The hook polls the state on SERVER2, where the start happens.
  fake.SetSleepHook([](uint64_t) {
    Until([] {
      DWORD s = State("Remote", nullptr, "SERVER2");
      return s == SERVICE_RUNNING || s == SERVICE_STOPPED;
    });
  });
  EXPECT_TRUE(remote->StartAndWait(0, nullptr));
  // The local computer knows no Remote service, so the start above reached SERVER2.
  EXPECT_EQ(OpenNtServiceHandle("", "Remote"), nullptr);
  EXPECT_TRUE(remote->Stop());
  EXPECT_STREQ(remote->GetStateText(), "Stopped");
  delete handles[0];
}

}  // namespace
