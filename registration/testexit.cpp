// An installation exit for the registration library's tests. Each call appends one line
// "<entry>|<uninstall>|<file>|<machine>|<args>" to the file named by INRG_EXIT_LOG; an
// argument text "fail=N" makes the call answer N, "setenv=NAME=VALUE" sets a variable.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "registration/inrglib.h"

namespace {

int Record(const char* entry, int uninstall, const char* file, const char* machine, char* args) {
  if (const char* log = std::getenv("INRG_EXIT_LOG"); log && *log) {
    if (FILE* f = std::fopen(log, "a")) {
      std::fprintf(f, "%s|%d|%s|%s|%s\n", entry, uninstall, file ? file : "(null)", machine ? machine : "(null)",
                   args ? args : "(null)");
      std::fclose(f);
    }
  }
  std::string a = args ? args : "";
  if (a.rfind("setenv=", 0) == 0) {
    std::string kv = a.substr(7);
    size_t eq = kv.find('=');
    if (eq != std::string::npos) setenv(kv.substr(0, eq).c_str(), kv.substr(eq + 1).c_str(), 1);
  }
  if (a.rfind("fail=", 0) == 0) return std::atoi(a.c_str() + 5);
  return 0;
}

}  // namespace

extern "C" int TestPre(int u, const char* f, const char* m, char* a) { return Record("TestPre", u, f, m, a); }
extern "C" int TestVar(int u, const char* f, const char* m, char* a) { return Record("TestVar", u, f, m, a); }
extern "C" int TestPost(int u, const char* f, const char* m, char* a) { return Record("TestPost", u, f, m, a); }
