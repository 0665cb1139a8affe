/*
 * Exercises the service manager end to end against the testsvc helper program, each test under a
 * fresh test root. The fixture opens the manager before each test and kills any service processes
 * left under the root afterwards. Services are created with an image line that runs testsvc with
 * per-test flags. The flags make it record its arguments or pid in files, refuse stop, exit early,
 * or script its status reports. Helpers poll status and pid files in real time because service
 * processes run independently of the test.
 */
#include "platform/service.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/process.h"
#include "platform/registry.h"
#include "platform/service_host.h"
#include "tests/support/files.h"
#include "tests/support/test_root.h"
#include "tests/support/programs.h"
#include "tests/support/services.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test here needs the helper program, so the whole test is skipped rather than failed
    // when it is absent.
    if (!vxtest::HaveProgram("testsvc")) GTEST_SKIP() << "testsvc of tests/doubles is not built (VX_BIN)";
    m_scm = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(m_scm, nullptr) << GetLastError();
  }
  void TearDown() override {
    // Runs before the manager handle is closed, so services a test left running do not outlive it
    // or leak into the next test.
    vxtest::KillServiceProcesses(m_root.path());
    if (m_scm) CloseServiceHandle(m_scm);
  }

  static std::string Image(const std::string& args) {
    // The program path is quoted, so a path with spaces stays one token ahead of the flags.
    return "\"" + (vxtest::ProgramDir() / "testsvc").string() + "\" " + args;
  }

  SC_HANDLE Create(SC_HANDLE scm, const char* name, const std::string& args, LPCSTR deps = nullptr,
                   DWORD start = SERVICE_DEMAND_START) {
    // Display names are "<name> display", which later checks (enumeration, display-name lookup)
    // rely on.
    return CreateService(scm, name, (std::string(name) + " display").c_str(), SERVICE_ALL_ACCESS,
                         SERVICE_WIN32_OWN_PROCESS, start, SERVICE_ERROR_NORMAL, Image(args).c_str(), nullptr,
                         nullptr, deps, nullptr, nullptr);
  }
  SC_HANDLE Create(const char* name, const std::string& args = "", LPCSTR deps = nullptr,
                   DWORD start = SERVICE_DEMAND_START) {
    return Create(m_scm, name, args, deps, start);
  }

  // Waits (real time) until the service reads `state`.
  static bool WaitState(SC_HANDLE svc, DWORD state, SERVICE_STATUS* out = nullptr) {
    SERVICE_STATUS st{};
    // Polls every 10 ms for at most 1000 rounds, about ten seconds. On timeout, out still receives
    // the last status read.
    for (int i = 0; i < 1000; ++i) {
      if (QueryServiceStatus(svc, &st) && st.dwCurrentState == state) {
        if (out) *out = st;
        return true;
      }
      usleep(10000);
    }
    if (out) *out = st;
    return false;
  }

  static DWORD PidOf(const fs::path& pidFile) {
    for (int i = 0; i < 500; ++i) {
      std::ifstream in(pidFile);
      DWORD pid = 0;
      // A pid of 0 or an unreadable file counts as not yet written, so the loop keeps waiting for
      // up to about five seconds.
      if (in >> pid && pid) return pid;
      usleep(10000);
    }
    return 0;
  }

  vxtest::TestRoot m_root;
  SC_HANDLE m_scm = nullptr;
};

