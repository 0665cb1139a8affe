// An agent process as far as the export client needs one: it loads WHPCLT.DLL through the
// platform's library loader, runs the RPC listener (with the runtime the library carries,
// as an agent framework would), calls the exports its command line names and prints their
// results, one line each.
//
//   agenthost EXPORT <histfile> <metafile> <rename> <appl> <table> <target table> <origin> <route>
//   agenthost MAIL <smtp server> <to> <from> <subject> <message> [<attachment name> <content>]
//
// It prints "listening <notify address>" first, then "result <status>" per call.
#include <stdio.h>
#include <string.h>

#include <string>
#include <thread>

#include "platform/library.h"
#include "runtime/ynw/types.h"

namespace {

using ExportHistoryFn = int (*)(int, const char*, const char*, const char*, const char*, const char*, const char*,
                                const char*, const char*, const char*, const char*, const char*, const char*, int);
using SendMailFn = int (*)(int, const char*, const char*, const char*, const char*, const char*, const char*,
                           const char*, int);
using UseFamilyFn = void (*)(uint16_t, socket__addr_t*, uint32_t*, uint32_t*);
using ListenFn = void (*)(uint32_t, uint32_t*);
using ShutdownFn = void (*)(uint32_t*);
using ToNameFn = void (*)(const socket__addr_t*, uint32_t, char*, uint32_t*, uint32_t*, uint32_t*);

template <class F>
F Get(HMODULE lib, const char* name) {
  F f = reinterpret_cast<F>(GetProcAddress(lib, name));
  if (!f) fprintf(stderr, "agenthost: %s missing\n", name);
  return f;
}

int Usage() {
  fprintf(stderr, "usage: agenthost EXPORT hist meta rename appl table target origin route | MAIL ...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  HMODULE lib = LoadLibrary("WHPCLT.DLL");
  if (!lib) {
    fprintf(stderr, "agenthost: WHPCLT.DLL not loaded\n");
    return 3;
  }
  // The runtime's entry points as the library keeps them: use_family, listen, shutdown,
  // to_numeric_name.
  auto* entries = reinterpret_cast<void* const*>(GetProcAddress(lib, "whpclt_listener_entry_points"));
  if (!entries) {
    fprintf(stderr, "agenthost: whpclt_listener_entry_points missing\n");
    return 3;
  }
  auto useFamily = reinterpret_cast<UseFamilyFn>(entries[0]);
  auto listen = reinterpret_cast<ListenFn>(entries[1]);
  auto shutdown = reinterpret_cast<ShutdownFn>(entries[2]);
  auto toName = reinterpret_cast<ToNameFn>(entries[3]);
  socket__addr_t addr;
  uint32_t len = sizeof addr, st = 0, port = 0;
  useFamily(socket__internet, &addr, &len, &st);
  if (st) {
    fprintf(stderr, "agenthost: no listen socket (%08X)\n", st);
    return 3;
  }
  char name[socket__name_max];
  uint32_t nl = sizeof name;
  toName(&addr, len, name, &nl, &port, &st);
  std::string notify = std::string(name) + "[" + std::to_string(port) + "]";
  std::thread listener([&] {
    uint32_t s;
    listen(5, &s);
  });
  printf("listening %s\n", notify.c_str());
  fflush(stdout);
  int result = -1;
  std::string what = argv[1];
  if (what == "EXPORT" && argc == 10) {
    auto exportHistory = Get<ExportHistoryFn>(lib, "YWP_ExportHistory");
    if (exportHistory)
      result = exportHistory(0, argv[2], argv[3], argv[4], argv[5], argv[6], nullptr, argv[7], argv[8], nullptr,
                             nullptr, argv[9], notify.c_str(), 0);
  } else if (what == "MAIL" && (argc == 7 || argc == 9)) {
    auto sendMail = Get<SendMailFn>(lib, "YWP_SendMail");
    const char* attachName = argc == 9 ? argv[7] : nullptr;
    const char* content = argc == 9 ? argv[8] : nullptr;
    if (sendMail)
      result = sendMail(0, argv[2], argv[3], argv[4], argv[5], argv[6], attachName, content,
                        content ? static_cast<int>(strlen(content)) : 0);
  } else {
    Usage();
  }
  printf("result %d\n", result);
  fflush(stdout);
  for (int i = 0; i < 500; ++i) {
    uint32_t s;
    shutdown(&s);
    if (s == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  listener.join();
  return result == 0 ? 0 : 1;
}
