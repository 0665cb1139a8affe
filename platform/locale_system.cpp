// The system's locale from the computer root: its LCID and its code pages.
#include <cstring>
#include <string>

#include "platform/errors.h"
#include "platform/internal/locale_text.h"
#include "platform/locale.h"
#include "platform/root.h"

namespace platform {

namespace {

// The LCID that GetSystemDefaultLCID returns when the root has no lcid setting or an unparsable
// one.
constexpr LCID kEnglishUnitedStates = 0x0409;

}  // namespace

// Returns the length with the terminator, so "437" needs 4. Size 0 only reports that need; a null
// or short buffer gets 0 and ERROR_INSUFFICIENT_BUFFER.
int internal::CopyLocaleText(const std::string& value, char* data, int size) {
  int needed = int(value.size()) + 1;
  if (size == 0) return needed;
  if (!data || size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(data, value.c_str(), value.size() + 1);
  return needed;
}

LCID GetSystemDefaultLCID() {
  std::string v = RootSetting(LocalRoot(), "locale", "lcid", "");
  if (v.empty()) return kEnglishUnitedStates;
  try {
    // Base 0 reads "0x0409" as hex and "1033" as decimal. Text that is no number, or is out of
    // range, throws and falls back.
    return LCID(std::stoul(v, nullptr, 0));
  } catch (...) {
    return kEnglishUnitedStates;
  }
}

// Ignores the LCID, so every locale gets the root's code pages, or 437 and 1252 when unset.
int GetLocaleInfo(LCID, LCTYPE type, char* data, int size) {
  std::string value;
  if (type == LOCALE_IDEFAULTCODEPAGE) value = RootSetting(LocalRoot(), "locale", "oemcodepage", "437");
  else if (type == LOCALE_IDEFAULTANSICODEPAGE) value = RootSetting(LocalRoot(), "locale", "ansicodepage", "1252");
  else {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  return internal::CopyLocaleText(value, data, size);
}

}  // namespace platform
