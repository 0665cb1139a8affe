// The probe program's run: its options, the worker threads that ask the collector for the
// named cursors through YQBCOMM, and the printing of what comes back.
//
//   ProbeContext context;
//   if (ParseProbeOptions(context, argc, argv) != 0) return 1;     // usage printed
//   ... "init" into context.anchor ...
//   RunProbeThreads(context);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "diagnostics/pipetest/channel.h"
#include "runtime/ywh/ywh.h"

// Output modes.
constexpr uint16_t kProbePlain = 0;
constexpr uint16_t kProbeRecord = 1;
constexpr uint16_t kProbeHex = 2;

// Responses whose rows are always printed; after them only every 50th.
constexpr int kProbePrintedResponses = 100;
constexpr int kProbePrintEvery = 50;

struct ProbeContext {
  ProbeContext();
  ~ProbeContext();
  ProbeContext(const ProbeContext&) = delete;
  ProbeContext& operator=(const ProbeContext&) = delete;

  ywh_mutex_t lock;
  ywh_cond_t cond;
  ywh_mutex_t lock2;
  ywh_cond_t cond2;
  int32_t threads = 3;
  int32_t nonstop = 0;
  int32_t requests = 1;
  uint16_t out_mode = kProbePlain;
  ipc_anchor* anchor = nullptr;
  std::vector<std::string> names;
};

// Prints the usage text.
void PrintProbeUsage();
// Reads the options and names into the context and the process's settings record; -1 (usage
// printed) when no name was given.
int ParseProbeOptions(ProbeContext& context, int argc, char** argv);
// The next name to request, "" when none is left.
std::string NextProbeCursor(ProbeContext& context);
void PrintProbeResult(ProbeContext& context, curs_list* list, const std::string& name);
void* ProbeThread(void* context);
void RunProbeThreads(ProbeContext& context);
// The process-wide counters (tests start each run afresh).
void ResetProbeCounters();
