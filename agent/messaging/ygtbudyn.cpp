/*
 * Loads one dynamic library per object through the platform loader and looks up its symbols. Load
 * refuses while a module is held. Unload happens only when asked; the destructor only traces a
 * loaded module. Failures return system error codes and, when the 0x100 trace class is on, trace
 * the system's message.
 */
#include "agent/messaging/ygtbudyn.h"

#include <stdio.h>

#include <string>

#include "platform/errors.h"
#include "platform/library.h"
#include "runtime/yrs/ras1.h"

RAS1_UNIT("ygtbudyn");

namespace {
// Failed library calls carry the system's message under this class.
constexpr unsigned kSystemText = 0x100;

// Falls back to "ErrorCode = <hex>" when the platform has no message for the code.
std::string SystemText(DWORD code) {
  std::string text = platform::ErrorText(code);
  if (!text.empty()) return text;
  char fallback[32];
  snprintf(fallback, sizeof fallback, "ErrorCode = %x", static_cast<unsigned>(code));
  return fallback;
}
}  // namespace

YRQ_DynamicLibraryNT::YRQ_DynamicLibraryNT() : _module(nullptr), _name() {}

YRQ_DynamicLibraryNT::~YRQ_DynamicLibraryNT() {
  RAS1_ENTRY("YRQ_DynamicLibraryNT::~YRQ_DynamicLibraryNT");
  // The module is not freed here and stays loaded after the object is gone.
  if (_module) RAS1_LINE(RAS1_STATE, "Library %s[%p] will never be unloaded.", _name, _module);
}

int YRQ_DynamicLibraryNT::LoadLibrary(const char* name) {
  RAS1_ENTRY("YRQ_DynamicLibraryNT::LoadLibrary");
  RAS1_LINE(RAS1_DETAIL, "Loading Dynamic Library: %s[%p]", name ? name : "", _module);
  if (_module) {
    RAS1_LINE(RAS1_ERROR, "Must unload current library %s, before loading a new one!", _name);
    return YRQ_ALREADY_LOADED;
  }
  // The name is copied before loading, truncated to 31 characters, so failure traces can name it.
  snprintf(_name, sizeof _name, "%s", name ? name : "");
  _module = name ? platform::LoadLibrary(name) : nullptr;
  if (_module) return 0;
  // A null name gives ERROR_INVALID_PARAMETER without calling the loader. A failure with no last
  // error is reported as ERROR_MOD_NOT_FOUND, so a failed load does not return 0.
  DWORD code = name ? platform::GetLastError() : ERROR_INVALID_PARAMETER;
  if (code == 0) code = ERROR_MOD_NOT_FOUND;
  if (RAS1__flags & kSystemText) RAS1_ALWAYS("Unable to load %s: %s", _name, SystemText(code).c_str());
  return static_cast<int>(code);
}

int YRQ_DynamicLibraryNT::UnloadLibrary() {
  RAS1_ENTRY("YRQ_DynamicLibraryNT::UnloadLibrary");
  if (!_module) {
    RAS1_LINE(RAS1_ERROR, "Can't unload library, no library has been loaded!");
    return YRQ_NOT_LOADED;
  }
  // _module is cleared only on success. After a failed unload the object still holds the module,
  // and LoadLibrary keeps refusing.
  if (platform::FreeLibrary(_module)) {
    _module = nullptr;
    return 0;
  }
  DWORD code = platform::GetLastError();
  RAS1_LINE(RAS1_ERROR, "Unable to unload library %s[%p], st=%x", _name, _module, static_cast<unsigned>(code));
  return static_cast<int>(code);
}

void* YRQ_DynamicLibraryNT::GetSymbol(const char* symbol) {
  RAS1_ENTRY("YRQ_DynamicLibraryNT::GetSymbol");
  RAS1_LINE(RAS1_DETAIL, "Loading Symbol: %s from %s[%p]", symbol ? symbol : "", _name, _module);
  if (!_module) {
    RAS1_LINE(RAS1_ERROR, "Must load a library first!");
    return nullptr;
  }
  // A null symbol gives null without a lookup.
  void* address = symbol ? reinterpret_cast<void*>(platform::GetProcAddress(_module, symbol)) : nullptr;
  if (!address && (RAS1__flags & kSystemText)) {
    RAS1_ALWAYS("Unable to load symbol %s.%s: %s", _name, symbol ? symbol : "",
                SystemText(platform::GetLastError()).c_str());
  }
  return address;
}

// Returns a new, empty loader; the caller deletes it through the virtual destructor.
YRQ_DynamicLibrary* YRQ_CreateDynamicLibrary() { return new YRQ_DynamicLibraryNT; }
