#include "platform/library.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <cstring>

#include "platform/builtin_module.h"
#include "platform/errors.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/root.h"
#include "platform/strings.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

bool HasFolder(std::string_view name) {
  // A slash, a backslash or a drive colon ("C:x") marks a name with a folder; such a name is never
  // an alias and is looked for only in its folder.
  return name.find_first_of("\\/") != std::string_view::npos || (name.size() >= 2 && name[1] == ':');
}

bool IsNativeLibraryName(std::string_view leaf) {
  // Accepts "libx.so" and the versioned "libx.so.1"; the size test keeps substr in range and
  // rejects a bare ".so".
  return leaf.size() > 3 && (leaf.substr(leaf.size() - 3) == ".so" || leaf.find(".so.") != std::string_view::npos);
}

fs::path FindIn(const fs::path& dir, const std::string& file) {
  if (dir.empty()) return {};
  // An empty result means no regular file is there, and the caller moves on to its next folder.
  fs::path p = ResolvePath((dir / file).string());
  std::error_code ec;
  return fs::is_regular_file(p, ec) ? p : fs::path();
}

struct BuiltInAlias {
  const char* name;
  const char* library;
};
// Windows system libraries and the real libraries of this platform that do their work.
constexpr BuiltInAlias kBuiltInAliases[] = {
    {"odbccp32.dll", "libodbcinst.so.2"},
};

}  // namespace

std::optional<std::string> LibraryAlias(std::string_view name) {
  if (name.empty() || HasFolder(name)) return std::nullopt;
  // A root setting wins over the built-in table even when it is empty, which LoadLibrary takes as
  // no library.
  if (auto set = RootSetting(LocalRoot(), "libraries", name)) return set;
  for (const BuiltInAlias& a : kBuiltInAliases)
    if (EqualsNoCase(name, a.name)) return std::string(a.library);
  return std::nullopt;
}

std::string NativeLibraryName(std::string_view name) {
  size_t slash = name.find_last_of("\\/");
  std::string_view leaf = slash == std::string_view::npos ? name : name.substr(slash + 1);
  if (IsNativeLibraryName(leaf)) return std::string(leaf);
  // Windows adds ".DLL" to a name without extension; a trailing dot means "no extension".
  std::string_view stem = leaf;
  // Example: "name." loses only its dot and gives "libname.so"; "Foo.DLL" drops ".DLL"; "inrglib"
  // has no dot and is kept whole; "a.b.dll" keeps "a.b".
  if (!stem.empty() && stem.back() == '.') {
    stem.remove_suffix(1);
  } else if (size_t dot = stem.rfind('.'); dot != std::string_view::npos) {
    stem = stem.substr(0, dot);
  }
  return "lib" + ToLower(stem) + ".so";
}

fs::path FindLibrary(std::string_view name) {
  if (name.empty()) return {};
  std::string file = NativeLibraryName(name);
  if (HasFolder(name)) {
    size_t slash = name.find_last_of("\\/");
    // A slash at index 0 keeps "/" (or "\") as the folder, so "/x.dll" searches the top folder
    // rather than an empty path.
    std::string folder(name.substr(0, slash == 0 ? 1 : slash));
    DWORD err = ERROR_SUCCESS;
    fs::path dir = ResolvePath(folder, &err);
    // A folder that does not resolve fails the search outright, without trying the name as given.
    if (err != ERROR_SUCCESS) return {};
    if (fs::path p = FindIn(dir, file); !p.empty()) return p;
    // The file as named, when it is a real library under a Windows name.
    fs::path asNamed = ResolvePath(name);
    std::error_code ec;
    return fs::is_regular_file(asNamed, ec) ? asNamed : fs::path();
  }
  std::vector<fs::path> dirs;
  dirs.push_back(RunningProgramPath().parent_path());
  if (const char* bin = std::getenv("VX_BIN"); bin && *bin) dirs.emplace_back(bin);
  std::error_code ec;
  // On failure current_path gives an empty path, which FindIn skips.
  dirs.push_back(fs::current_path(ec));
  dirs.push_back(SearchSystemFolder());
  for (const fs::path& d : dirs)
    if (fs::path p = FindIn(d, file); !p.empty()) return p;
  return {};
}

