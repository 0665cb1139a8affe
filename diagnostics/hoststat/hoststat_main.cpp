/*
 * Runs HoststatMain and flushes standard output before returning its exit code.
 */
#include <cstdio>

#include "diagnostics/hoststat/hoststat.h"

int main(int argc, char** argv) {
  int code = HoststatMain(argc, argv);
  std::fflush(stdout);
  return code;
}
