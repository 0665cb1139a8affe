// hoststat: operating-system figures for the database agents. One sub-command per run, the
// answer on standard output, the outcome in the exit code.
//
//   hoststat [-dbtype type] OSV | PCT path | CPU | PSS tid... | SSM pid address [-s | -h nnn] [-d]
//
//   int code = HoststatMain(argc, argv);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "diagnostics/hoststat/perf_block.h"

// Exit codes.
constexpr int kHoststatOk = 0;
constexpr int kHoststatFailed = 1;
constexpr int kHoststatSsmFailed = 12;
constexpr int kHoststatBadAddress = 20;
constexpr int kHoststatNoCpuFigure = 99;

// The title indexes the program looks up by name.
struct HoststatIndexes {
  DWORD process = 0, thread = 0;
  DWORD processorTime = 0, workingSet = 0, workingSetPeak = 0, elapsedTime = 0, idProcess = 0, idThread = 0;
};

int HoststatMain(int argc, char** argv);

// Prints one line per thread of `threadObject` whose id is in `ids`; the number printed, or
// -1 when the block is damaged (block.error() says how).
int GetTSS(PerfBlock& block, const PerfObjectRef& threadObject, const HoststatIndexes& indexes,
           const std::vector<uint32_t>& ids);
