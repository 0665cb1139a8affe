// Runs the console in the test's own process: the arguments, the typed input, and what it
// printed, with the console's streams put back afterwards.
//
//   std::string out;
//   EXPECT_EQ(RunUaterm({"Validate", path}, "r\n", &out), 0);
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "diagnostics/uaterm/uaterm.h"

inline int RunUaterm(std::vector<std::string> args, const std::string& input, std::string* output) {
  std::vector<char*> argv{const_cast<char*>("uaterm")};
  for (std::string& a : args) argv.push_back(a.data());
  std::string typed = input;
  FILE* in = typed.empty() ? fopen("/dev/null", "r") : fmemopen(typed.data(), typed.size(), "r");
  char* buf = nullptr;
  size_t len = 0;
  FILE* out = open_memstream(&buf, &len);
  YUQP_SetConsoleStreams(in, out);
  int rc = UatermMain(int(argv.size()), argv.data());
  YUQP_SetConsoleStreams(nullptr, nullptr);
  fclose(in);
  fclose(out);
  *output = std::string(buf, len);
  free(buf);
  return rc;
}
