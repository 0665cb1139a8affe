// Children the layer starts are reaped when they end, even when no handle to them is left
// open: a long-running caller (a manager that starts and stops services) collects no zombies.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/process.h"
#include "platform/service.h"
#include "tests/support/programs.h"
#include "tests/support/test_root.h"

namespace fs = std::filesystem;

namespace {

// The state letter of /proc/PID/stat ('Z' for a zombie), or 0 once the process is gone.
char ProcState(DWORD pid) {
  // The command name sits in parentheses and may itself contain ')' or spaces, so the state is
  // taken two characters after the last ')'. For "42 (a) b) Z 1" that is 'Z'. A stat file that
  // cannot be read gives 0, and a line too short after ')' gives '?'.
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(in, text)) return 0;
  size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
}

// Waits (real time, bounded) until the process has been reaped.
bool GoneWithin(DWORD pid, std::chrono::milliseconds limit) {
  // Checks every 5 ms and gives up once the limit has passed while the process is still listed.
  auto end = std::chrono::steady_clock::now() + limit;
  while (ProcState(pid) != 0) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Closing the handle at once means nothing in the test waits for the child. The layer must still
// reap it within five seconds.
TEST(ChildReaping, AnEndedChildWithoutHandlesIsReaped) {
  platform::ProcessHandle child;
  ASSERT_EQ(platform::CreateProcessArgv({"/bin/true"}, {}, child), ERROR_SUCCESS);
  DWORD pid = child.Id();
  child.Close();
  EXPECT_TRUE(GoneWithin(pid, std::chrono::seconds(5))) << "state " << ProcState(pid);
}

TEST(ChildReaping, AHeldHandleStillReadsTheExitCode) {
  platform::ProcessHandle child;
  ASSERT_EQ(platform::CreateProcessArgv({"/bin/sh", "-c", "exit 7"}, {}, child), ERROR_SUCCESS);
  DWORD pid = child.Id();
  // The child is reaped while the handle is still open. Wait and GetExitCode must still report its
  // exit code, 7.
  EXPECT_TRUE(GoneWithin(pid, std::chrono::seconds(5)));
  ASSERT_EQ(child.Wait(5000), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(child.GetExitCode(code));
  EXPECT_EQ(code, 7u);
}

TEST(ChildReaping, AStoppedServiceLeavesNoZombie) {
  if (!vxtest::HaveProgram("testsvc")) GTEST_SKIP() << "testsvc was not built";
  vxtest::TestRoot root;
  SC_HANDLE scm = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(scm, nullptr);
  // The path is quoted so that a path with spaces stays one program name when the image line is
  // split.
  std::string image = "\"" + vxtest::ProgramPath("testsvc").string() + "\"";
  SC_HANDLE svc = CreateService(scm, "Reaped", "Reaped", SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, image.c_str(), nullptr, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(svc, nullptr) << GetLastError();
  ASSERT_TRUE(StartService(svc, 0, nullptr)) << GetLastError();
  // A single started service under this root must give exactly one process id.
  std::vector<DWORD> pids = platform::ServiceProcessIds(root.path());
  ASSERT_EQ(pids.size(), 1u);
  const DWORD pid = pids[0];
  SERVICE_STATUS st{};
  // Polls for SERVICE_RUNNING for at most about five seconds (500 checks, 10 ms apart).
  for (int i = 0; i < 500 && QueryServiceStatus(svc, &st) && st.dwCurrentState != SERVICE_RUNNING; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(st.dwCurrentState, DWORD(SERVICE_RUNNING));
  ASSERT_TRUE(ControlService(svc, SERVICE_CONTROL_STOP, &st)) << GetLastError();
  EXPECT_TRUE(GoneWithin(pid, std::chrono::seconds(10))) << "state " << ProcState(pid);
  // Kills the process only if it is still listed, so a failing run leaves nothing behind.
  if (ProcState(pid) != 0) kill(pid_t(pid), SIGKILL);
  DeleteService(svc);
  CloseServiceHandle(svc);
  CloseServiceHandle(scm);
}

}  // namespace
