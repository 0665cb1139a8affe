// The demo installation's service program, laid under each service's program name: it
// reports start pending, then running, and stops when asked.
#include <condition_variable>
#include <mutex>

#include "platform/service_host.h"

namespace {

// Set by ServiceMain and used by Report, both from ServiceMain and from Handler.
SERVICE_STATUS_HANDLE g_handle = nullptr;
std::mutex g_mutex;
std::condition_variable g_stopRequested;
bool g_stop = false;

void Report(DWORD state, DWORD checkpoint) {
  SERVICE_STATUS status{SERVICE_WIN32_OWN_PROCESS, state, 0, 0, 0, checkpoint, 0};
  // Only the running state accepts stop. Pending states carry a 2000 wait hint, while running and
  // stopped carry none.
  status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
  status.dwWaitHint = state == SERVICE_RUNNING || state == SERVICE_STOPPED ? 0 : 2000;
  SetServiceStatus(g_handle, &status);
}

void Handler(DWORD control) {
  // Every control other than stop is ignored.
  if (control != SERVICE_CONTROL_STOP) return;
  Report(SERVICE_STOP_PENDING, 1);
  // The flag is set under the mutex, so a stop that arrives before ServiceMain waits is not lost.
  std::lock_guard lock(g_mutex);
  g_stop = true;
  g_stopRequested.notify_all();
}

void ServiceMain(DWORD, LPSTR* argv) {
  // argv[0] names the service; an empty name is used when none is given.
  g_handle = RegisterServiceCtrlHandler(argv && argv[0] ? argv[0] : "", Handler);
  Report(SERVICE_START_PENDING, 1);
  Report(SERVICE_RUNNING, 0);
  std::unique_lock lock(g_mutex);
  // The predicate is checked again after each wake-up, so only a real stop ends the wait.
  g_stopRequested.wait(lock, [] { return g_stop; });
  lock.unlock();
  Report(SERVICE_STOPPED, 0);
}

}  // namespace

int main() {
  // The table has one entry with an empty name and ends with the null pair.
  SERVICE_TABLE_ENTRY table[] = {{const_cast<LPSTR>(""), ServiceMain}, {nullptr, nullptr}};
  return StartServiceCtrlDispatcher(table) ? 0 : 1;
}
