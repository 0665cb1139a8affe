/*
 * Sends SIGKILL to every process id the service manager lists for a root and for each computer
 * folder under <root>/network, waiting for each one to exit.
 */
#include "tests/support/services.h"

#include <signal.h>
#include <unistd.h>

#include "platform/process.h"
#include "platform/service.h"

namespace vxtest {

namespace {

void KillIn(const std::filesystem::path& root) {
  for (DWORD pid : platform::ServiceProcessIds(root)) {
    kill(pid_t(pid), SIGKILL);
    // Waits at most about one second per process (500 polls of 2 ms) before going on to the next.
    for (int i = 0; i < 500 && platform::IsProcessAlive(pid); ++i) usleep(2000);
  }
}

}  // namespace

void KillServiceProcesses(const std::filesystem::path& root) {
  KillIn(root);
  std::error_code ec;
  // A missing network folder sets ec, and the loop runs zero times.
  for (const auto& net : std::filesystem::directory_iterator(root / "network", ec)) KillIn(net.path());
}

}  // namespace vxtest
