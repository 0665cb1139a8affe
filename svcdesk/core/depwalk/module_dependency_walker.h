// The libraries an executable imports, found the way it would find them, and those that
// cannot be found: the whole walk runs in the constructor.
//
//   CModuleDependencyWalker walker("C:\\Varnix\\bin\\yoeagent.exe");
//   if (walker.GetStatus() == 0)
//     for (auto* m = walker.GetNextModule(nullptr); m; m = walker.GetNextModule(m))
//       for (auto* x = walker.GetNextMissing(m, nullptr); x; x = walker.GetNextMissing(m, x))
//         report(m->baseName, "needs", x->baseName);
//
// PE images are looked up along the default file search order from the executable's own
// folder; ELF programs and libraries (their DT_NEEDED entries) through DT_RPATH,
// LD_LIBRARY_PATH, DT_RUNPATH (with $ORIGIN) and the system library folders. Every library
// is walked once, which also ends import cycles. A header, import entry or name that lies
// outside its file ends the walk with status 3 ("General failure").
#pragma once

#include "framework/cstring.h"
#include "platform/wintypes.h"

class CModuleDependencyWalker {
 public:
  enum Status { kNoError = 0, kFileNotFound = 1, kNotPeFile = 2, kGeneralFailure = 3 };

  struct Module {
    Module* next = nullptr;
    Module* missing = nullptr;  // a module: its missing imports; a missing import: the next one
    char baseName[MAX_PATH] = {};
    char fullPath[MAX_PATH] = {};
  };

  explicit CModuleDependencyWalker(const char* executablePath);
  ~CModuleDependencyWalker();
  CModuleDependencyWalker(const CModuleDependencyWalker&) = delete;
  CModuleDependencyWalker& operator=(const CModuleDependencyWalker&) = delete;

  int GetStatus() const { return m_nStatus; }
  int GetModuleCount() const { return m_nModules; }
  static const char* GetStatusText(int status);

  // The first module (the last found) for null, else the one after `module`.
  Module* GetNextModule(Module* module) const;
  Module* GetNextMissing(Module* module, Module* missing) const;
  // By full path or by base name, without regard to case.
  Module* FindModule(const char* name, BOOL byFullPath) const;
  void Free();

 private:
  int WalkFile(const CString& path);
  int WalkPe(const CString& path);
  int WalkElf(const CString& path);
  Module* AddModule(const CString& path, const CString& baseName);
  static void AddMissing(Module* module, const CString& name);
  // The name a module is listed under: the caller's name for the executable itself.
  CString NameOf(const CString& path) const;

  int m_nModules = 0;
  Module* m_pHead = nullptr;
  int m_nStatus = kGeneralFailure;
  CString m_strAlias;  // the executable's name as given, when the file has another
};
