// The per-thread parameter blocks and the small exports.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "registration/inrg_internal.h"

namespace {

// Gives each thread its own parameter block, created on first use by ThreadBlock with the
// library's instance handle, caller word 1, the two variable-file names and an empty machine name;
// the thread_local owner frees the block when the thread ends. DllRunParms hands that block to
// callers, DllVersion reports fixed version and build numbers, and DllQueryIni answers 0.
const char kDefaultVar2[] = "YCQ.INI";
const char kDefaultVar1[] = "VAR.INI";
const char kDefaultMachine[] = "";

// Windows makes a block at thread attach; here a thread gets its block on first use.
thread_local std::unique_ptr<RunParmsBlock> t_block;

}  // namespace

namespace inrg {

void* LibraryInstance() {
  Dl_info info{};
  // dladdr on a function of this library finds the library's load base, which then serves as the
  // instance handle.
  if (dladdr(reinterpret_cast<void*>(&DllRunParms), &info) && info.dli_fbase) return info.dli_fbase;
  // Without a base, the function's own address is used; it too is fixed for the library and the
  // same on every call.
  return reinterpret_cast<void*>(&DllRunParms);
}

RunParmsBlock* ThreadBlock() {
  if (!t_block) {
    auto* block = new (std::nothrow) RunParmsBlock{};
    if (!block) return nullptr;
    block->words[kRunParmModule] = reinterpret_cast<uintptr_t>(LibraryInstance());
    block->words[kRunParmCaller] = 1;
    block->words[kRunParmVarFile2] = reinterpret_cast<uintptr_t>(kDefaultVar2);
    block->words[kRunParmVarFile1] = reinterpret_cast<uintptr_t>(kDefaultVar1);
    block->words[kRunParmMachine] = reinterpret_cast<uintptr_t>(kDefaultMachine);
    t_block.reset(block);
  }
  return t_block.get();
}

}  // namespace inrg

extern "C" RunParmsBlock* DllRunParms(void) { return inrg::ThreadBlock(); }

extern "C" int DllVersion(unsigned long* version, unsigned long* build, char** text) {
  constexpr unsigned long kVersion = 120, kBuild = 98160;
  if (text) {
    // The text is malloc'ed and handed to the caller; 16 bytes hold "120.98160" and its
    // terminator.
    char* t = static_cast<char*>(std::malloc(16));
    if (!t) return 128;
    std::snprintf(t, 16, "%lu.%lu", kVersion, kBuild);
    *text = t;
  }
  if (version) *version = kVersion;
  if (build) *build = kBuild;
  return 0;
}

extern "C" int DllQueryIni(void) { return 0; }
