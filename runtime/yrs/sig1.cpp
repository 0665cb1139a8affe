#include "runtime/yrs/sig1.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "runtime/yrs/bss1.h"

namespace {

// Handlers only write the signal number to a pipe; a thread of ours runs the routine, where
// locks, traces and exit() are safe.
int g_pipe[2] = {-1, -1};
BSS1_OnceGate g_started = BSS1_ONCE_INIT;
std::atomic<SIG1_Routine> g_routines[NSIG];
std::atomic<int> g_numbers[NSIG];  // the number the routine was installed under

void OnSignal(int sig) {
  int saved = errno;
  unsigned char b = static_cast<unsigned char>(sig);
  ssize_t rc = ::write(g_pipe[1], &b, 1);
  (void)rc;
  errno = saved;
}

void Dispatch() {
  for (;;) {
    unsigned char b;
    ssize_t n = ::read(g_pipe[0], &b, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    int sig = b;
    if (sig <= 0 || sig >= NSIG) continue;
    SIG1_Routine routine = g_routines[sig].load();
    if (routine) routine(g_numbers[sig].load());
  }
}

void Start(void*) {
  if (::pipe2(g_pipe, O_CLOEXEC) != 0) return;
  // A full pipe must not block a signal handler; the signal is then already pending anyway.
  ::fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
  std::thread(Dispatch).detach();
}

int Install(int hostSignal, int number, SIG1_Routine routine) {
  if (hostSignal <= 0 || hostSignal >= NSIG) return EINVAL;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  if (routine) {
    g_numbers[hostSignal].store(number);
    g_routines[hostSignal].store(routine);
    action.sa_handler = OnSignal;
  } else {
    g_routines[hostSignal].store(nullptr);
    action.sa_handler = SIG_DFL;
  }
  return ::sigaction(hostSignal, &action, nullptr) == 0 ? 0 : errno;
}

}  // namespace

extern "C" int SIG1_Signal(int signalNumber, SIG1_Routine routine) {
  BSS1_INITIALIZE_ONCE(g_started, Start, nullptr);
  if (g_pipe[1] < 0) return EAGAIN;
  if (signalNumber == SIG1_TERMINATE) {
    int rc = Install(SIGINT, signalNumber, routine);
    return rc ? rc : Install(SIGTERM, signalNumber, routine);
  }
  return Install(signalNumber, signalNumber, routine);
}
