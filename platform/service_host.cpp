/*
 * Hosts one service inside its own process. StartServiceCtrlDispatcher takes the service name and
 * root from the environment, binds a Unix control socket and runs the table's first ServiceMain on
 * its own thread, with arguments read from the service folder. It then serves control requests,
 * one per connection, until a stopped status is reported. The Register functions store the handler
 * in the shared HostState under its mutex, and they succeed only once dispatching has begun.
 * SetServiceStatus writes the status record to disk, writes the started file, and on
 * SERVICE_STOPPED wakes the dispatcher loop through a pipe.
 */
#include "platform/service_host.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/internal/service_state.h"
#include "platform/strings.h"

namespace fs = std::filesystem;
using platform::svc::StatusRecord;

// Only its address matters: &g_handle is the single handle value, and SetServiceStatus refuses any
// other.
struct SERVICE_STATUS_HANDLE__ {
  int unused;
};

namespace {

// The one service of this process (services run in their own processes here).
struct HostState {
  // Guards the fields below it except the two atomics, which are read without the lock.
  std::mutex mutex;
  fs::path root;
  std::string name;
  bool dispatching = false;
  LPHANDLER_FUNCTION handler = nullptr;
  LPHANDLER_FUNCTION_EX handlerEx = nullptr;
  LPVOID context = nullptr;
  SERVICE_STATUS status{};
  // Set by the first SERVICE_STOPPED report; it ends the dispatcher loop.
  std::atomic<bool> stopped{false};
  std::atomic<bool> acknowledged{false};
  // Pipe: SetServiceStatus writes a byte to [1], so the dispatcher's poll on [0] wakes before its
  // one-second timeout.
  int wakeFd[2] = {-1, -1};
};

HostState g_host;
SERVICE_STATUS_HANDLE__ g_handle;

SERVICE_STATUS_HANDLE HandleValue() { return &g_handle; }

// Tells the manager that ServiceMain has run: after its first status report, or when it
// returned without one. StartService returns then.
void Acknowledge() {
  // The exchange lets only the first caller write the started file.
  if (g_host.acknowledged.exchange(true)) return;
  platform::svc::WriteStateFile(platform::svc::ServiceFolder(g_host.root, g_host.name) / "started",
                                 std::to_string(getpid()) + "\n");
}

// The args file holds NUL-separated strings; "a\0b\0" gives {"a","b"}, because i reaches size 4
// after "b" and adds no empty item. A missing or empty file gives just the service name.
std::vector<std::string> ReadArgs(const fs::path& folder, const std::string& name) {
  std::ifstream in(folder / "args", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  std::vector<std::string> args;
  size_t i = 0;
  while (i < text.size()) {
    size_t z = text.find('\0', i);
    if (z == std::string::npos) z = text.size();
    args.push_back(text.substr(i, z - i));
    i = z + 1;
  }
  if (args.empty()) args.push_back(name);
  return args;
}

// Only processes of the same user (or the superuser) may send controls.
bool PeerAllowed(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  // A failed credential query refuses the peer.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == getuid() || cred.uid == 0;
}

void ServeOne(int client) {
  platform::svc::ControlRequest req{};
  size_t got = 0;
  // Reads until the fixed-size request is complete; 5 s of silence, an error or a close drops the
  // client without a reply.
  while (got < sizeof req) {
    pollfd p{client, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) return;
    ssize_t n = recv(client, reinterpret_cast<char*>(&req) + got, sizeof req - got, 0);
    if (n <= 0) return;
    got += size_t(n);
  }
  // A request without the magic value gets no reply.
  if (req.magic != platform::svc::kControlMagic) return;
  platform::svc::ControlReply reply{};
  reply.magic = platform::svc::kControlMagic;
  // The handlers are copied under the lock and called without it: a handler that calls
  // SetServiceStatus takes the same non-recursive mutex and would otherwise deadlock.
  LPHANDLER_FUNCTION handler;
  LPHANDLER_FUNCTION_EX handlerEx;
  LPVOID context;
  {
    std::lock_guard<std::mutex> lock(g_host.mutex);
    handler = g_host.handler;
    handlerEx = g_host.handlerEx;
    context = g_host.context;
  }
  if (handlerEx) {
    // Only ERROR_CALL_NOT_IMPLEMENTED counts as refusal; any other return is reported as success.
    DWORD r = handlerEx(req.control, 0, nullptr, context);
    reply.result = r == ERROR_CALL_NOT_IMPLEMENTED ? ERROR_INVALID_SERVICE_CONTROL : ERROR_SUCCESS;
  } else if (handler) {
    handler(req.control);
    reply.result = ERROR_SUCCESS;
  } else {
    // No handler has been registered yet.
    reply.result = ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
  }
  {
    std::lock_guard<std::mutex> lock(g_host.mutex);
    // The reply carries the status as last reported, after the handler ran.
    reply.status = g_host.status;
  }
  send(client, &reply, sizeof reply, MSG_NOSIGNAL);
}

}  // namespace

BOOL StartServiceCtrlDispatcher(const SERVICE_TABLE_ENTRY* table) {
  const char* name = std::getenv(platform::svc::kEnvServiceName);
  const char* root = std::getenv(platform::svc::kEnvServiceRoot);
  if (!table || !table[0].lpServiceProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Without both values there is no service folder or socket name to work with.
  if (!name || !*name || !root || !*root) {
    SetLastError(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> lock(g_host.mutex);
    // A second call in the same process is refused.
    if (g_host.dispatching) {
      SetLastError(ERROR_SERVICE_ALREADY_RUNNING);
      return FALSE;
    }
    g_host.dispatching = true;
    g_host.root = root;
    g_host.name = name;
    g_host.status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    g_host.status.dwCurrentState = SERVICE_START_PENDING;
  }

  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  std::string addrName = platform::svc::ControlSocketName(g_host.root, g_host.name);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, addrName.data(), addrName.size());
  // The length covers only the name's bytes; no terminating NUL is copied.
  socklen_t len = socklen_t(offsetof(sockaddr_un, sun_path) + addrName.size());
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(listener, 8) != 0) {
    if (listener >= 0) close(listener);
    SetLastError(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
    return FALSE;
  }
  // The pipe exists before ServiceMain starts, so SetServiceStatus always has a write end.
  if (pipe2(g_host.wakeFd, O_CLOEXEC) != 0) {
    close(listener);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }

  std::vector<std::string> args = ReadArgs(platform::svc::ServiceFolder(g_host.root, g_host.name), g_host.name);
  LPSERVICE_MAIN_FUNCTION main = table[0].lpServiceProc;
  // The thread owns its copy of args, so the argv pointers stay valid while main runs.
  std::thread serviceThread([args, main]() mutable {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    main(DWORD(args.size()), argv.data());
    // Covers a ServiceMain that returned without any status report, so the started file is still
    // written.
    Acknowledge();
  });

  while (!g_host.stopped.load()) {
    pollfd fds[2] = {{listener, POLLIN, 0}, {g_host.wakeFd[0], POLLIN, 0}};
    // A timeout or error just loops; stopped is checked again on each pass.
    if (poll(fds, 2, 1000) <= 0) continue;
    // A wake byte means a stopped status: leave without serving waiting clients.
    if (fds[1].revents) break;
    if (!(fds[0].revents & POLLIN)) continue;
    int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // Controls run one at a time on this thread, so a handler that blocks delays every later
    // client.
    if (PeerAllowed(client)) ServeOne(client);
    close(client);
  }
  close(listener);
  // ServiceMain may still be running its own clean-up; the process ends when main returns.
  if (serviceThread.joinable()) serviceThread.detach();
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

SERVICE_STATUS_HANDLE RegisterServiceCtrlHandler(LPCSTR serviceName, LPHANDLER_FUNCTION handler) {
  std::lock_guard<std::mutex> lock(g_host.mutex);
  if (!g_host.dispatching) {
    SetLastError(ERROR_SERVICE_NOT_IN_EXE);
    return nullptr;
  }
  (void)serviceName;  // one service per process: the name in the table does not matter
  // Registering one kind clears the other, so ServeOne calls only the latest handler.
  g_host.handler = handler;
  g_host.handlerEx = nullptr;
  return HandleValue();
}

SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerEx(LPCSTR serviceName, LPHANDLER_FUNCTION_EX handler, LPVOID context) {
  std::lock_guard<std::mutex> lock(g_host.mutex);
  if (!g_host.dispatching) {
    SetLastError(ERROR_SERVICE_NOT_IN_EXE);
    return nullptr;
  }
  (void)serviceName;
  g_host.handler = nullptr;
  g_host.handlerEx = handler;
  g_host.context = context;
  return HandleValue();
}

BOOL SetServiceStatus(SERVICE_STATUS_HANDLE handle, LPSERVICE_STATUS status) {
  if (handle != HandleValue() || !status) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Only states SERVICE_STOPPED (1) to SERVICE_PAUSED (7) are accepted.
  if (status->dwCurrentState < SERVICE_STOPPED || status->dwCurrentState > SERVICE_PAUSED) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  // Threads of the service may report at once: the record on disk is the last status taken,
  // so taking a status and writing it are one step.
  static std::mutex reportMutex;
  std::lock_guard<std::mutex> reporting(reportMutex);
  StatusRecord rec;
  fs::path folder;
  {
    std::lock_guard<std::mutex> lock(g_host.mutex);
    g_host.status = *status;
    rec.status = *status;
    folder = platform::svc::ServiceFolder(g_host.root, g_host.name);
  }
  // A stopped record carries pid 0; any other state records this process id.
  rec.pid = status->dwCurrentState == SERVICE_STOPPED ? 0 : uint32_t(getpid());
  if (!platform::svc::WriteStatus(folder, rec)) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  // The started file is written only after the status is on disk.
  Acknowledge();
  // The exchange lets only the first stopped report write to the pipe.
  if (status->dwCurrentState == SERVICE_STOPPED && !g_host.stopped.exchange(true)) {
    char c = 1;
    (void)!write(g_host.wakeFd[1], &c, 1);
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
