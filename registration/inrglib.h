// The registration library's interface, shared by the library and every program that loads
// it by name (LoadLibrary("INRGLIB.DLL") and GetProcAddress of the entries below).
//
//   RunParmsBlock* block = DllRunParms();           // this thread's block
//   block->words[kRunParmCallback] = reinterpret_cast<uintptr_t>(&OnMessage);
//   int rc = DllRun("product.ini", "", 0, 0);       // 0 on success
//
// The block's words are pointer-sized; words 7 to 9 hold text pointers owned by whoever set
// them, word 2 a RunMessageCallback.
#pragma once

#include <cstdint>

extern "C" {

// Message id, text, kind ('L' table message, '*' phase mark), severity, level.
typedef void (*RunMessageCallback)(int id, const char* text, char kind, char severity, char level);

enum RunParmWord {
  kRunParmModule = 0,      // module handle for the message texts
  kRunParmReserved = 1,
  kRunParmCallback = 2,    // RunMessageCallback or 0
  kRunParmCaller = 3,      // carried for the caller (default 1)
  kRunParmDebug = 4,       // definition listing, stop warnings
  kRunParmCallerSwitch = 5,
  kRunParmStart = 6,       // start the defined services
  kRunParmVarFile2 = 7,    // second variable file (default "YCQ.INI")
  kRunParmVarFile1 = 8,    // first variable file (default "VAR.INI")
  kRunParmMachine = 9,     // caller's machine text (default "")
  kRunParmNT = 10,         // 1 once a run found the NT family
  kRunParmWords = 11,
};

struct RunParmsBlock {
  uintptr_t words[kRunParmWords];
};

// Option bits of DllRun (0 keeps the block's switch words).
enum : unsigned {
  kRunOptCallerSwitch = 0x2,
  kRunOptDebug = 0x4,
  kRunOptStart = 0x10,
};

// Result of DllRun when the calling thread has no block.
enum { kRunNoBlock = 10 };

RunParmsBlock* DllRunParms(void);
int DllVersion(unsigned long* version, unsigned long* build, char** text);
int DllQueryIni(void);
int DllRun(const char* iniFile, const char* machine, int uninstall, unsigned options);

typedef RunParmsBlock* (*PFN_DllRunParms)(void);
typedef int (*PFN_DllVersion)(unsigned long*, unsigned long*, char**);
typedef int (*PFN_DllQueryIni)(void);
typedef int (*PFN_DllRun)(const char*, const char*, int, unsigned);

// An installation exit entry named under [Exits]: uninstall flag, product file name, machine
// name ("" for the local computer), writable argument text; 0 for success.
typedef int (*InstallExitEntry)(int uninstall, const char* iniFile, const char* machine, char* args);

}  // extern "C"
