// A server of the test interface for the tests' second process.
//
//   ynw_testpeer <object-uuid> [annotation]
//
// Listens on every valid family at a free port, registers each address with the global
// location broker (YNW_GLBSITES), prints "ready <address>;..." and serves until SIGTERM,
// when it takes its entries out of the broker again.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "runtime/ynw/lb.h"
#include "runtime/ynw/socket.h"
#include "runtime/ynw/testif.h"
#include "runtime/ynw/uuid.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: ynw_testpeer <object-uuid> [annotation]\n");
    return 2;
  }
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);

  uint32_t st;
  uuid__t object;
  uuid__decode(argv[1], &object, &st);
  if (st) return 2;
  const char* annotation = argc > 2 ? argv[2] : "ynw test peer";
  ynwtest::RegisterServer(&st);
  if (st) return 1;

  uint16_t families[16];
  uint32_t count = 16;
  socket__valid_families(&count, families, &st);
  std::vector<lb__entry_t> entries;
  std::string text;
  for (uint32_t i = 0; st == 0 && i < count; ++i) {
    socket__addr_t addr;
    uint32_t len = sizeof addr, s2, port = 0;
    rpc__use_family(families[i], &addr, &len, &s2);
    if (s2) continue;
    lb__entry_t e;
    lb__register(&object, &uuid__nil, &ynwtest::kSpec.id, 0, annotation, &addr, len, &e, &s2);
    if (s2) {
      fprintf(stderr, "ynw_testpeer: lb__register failed, status %08x\n", s2);
      return 1;
    }
    entries.push_back(e);
    char name[socket__name_max];
    uint32_t nl = sizeof name;
    socket__to_numeric_name(&addr, len, name, &nl, &port, &s2);
    text += std::string(name) + "[" + std::to_string(port) + "];";
  }
  printf("ready %s\n", text.c_str());
  fflush(stdout);

  std::thread([set, entries] {
    int sig;
    sigwait(&set, &sig);
    for (const auto& e : entries) {
      uint32_t s;
      lb__unregister(&e, &s);
    }
    for (int i = 0; i < 500; ++i) {
      uint32_t s;
      rpc__shutdown(&s);
      if (s == 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    _exit(1);
  }).detach();
  rpc__listen(5, &st);
  return st ? 1 : 0;
}
