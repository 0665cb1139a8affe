// A stand-in for the registration library that records what its caller handed over.
// Built twice: as a whole library, and without DllRun (FAKE_NO_RUN).
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "registration/inrglib.h"

namespace {
// Each thread has its own parameter block and ready flag. A caller must fill the block and call
// DllRun on the same thread; a thread that never called DllRunParms has an all-zero block.
thread_local RunParmsBlock g_block;
thread_local bool g_ready = false;
// Shared by all threads. Each DllRun overwrites it, which also invalidates any pointer
// FakeInrgLastRun returned before.
std::string g_lastRun;

[[maybe_unused]] const char* Text(uintptr_t word) { return word ? reinterpret_cast<const char*>(word) : "(null)"; }
}  // namespace

extern "C" {

RunParmsBlock* DllRunParms(void) {
  // With FAKE_INRG_NOBLOCK set to any value, callers get no block, whatever earlier calls did.
  if (std::getenv("FAKE_INRG_NOBLOCK")) return nullptr;
  // Defaults are written only on a thread's first call. Later calls return the block with whatever
  // the caller stored in it.
  if (!g_ready) {
    g_block = {};
    g_block.words[kRunParmCaller] = 1;
    g_block.words[kRunParmVarFile2] = reinterpret_cast<uintptr_t>("YCQ.INI");
    g_block.words[kRunParmVarFile1] = reinterpret_cast<uintptr_t>("VAR.INI");
    g_block.words[kRunParmMachine] = reinterpret_cast<uintptr_t>("");
    g_block.words[kRunParmStart] = 7;  // shows whether the caller wrote it
    g_ready = true;
  }
  return &g_block;
}

// Always succeeds with version 1, build 1 and no text.
int DllVersion(unsigned long* version, unsigned long* build, char** text) {
  if (version) *version = 1;
  if (build) *build = 1;
  if (text) *text = nullptr;
  return 0;
}

#ifndef FAKE_NO_RUN
int DllRun(const char* iniFile, const char* machine, int uninstall, unsigned options) {
  char cwd[4096] = {};
  if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
  // Eleven '|'-separated fields, in this order: ini file, machine, uninstall, options, caller,
  // caller switch, start, var file 2, block machine, callback and working directory (empty if
  // getcwd fails). An untouched default block yields "...|1|0|7|YCQ.INI||0|...". A zeroed block
  // yields "(null)" for both text words.
  g_lastRun = std::string(iniFile) + "|" + machine + "|" + std::to_string(uninstall) + "|" + std::to_string(options) +
              "|" + std::to_string(g_block.words[kRunParmCaller]) + "|" +
              std::to_string(g_block.words[kRunParmCallerSwitch]) + "|" + std::to_string(g_block.words[kRunParmStart]) +
              "|" + Text(g_block.words[kRunParmVarFile2]) + "|" + Text(g_block.words[kRunParmMachine]) + "|" +
              std::to_string(g_block.words[kRunParmCallback]) + "|" + cwd;
  // An unset FAKE_INRG_RC returns 0, and so does text that atoi cannot parse.
  const char* rc = std::getenv("FAKE_INRG_RC");
  return rc ? std::atoi(rc) : 0;
}
#endif

const char* FakeInrgLastRun(void) { return g_lastRun.c_str(); }
}