// The system's own modules come from the layer itself (platform/builtin_module.h).
static bool TakeBuiltin(std::string_view name, HMODULE& out) {
  bool hidden = false;
  out = FindBuiltinModule(name, &hidden);
  // Neither found nor hidden: the caller goes on to the file search. A hidden built-in name stops
  // the search and fails with ERROR_MOD_NOT_FOUND.
  if (!out && !hidden) return false;
  SetLastError(out ? ERROR_SUCCESS : ERROR_MOD_NOT_FOUND);
  return true;
}

namespace {

HMODULE LoadNamed(std::string_view name) {
  if (HMODULE b; TakeBuiltin(name, b)) return b;
  fs::path file = FindLibrary(name);
  void* h = nullptr;
  if (!file.empty()) {
    // RTLD_NOW binds every symbol at load, so an unresolved symbol fails here rather than at first
    // call; RTLD_LOCAL keeps the library's symbols from serving libraries loaded later.
    h = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      // An existing file that will not load: a missing dependency is "module not found"
      // as on Windows, anything else a bad image.
      const char* why = dlerror();
      bool missingDep = why && std::strstr(why, "cannot open shared object file");
      SetLastError(missingDep ? ERROR_MOD_NOT_FOUND : ERROR_BAD_FORMAT);
      return nullptr;
    }
  } else if (!HasFolder(name) && !name.empty()) {
    // LD_LIBRARY_PATH and the dynamic linker's own folders.
    std::string native = NativeLibraryName(name);
    // Only a bare name reaches the linker's search; a name with a folder that FindLibrary did not
    // find stays not found.
    h = dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  if (!h) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  return h;
}

}  // namespace

HMODULE LoadLibrary(std::string_view name) {
  // An alias is resolved once: what it names is loaded as named.
  if (auto alias = LibraryAlias(name)) {
    if (alias->empty()) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
    // LoadNamed rather than LoadLibrary, so an alias whose target is itself an alias is not looked
    // up again.
    return LoadNamed(*alias);
  }
  return LoadNamed(name);
}

HMODULE GetModuleHandle(const char* name) {
  // A null name gives the main program's handle, from dlopen(nullptr).
  if (!name) return dlopen(nullptr, RTLD_NOW);
  if (HMODULE b; TakeBuiltin(name, b)) return b;
  std::string native = NativeLibraryName(name);
  void* h = nullptr;
  // The searched file first, then the plain native name as the linker knows it; RTLD_NOLOAD only
  // finds a library already loaded and never loads one.
  if (fs::path file = FindLibrary(name); !file.empty()) h = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!h) h = dlopen(native.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!h) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // GetModuleHandle takes no reference; dlopen with RTLD_NOLOAD did.
  dlclose(h);
  return h;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
  if (!module || !name) {
    // A null module is an invalid handle; a module with a null name is a missing procedure.
    SetLastError(module ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (IsBuiltinModule(module)) return BuiltinProcAddress(module, name);
  // Clears any earlier dlerror state before the lookup.
  dlerror();
  void* sym = dlsym(module, name);
  if (!sym) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(sym);
}

BOOL FreeLibrary(HMODULE module) {
  if (!module) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Built-in modules are not unloaded, so freeing one returns TRUE.
  if (IsBuiltinModule(module)) return TRUE;
  if (dlclose(module) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

std::string ModuleFileName(HMODULE module) {
  fs::path file;
  if (!module) {
    file = RunningProgramPath();
  } else if (IsBuiltinModule(module)) {
    file = SearchSystemFolder() / BuiltinModuleName(module);
  } else {
    link_map* map = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map) return {};
    // An empty l_name is the main program's link-map entry, so its file is the running program.
    if (!map->l_name || !*map->l_name) {
      file = RunningProgramPath();
    } else {
      std::error_code ec;
      // The canonical path when it can be made, else the name the linker recorded.
      file = fs::weakly_canonical(map->l_name, ec);
      if (ec) file = map->l_name;
    }
  }
  if (file.empty()) return {};
  std::string win = ToWindowsPath(file);
  // Only a file on a drive of the computer root has a Windows name; others stay native.
  if (win.size() >= 3 && win[1] == ':' && win[2] == '\\') return win;
  return file.string();
}

DWORD GetModuleFileName(HMODULE module, char* buffer, DWORD size) {
  std::string name = ModuleFileName(module);
  if (name.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Example: a 12-character name into size 4 copies three characters and a NUL and returns 4, the
  // buffer size, not the length copied.
  if (name.size() >= size) {
    std::memcpy(buffer, name.data(), size - 1);
    buffer[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  // The name fits: the NUL is copied too, and the length returned leaves it out.
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return DWORD(name.size());
}

}  // namespace platform
