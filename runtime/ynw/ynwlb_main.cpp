// The location broker: keeps the entries servers register and answers look-ups.
//
//   ynwlb [--port N]
//
// Listens on every valid family, on port N (default: the family's PORT of YNW_FAMILIES,
// else 1918; 0 picks a free port), and prints one line per listen address
// ("ynwlb listening on ip.pipe:#127.0.0.1[1918]"). SIGTERM or SIGINT ends it.
#include <signal.h>
#include <unistd.h>

#include <chrono>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "runtime/ynw/internal/addr.h"
#include "runtime/ynw/lb.h"
#include "runtime/ynw/socket.h"

namespace {

bool ParsePort(const char* s, long* out) {
  char* end = nullptr;
  long v = strtol(s, &end, 10);
  if (!*s || *end || v < 0 || v > 65535) return false;
  *out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  long port = -1;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--port") == 0 && i + 1 < argc && ParsePort(argv[i + 1], &port)) {
      ++i;
      continue;
    }
    fprintf(stderr, "usage: ynwlb [--port N]\n");
    return 2;
  }

  // Signals are taken by one thread, which stops the listener.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);

  uint32_t st;
  ynw::lb::RegisterBrokerInterface(&st);
  if (st) {
    fprintf(stderr, "ynwlb: cannot register the broker interface, status %08x\n", st);
    return 1;
  }
  uint16_t families[16];
  uint32_t count = 16;
  socket__valid_families(&count, families, &st);
  int listening = 0;
  rpc__if_spec_t wk{};
  for (uint32_t i = 0; st == 0 && i < count; ++i) {
    socket__addr_t addr;
    uint32_t len = sizeof addr, s2;
    long p = port >= 0 ? port : static_cast<long>(ynw::internal::FamilyBasePort(families[i]));
    if (p == 0) {
      rpc__use_family(families[i], &addr, &len, &s2);
    } else {
      wk.port[families[i]] = static_cast<uint16_t>(p);
      rpc__use_family_wk(families[i], &wk, &addr, &len, &s2);
    }
    if (s2) {
      fprintf(stderr, "ynwlb: no listen socket for family %u, status %08x\n", families[i], s2);
      continue;
    }
    char name[socket__name_max];
    uint32_t nl = sizeof name, actual = 0;
    socket__to_numeric_name(&addr, len, name, &nl, &actual, &s2);
    printf("ynwlb listening on %s[%u]\n", name, actual);
    ++listening;
  }
  fflush(stdout);
  if (!listening) return 1;

  std::thread([set] {
    int sig;
    sigwait(&set, &sig);
    // The listener may not have started yet.
    for (int i = 0; i < 500; ++i) {
      uint32_t s;
      rpc__shutdown(&s);
      if (s == 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    _exit(1);
  }).detach();
  rpc__listen(16, &st);
  return st ? 1 : 0;
}