TEST_F(ServiceTest, RecordsConfigurationInTheRegistry) {
  SC_HANDLE b = Create("Base");
  ASSERT_NE(b, nullptr);
  // The dependency list mixes a service (Base) and a "+" entry, which Windows treats as a load
  // order group, and gives an account with a password.
  SC_HANDLE s = CreateService(m_scm, "YcqAgent", "Agent Display", SERVICE_ALL_ACCESS,
                              SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS, SERVICE_AUTO_START,
                              SERVICE_ERROR_NORMAL, R"("C:\Program Files\Agent\agent.exe" -x)", "Agents", nullptr,
                              "Base\0+Net\0", ".\\operator", "secret");
  ASSERT_NE(s, nullptr) << GetLastError();

  // Stored as Windows stores it.
  RegKey key;
  // The key is opened in a different case than the service was created with.
  ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\ycqagent"), ERROR_SUCCESS);
  std::string text;
  DWORD value = 0;
  std::vector<std::string> multi;
  EXPECT_EQ(key.QueryString("ImagePath", text), ERROR_SUCCESS);
  EXPECT_EQ(text, R"("C:\Program Files\Agent\agent.exe" -x)");
  EXPECT_EQ(key.QueryDword("Start", value), ERROR_SUCCESS);
  EXPECT_EQ(value, SERVICE_AUTO_START);
  EXPECT_EQ(key.QueryMultiString("DependOnService", multi), ERROR_SUCCESS);
  // The "+Net" group entry is left out here; only the service name Base is listed.
  EXPECT_EQ(multi, std::vector<std::string>{"Base"});
  EXPECT_EQ(key.QueryString("ObjectName", text), ERROR_SUCCESS);
  EXPECT_EQ(text, ".\\operator");
  // The password is not kept anywhere on the computer.
  std::error_code ec;
  // Scans every regular file under the test root, so the password must not appear in the registry
  // or the state files.
  for (const auto& f : fs::recursive_directory_iterator(m_root.path(), ec)) {
    if (!f.is_regular_file()) continue;
    EXPECT_EQ(vxtest::ReadFile(f.path()).find("secret"), std::string::npos) << f.path();
  }

  // The two-call size query.
  DWORD needed = 0;
  // A null buffer of size 0 yields the needed size, and a buffer one byte short still fails. Only
  // the exact size reported succeeds.
  EXPECT_FALSE(QueryServiceConfig(s, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  std::vector<char> buf(needed);
  auto* cfg = reinterpret_cast<QUERY_SERVICE_CONFIG*>(buf.data());
  EXPECT_FALSE(QueryServiceConfig(s, cfg, needed - 1, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  ASSERT_TRUE(QueryServiceConfig(s, cfg, needed, &needed));
  EXPECT_EQ(cfg->dwServiceType, SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS);
  EXPECT_STREQ(cfg->lpBinaryPathName, R"("C:\Program Files\Agent\agent.exe" -x)");
  EXPECT_STREQ(cfg->lpLoadOrderGroup, "Agents");
  // Ten bytes cover "Base\0+Net\0", so the group entry is returned in the raw list even though the
  // registry value holds only Base.
  EXPECT_EQ(std::string(cfg->lpDependencies, 10), std::string("Base\0+Net\0\0", 10));
  EXPECT_STREQ(cfg->lpServiceStartName, ".\\operator");
  EXPECT_STREQ(cfg->lpDisplayName, "Agent Display");

  // A change of one item leaves the others.
  ASSERT_TRUE(ChangeServiceConfig(s, SERVICE_NO_CHANGE, SERVICE_DISABLED, SERVICE_NO_CHANGE, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr));
  ASSERT_TRUE(QueryServiceConfig(s, cfg, needed, &needed));
  EXPECT_EQ(cfg->dwStartType, SERVICE_DISABLED);
  EXPECT_STREQ(cfg->lpDisplayName, "Agent Display");
  EXPECT_EQ(std::string(cfg->lpDependencies, 10), std::string("Base\0+Net\0\0", 10));
  // Dependencies cleared with an empty list; a cycle is refused.
  ASSERT_TRUE(ChangeServiceConfig(s, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, nullptr, nullptr,
                                  nullptr, "\0", nullptr, nullptr, nullptr));
  EXPECT_TRUE(QueryServiceConfig(s, cfg, needed, &needed));
  EXPECT_EQ(cfg->lpDependencies[0], '\0');
  // s no longer depends on Base after the clear above, so this refusal is for Base naming itself,
  // the shortest cycle.
  EXPECT_FALSE(ChangeServiceConfig(b, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, nullptr, nullptr,
                                   nullptr, "Base\0", nullptr, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_CIRCULAR_DEPENDENCY);

  // Description.
  SERVICE_DESCRIPTION d{const_cast<LPSTR>("Watches things")};
  ASSERT_TRUE(ChangeServiceConfig2(s, SERVICE_CONFIG_DESCRIPTION, &d));
  BYTE dbuf[256];
  ASSERT_TRUE(QueryServiceConfig2(s, SERVICE_CONFIG_DESCRIPTION, dbuf, sizeof dbuf, &needed));
  EXPECT_STREQ(reinterpret_cast<SERVICE_DESCRIPTION*>(dbuf)->lpDescription, "Watches things");

  // Names both ways, with the buffer rule.
  char name[64];
  DWORD size = sizeof name;
  // Display-name lookup ignores case: "agent display" finds "Agent Display".
  ASSERT_TRUE(GetServiceKeyName(m_scm, "agent display", name, &size));
  EXPECT_STREQ(name, "YcqAgent");
  size = 3;
  EXPECT_FALSE(GetServiceDisplayName(m_scm, "ycqagent", name, &size));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // "Agent Display" is 13 characters, so the size reported is the length without its terminating
  // NUL.
  EXPECT_EQ(size, 13u);

  // Creation errors.
  struct Case {
    const char* name;
    const char* display;
    DWORD error;
  } cases[] = {{"YCQAGENT", "Other", ERROR_SERVICE_EXISTS},
               {"New1", "agent display", ERROR_DUPLICATE_SERVICE_NAME},
               {"bad\\name", nullptr, ERROR_INVALID_NAME},
               {"", nullptr, ERROR_INVALID_NAME}};
  for (const auto& c : cases) {
    EXPECT_EQ(CreateService(m_scm, c.name, c.display, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                            SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, "x.exe", nullptr, nullptr, nullptr, nullptr,
                            nullptr),
              nullptr)
        << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
  CloseServiceHandle(s);
  CloseServiceHandle(b);
}

TEST_F(ServiceTest, StartsARealProcessAndStopsIt) {
  fs::path args = m_root.path() / "args.txt", pidFile = m_root.path() / "pid";
  // The helper writes its argv to the args file and its pid to the pid file.
  SC_HANDLE s = Create("Svc", "-argsfile " + args.string() + " -pidfile " + pidFile.string());
  ASSERT_NE(s, nullptr);
  LPCSTR startArgs[] = {"one", "two words"};
  ASSERT_TRUE(StartService(s, 2, startArgs)) << GetLastError();
  SERVICE_STATUS st{};
  ASSERT_TRUE(WaitState(s, SERVICE_RUNNING, &st));
  EXPECT_EQ(st.dwControlsAccepted, SERVICE_ACCEPT_STOP);
  DWORD pid = PidOf(pidFile);
  ASSERT_NE(pid, 0u);
  EXPECT_TRUE(IsProcessAlive(pid));
  // The first argument is the service name as created. Each start argument is one line, so "two
  // words" stays a single argument.
  EXPECT_EQ(vxtest::ReadFile(args), "Svc\none\ntwo words\n");

  EXPECT_FALSE(StartService(s, 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_ALREADY_RUNNING);
  ASSERT_TRUE(ControlService(s, SERVICE_CONTROL_INTERROGATE, &st));
  EXPECT_EQ(st.dwCurrentState, SERVICE_RUNNING);

  ASSERT_TRUE(ControlService(s, SERVICE_CONTROL_STOP, &st)) << GetLastError();
  // Stop returns at once with the pending state; the STOPPED report comes later.
  EXPECT_EQ(st.dwCurrentState, SERVICE_STOP_PENDING);
  ASSERT_TRUE(WaitState(s, SERVICE_STOPPED, &st));
  EXPECT_EQ(st.dwWin32ExitCode, 0u);
  // Gives the process up to about five seconds to exit after it reported STOPPED.
  for (int i = 0; i < 500 && IsProcessAlive(pid); ++i) usleep(10000);
  EXPECT_FALSE(IsProcessAlive(pid));

  // The refusal still fills in the status, here with the stopped state.
  EXPECT_FALSE(ControlService(s, SERVICE_CONTROL_STOP, &st));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_NOT_ACTIVE);
  EXPECT_EQ(st.dwCurrentState, SERVICE_STOPPED);
  CloseServiceHandle(s);
}

TEST_F(ServiceTest, AProcessKilledFromOutsideReadsStoppedAndStartsAgain) {
  fs::path pidFile = m_root.path() / "pid";
  SC_HANDLE s = Create("Victim", "-pidfile " + pidFile.string());
  ASSERT_TRUE(StartService(s, 0, nullptr));
  ASSERT_TRUE(WaitState(s, SERVICE_RUNNING));
  DWORD pid = PidOf(pidFile);
  ASSERT_NE(pid, 0u);
  // Killed without any chance to report, so the STOPPED state and ERROR_PROCESS_ABORTED must come
  // from the manager noticing the process is gone.
  kill(pid_t(pid), SIGKILL);
  SERVICE_STATUS st{};
  ASSERT_TRUE(WaitState(s, SERVICE_STOPPED, &st));
  EXPECT_EQ(st.dwWin32ExitCode, ERROR_PROCESS_ABORTED);
  // Removed so that PidOf waits for the new process instead of reading the dead one's pid.
  fs::remove(pidFile);
  ASSERT_TRUE(StartService(s, 0, nullptr)) << GetLastError();
  EXPECT_TRUE(WaitState(s, SERVICE_RUNNING));
  EXPECT_NE(PidOf(pidFile), pid);
  CloseServiceHandle(s);
}

TEST_F(ServiceTest, StateOutlivesTheProcessThatStartedIt) {
  SC_HANDLE s = Create("Shared");
  CloseServiceHandle(s);
  // The child starts the service and exits. The parent then sees the service running, so the state
  // is kept outside the process that started it.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SC_HANDLE scm = OpenSCManager(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE h = OpenService(scm, "shared", SERVICE_START);
    // _exit ends the child without running the test framework's exit handlers in it.
    _exit(h && StartService(h, 0, nullptr) ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Opened in yet another case than the child used.
  s = OpenService(m_scm, "SHARED", SERVICE_ALL_ACCESS);
  ASSERT_TRUE(WaitState(s, SERVICE_RUNNING));
  SERVICE_STATUS st;
  ASSERT_TRUE(ControlService(s, SERVICE_CONTROL_STOP, &st));
  EXPECT_TRUE(WaitState(s, SERVICE_STOPPED));
  CloseServiceHandle(s);
}

TEST_F(ServiceTest, StartsDependenciesFirst) {
  CloseServiceHandle(Create("Lower"));
  // The dependency list names Lower in lower case and ends with the NUL of the literal, which
  // gives the list its double NUL.
  SC_HANDLE upper = Create("Upper", "", "lower\0");
  ASSERT_TRUE(StartService(upper, 0, nullptr)) << GetLastError();
  SC_HANDLE lower = OpenService(m_scm, "Lower", SERVICE_QUERY_STATUS);
  SERVICE_STATUS st;
  // Checked without waiting: StartService on Upper is expected to return only after Lower is
  // running.
  ASSERT_TRUE(QueryServiceStatus(lower, &st));
  EXPECT_EQ(st.dwCurrentState, SERVICE_RUNNING);
  EXPECT_TRUE(WaitState(upper, SERVICE_RUNNING));
  CloseServiceHandle(lower);
  CloseServiceHandle(upper);
}

TEST_F(ServiceTest, ErrorCodes) {
  // Clears any access denial, so the cases below start from full rights.
  SetServiceAccessDenied(nullptr, nullptr, 0);
  CloseServiceHandle(Create("Disabled", "", nullptr, SERVICE_DISABLED));
  CloseServiceHandle(Create("NeedsMissing", "", "NoSuchService\0"));
  CloseServiceHandle(Create("NeedsDisabled", "", "Disabled\0"));
  CloseServiceHandle(Create("NoStop", "-nostop"));
  // The helper is told to exit before its ServiceMain runs.
  CloseServiceHandle(Create("Quitter", "-exit-now 3"));
  SC_HANDLE img = CreateService(m_scm, "NoImage", nullptr, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, R"(C:\nowhere\missing.exe -a)", nullptr,
                                nullptr, nullptr, nullptr, nullptr);
  CloseServiceHandle(img);

  struct Case {
    const char* service;
    DWORD error;
  } starts[] = {
      {"Disabled", ERROR_SERVICE_DISABLED},
      {"NeedsMissing", ERROR_SERVICE_DEPENDENCY_DELETED},
      {"NeedsDisabled", ERROR_SERVICE_DEPENDENCY_FAIL},
      {"NoImage", ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : starts) {
    SC_HANDLE h = OpenService(m_scm, c.service, SERVICE_ALL_ACCESS);
    ASSERT_NE(h, nullptr) << c.service;
    EXPECT_FALSE(StartService(h, 0, nullptr)) << c.service;
    EXPECT_EQ(GetLastError(), c.error) << c.service;
    CloseServiceHandle(h);
  }
  // The image's folder exists but the file does not: 2.
  fs::create_directories(m_root.path() / "drives/c/svc");
  SC_HANDLE h = OpenService(m_scm, "NoImage", SERVICE_ALL_ACCESS);
  ASSERT_TRUE(ChangeServiceConfig(h, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, R"(C:\Svc\gone.exe)",
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(StartService(h, 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  CloseServiceHandle(h);

  EXPECT_EQ(OpenService(m_scm, "Missing", SERVICE_ALL_ACCESS), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);

  // A service that does not accept stop; one that is not running.
  h = OpenService(m_scm, "NoStop", SERVICE_ALL_ACCESS);
  // Starting and running work for NoStop; only the stop control is refused, since it does not
  // accept stop.
  ASSERT_TRUE(StartService(h, 0, nullptr));
  ASSERT_TRUE(WaitState(h, SERVICE_RUNNING));
  SERVICE_STATUS st;
  EXPECT_FALSE(ControlService(h, SERVICE_CONTROL_STOP, &st));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_SERVICE_CONTROL);
  CloseServiceHandle(h);
  h = OpenService(m_scm, "Disabled", SERVICE_ALL_ACCESS);
  EXPECT_FALSE(ControlService(h, SERVICE_CONTROL_STOP, &st));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_NOT_ACTIVE);
  CloseServiceHandle(h);

  // A program that ends before its ServiceMain runs did not start.
  h = OpenService(m_scm, "Quitter", SERVICE_ALL_ACCESS);
  // StartService waits for the program and reports its early exit as a failed start, leaving the
  // service stopped.
  EXPECT_FALSE(StartService(h, 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PROCESS_ABORTED);
  ASSERT_TRUE(QueryServiceStatus(h, &st));
  EXPECT_EQ(st.dwCurrentState, SERVICE_STOPPED);
  CloseServiceHandle(h);

  // The database lock, then the retry.
  SC_LOCK lock = LockServiceDatabase(m_scm);
  ASSERT_NE(lock, nullptr);
  // A second lock is refused while the first is held, even through the same manager handle.
  EXPECT_EQ(LockServiceDatabase(m_scm), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_DATABASE_LOCKED);
  h = Create("Retry");
  EXPECT_FALSE(StartService(h, 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_DATABASE_LOCKED);
  EXPECT_TRUE(UnlockServiceDatabase(lock));
  // The same start succeeds once the lock is released.
  EXPECT_TRUE(StartService(h, 0, nullptr)) << GetLastError();
  CloseServiceHandle(h);

  // Access refused: by the manager's rights, by the service's, by the registry's.
  ASSERT_EQ(SetServiceAccessDenied(nullptr, "Quitter", SERVICE_START), ERROR_SUCCESS);
  // Denying SERVICE_START refuses an open that asks for it, but an open for query only still
  // works. The start through that handle is then refused.
  EXPECT_EQ(OpenService(m_scm, "Quitter", SERVICE_START), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  h = OpenService(m_scm, "Quitter", SERVICE_QUERY_STATUS);
  ASSERT_NE(h, nullptr);
  EXPECT_FALSE(StartService(h, 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseServiceHandle(h);
  ASSERT_EQ(SetServiceAccessDenied(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE), ERROR_SUCCESS);
  // With SC_MANAGER_CREATE_SERVICE denied, an open asking for all access fails as a whole.
  EXPECT_EQ(OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // Denials are reset before the registry case, so only the registry refusal is in play there.
  SetServiceAccessDenied(nullptr, nullptr, 0);
  ASSERT_EQ(RegDenyAccess(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Disabled", KEY_SET_VALUE),
            ERROR_SUCCESS);
  h = OpenService(m_scm, "Disabled", SERVICE_CHANGE_CONFIG);
  ASSERT_NE(h, nullptr);
  // The handle has SERVICE_CHANGE_CONFIG, so this refusal comes from the registry key's denied
  // KEY_SET_VALUE.
  EXPECT_FALSE(ChangeServiceConfig(h, SERVICE_NO_CHANGE, SERVICE_DEMAND_START, SERVICE_NO_CHANGE, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseServiceHandle(h);
  // Restores the key's access, so teardown and later tests are not affected.
  RegDenyAccess(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Disabled", 0);

  // An unknown computer.
  EXPECT_EQ(OpenSCManager("\\\\NOSUCHHOST", nullptr, SC_MANAGER_CONNECT), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_BAD_NETPATH);
}

TEST_F(ServiceTest, DeletionIsMarkedWhileOpenOrRunning) {
  SC_HANDLE s = Create("Doomed");
  SC_HANDLE other = OpenService(m_scm, "Doomed", SERVICE_QUERY_STATUS);
  ASSERT_TRUE(StartService(s, 0, nullptr));
  ASSERT_TRUE(WaitState(s, SERVICE_RUNNING));
  // A running service is only marked, and the mark blocks a second delete and a new service of the
  // same name.
  ASSERT_TRUE(DeleteService(s));
  EXPECT_FALSE(DeleteService(s));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_MARKED_FOR_DELETE);
  EXPECT_EQ(Create("Doomed"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_MARKED_FOR_DELETE);
  SERVICE_STATUS st;
  ASSERT_TRUE(ControlService(s, SERVICE_CONTROL_STOP, &st));
  ASSERT_TRUE(WaitState(s, SERVICE_STOPPED));
  CloseServiceHandle(s);
  // Still there while a handle is open; gone with the last one.
  SC_HANDLE again = OpenService(m_scm, "Doomed", SERVICE_QUERY_STATUS);
  EXPECT_NE(again, nullptr);
  if (again) CloseServiceHandle(again);
  CloseServiceHandle(other);
  // Closing other, the last handle, removes the record for good.
  EXPECT_EQ(OpenService(m_scm, "Doomed", SERVICE_QUERY_STATUS), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
  // The new helper reports stop pending, sleeps, and only then reports stopped, which keeps the
  // record alive past the closing of the handles.
  SC_HANDLE fresh = Create("Doomed", "-onstop stoppending=1,sleep=300,stopped");
  EXPECT_NE(fresh, nullptr);

  // Marked while running with no handle left open: it goes at the first look after it stopped.
  ASSERT_TRUE(StartService(fresh, 0, nullptr));
  ASSERT_TRUE(DeleteService(fresh));
  CloseServiceHandle(fresh);
  SC_HANDLE stopper = OpenService(m_scm, "Doomed", SERVICE_STOP | SERVICE_QUERY_STATUS);
  ASSERT_NE(stopper, nullptr);
  ASSERT_TRUE(WaitState(stopper, SERVICE_RUNNING));
  ASSERT_TRUE(ControlService(stopper, SERVICE_CONTROL_STOP, &st)) << GetLastError();
  CloseServiceHandle(stopper);  // still stopping: the record stays
  // Waits up to about sixty seconds for every service process under the root to end.
  for (int i = 0; i < 6000 && !ServiceProcessIds(m_root.path()).empty(); ++i) usleep(10000);
  // With no handles left and the process gone, the marked record is removed when it is next looked
  // up.
  EXPECT_EQ(OpenService(m_scm, "Doomed", SERVICE_QUERY_STATUS), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
}

TEST_F(ServiceTest, ConcurrentStartsSpawnOneProcess) {
  // The script sleeps before it reports pending and then running, which keeps the start window
  // open long enough for the four starts to overlap.
  CloseServiceHandle(Create("Once", "-script sleep=200,pending,running"));
  std::vector<pid_t> children;
  for (int i = 0; i < 4; ++i) {
    pid_t c = fork();
    if (c == 0) {
      SC_HANDLE scm = OpenSCManager(nullptr, nullptr, SC_MANAGER_CONNECT);
      SC_HANDLE h = OpenService(scm, "Once", SERVICE_START);
      // Exit code 0 means started, 1 already running, 2 any other failure.
      _exit(StartService(h, 0, nullptr) ? 0 : GetLastError() == ERROR_SERVICE_ALREADY_RUNNING ? 1 : 2);
    }
    children.push_back(c);
  }
  int started = 0, refused = 0;
  for (pid_t c : children) {
    int status = 0;
    waitpid(c, &status, 0);
    // A child that did not exit normally counts as 3, which matches neither tally.
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 3;
    started += code == 0;
    refused += code == 1;
  }
  EXPECT_EQ(started, 1);
  EXPECT_EQ(refused, 3);
}

TEST_F(ServiceTest, EnumeratesWithStatesFiltersAndResume) {
  for (const char* n : {"Charlie", "alpha", "Bravo"}) CloseServiceHandle(Create(n));
  // A kernel driver, to check that the type filter keeps it apart from the Win32 services.
  SC_HANDLE drv = CreateService(m_scm, "Driver", nullptr, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                                SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, "drv.sys", nullptr, nullptr, nullptr,
                                nullptr, nullptr);
  CloseServiceHandle(drv);
  SC_HANDLE b = OpenService(m_scm, "bravo", SERVICE_ALL_ACCESS);
  ASSERT_TRUE(StartService(b, 0, nullptr));
  ASSERT_TRUE(WaitState(b, SERVICE_RUNNING));

  DWORD needed = 0, count = 0, resume = 0;
  // A null buffer yields the size needed for all entries and no entries.
  EXPECT_FALSE(EnumServicesStatus(m_scm, SERVICE_WIN32, SERVICE_STATE_ALL, nullptr, 0, &needed, &count, &resume));
  EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
  EXPECT_EQ(count, 0u);
  std::vector<char> buf(needed);
  auto* list = reinterpret_cast<ENUM_SERVICE_STATUS*>(buf.data());
  resume = 0;
  ASSERT_TRUE(EnumServicesStatus(m_scm, SERVICE_WIN32, SERVICE_STATE_ALL, list, needed, &needed, &count, &resume));
  ASSERT_EQ(count, 3u);
  // Entries come sorted by name without regard to case: alpha, Bravo, Charlie.
  EXPECT_STREQ(list[0].lpServiceName, "alpha");
  EXPECT_STREQ(list[1].lpServiceName, "Bravo");
  EXPECT_STREQ(list[1].lpDisplayName, "Bravo display");
  EXPECT_EQ(list[1].ServiceStatus.dwCurrentState, SERVICE_RUNNING);
  EXPECT_EQ(list[2].ServiceStatus.dwCurrentState, SERVICE_STOPPED);

  // Part of the list, then the rest from the resume point.
  resume = 0;
  // Room for one entry and 40 bytes of strings. "alpha" and "alpha display" with their NULs take
  // 20 bytes, but a second entry does not fit.
  DWORD part = DWORD(sizeof(ENUM_SERVICE_STATUS) + 40);
  EXPECT_FALSE(EnumServicesStatus(m_scm, SERVICE_WIN32, SERVICE_STATE_ALL, list, part, &needed, &count, &resume));
  EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
  EXPECT_EQ(count, 1u);
  // The resume point is the index of the next entry, and the call below resumes from it.
  EXPECT_EQ(resume, 1u);
  ASSERT_TRUE(EnumServicesStatus(m_scm, SERVICE_WIN32, SERVICE_STATE_ALL, list, DWORD(buf.size()), &needed, &count,
                                 &resume));
  EXPECT_EQ(count, 2u);
  EXPECT_STREQ(list[0].lpServiceName, "Bravo");

  // A null resume pointer lists from the start; SERVICE_ACTIVE keeps only the running Bravo.
  ASSERT_TRUE(EnumServicesStatus(m_scm, SERVICE_WIN32, SERVICE_ACTIVE, list, DWORD(buf.size()), &needed, &count,
                                 nullptr));
  ASSERT_EQ(count, 1u);
  EXPECT_STREQ(list[0].lpServiceName, "Bravo");
  ASSERT_TRUE(EnumServicesStatus(m_scm, SERVICE_DRIVER, SERVICE_STATE_ALL, list, DWORD(buf.size()), &needed, &count,
                                 nullptr));
  ASSERT_EQ(count, 1u);
  EXPECT_STREQ(list[0].lpServiceName, "Driver");
  CloseServiceHandle(b);
}

TEST_F(ServiceTest, ASecondComputerByName) {
  // AddComputer gives SERVER2 its own root, and the manager is opened under a lower-case form of
  // its name.
  fs::path other = m_root.AddComputer("SERVER2");
  SC_HANDLE remote = OpenSCManager("\\\\server2", nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(remote, nullptr) << GetLastError();
  fs::path rootFile = m_root.path() / "seen-root";
  SC_HANDLE s = Create(remote, "RemoteSvc", "-argsfile " + rootFile.string());
  ASSERT_NE(s, nullptr);
  // The service exists only on the second computer, not on the local one.
  EXPECT_EQ(OpenService(m_scm, "RemoteSvc", SERVICE_QUERY_STATUS), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
  ASSERT_TRUE(StartService(s, 0, nullptr)) << GetLastError();
  ASSERT_TRUE(WaitState(s, SERVICE_RUNNING));
  // The status record lands in the second computer's root, in the upper-case service folder.
  EXPECT_TRUE(fs::exists(other / "services/REMOTESVC/status"));
  SERVICE_STATUS st;
  ASSERT_TRUE(ControlService(s, SERVICE_CONTROL_STOP, &st));
  EXPECT_TRUE(WaitState(s, SERVICE_STOPPED));
  CloseServiceHandle(s);
  CloseServiceHandle(remote);
}

TEST(ServiceHostTest, ADispatcherNotStartedByTheManagerFails) {
  // With this variable unset, the process is not taken for one the manager started.
  unsetenv("VX_SERVICE_NAME");
  SERVICE_TABLE_ENTRY table[] = {{const_cast<LPSTR>("X"), [](DWORD, LPSTR*) {}}, {nullptr, nullptr}};
  EXPECT_FALSE(StartServiceCtrlDispatcher(table));
  EXPECT_EQ(GetLastError(), ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
  // Without a dispatcher connection, registering a handler returns no handle either.
  EXPECT_EQ(RegisterServiceCtrlHandler("X", [](DWORD) {}), nullptr);
}

}  // namespace
