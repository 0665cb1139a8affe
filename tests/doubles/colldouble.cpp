// A data collector for the channel's tests: "initc" (and "initsm" on shared memory), then
// "get" and "put" over YQBCOMM without end, answering each cursor from a small table and
// writing one journal line per request taken: cursor, unique name, parameters.
//
//   COLL_SERVERID=T42 COLL_USESHM=1 colldouble journal.txt
//
// Rows: EMPTY has none; BIG 250 rows of 1,000 bytes; NULS one row of 4 bytes "a\0b\0"; SLOW
// answers after 2 seconds; R followed by a number N (R1, R1000) N rows of 100 bytes; any other
// name three rows of five bytes that spell it.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "diagnostics/collector/collector.h"
#include "diagnostics/pipetest/yqbcomm.h"

namespace {

void Fill(curs_list* c) {
  std::string name = c->name;
  if (name == "EMPTY") return;
  if (name == "SLOW") ::sleep(2);
  if (name == "NULS") {
    c->rows = 1;
    c->len = 4;
    c->data = static_cast<char*>(coll_malloc(4, __FILE__, __LINE__, "rows"));
    std::memcpy(c->data, "a\0b\0", 4);
    return;
  }
  if (name.size() > 1 && name[0] == 'R' && std::isdigit(static_cast<unsigned char>(name[1]))) {
    c->rows = std::atoi(name.c_str() + 1);
    c->len = 100;
    c->data = static_cast<char*>(coll_malloc(static_cast<size_t>(c->rows) * 100 + 1, __FILE__, __LINE__, "rows"));
    std::memset(c->data, 'r', static_cast<size_t>(c->rows) * 100);
    return;
  }
  c->len = name == "BIG" ? 1000 : 5;
  c->rows = name == "BIG" ? 250 : 3;
  const size_t bytes = static_cast<size_t>(c->rows) * static_cast<size_t>(c->len);
  c->data = static_cast<char*>(coll_malloc(bytes, __FILE__, __LINE__, "rows"));
  for (size_t i = 0; i < bytes; ++i) c->data[i] = name[i % name.size()];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: colldouble JOURNAL\n");
    return 2;
  }
  std::FILE* journal = std::fopen(argv[1], "a");
  if (!journal) return 3;
  auto* anchor = static_cast<ipc_anchor*>(YQBCOMM("initc", nullptr, nullptr));
  if (!anchor) return 4;
  YQBCOMM("initsm", nullptr, nullptr);
  std::fprintf(journal, "ready\n");
  std::fflush(journal);
  for (;;) {
    auto* list = static_cast<curs_list*>(YQBCOMM("get", anchor, nullptr));
    if (!list) continue;
    for (curs_list* c = list; c; c = c->next) {
      std::fprintf(journal, "%s|%s", c->name, anchor->unique);
      for (char* p : anchor->params)
        if (p) std::fprintf(journal, "|%s", p);
      std::fprintf(journal, "\n");
      Fill(c);
    }
    std::fflush(journal);
    YQBCOMM("put", anchor, nullptr);
  }
}
