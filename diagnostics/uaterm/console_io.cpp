// The console's input and output streams.
#include "diagnostics/uaterm/uaterm.h"

namespace {
FILE* g_in = nullptr;
FILE* g_out = nullptr;
}  // namespace

void YUQP_SetConsoleStreams(FILE* in, FILE* out) {
  g_in = in;
  g_out = out;
}

FILE* YUQP_ConsoleIn() { return g_in ? g_in : stdin; }
FILE* YUQP_ConsoleOut() { return g_out ? g_out : stdout; }
