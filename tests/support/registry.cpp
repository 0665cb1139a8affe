/*
 * Writes and reads string values under HKEY_LOCAL_MACHINE through platform::RegKey.
 */
#include "tests/support/registry.h"

#include "platform/registry.h"

namespace vxtest {

bool SetRegistryStrings(const std::string& key, const RegistryValues& values) {
  platform::RegKey k;
  if (k.Create(HKEY_LOCAL_MACHINE, key) != ERROR_SUCCESS) return false;
  // Each size counts the terminating NUL. The first failing write returns false and leaves the
  // earlier values written.
  for (const auto& [name, text] : values)
    if (RegSetValueEx(k.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                      DWORD(text.size() + 1)) != ERROR_SUCCESS)
      return false;
  return true;
}

std::optional<RegistryValues> RegistryStrings(const std::string& key) {
  platform::RegKey k;
  if (k.Open(HKEY_LOCAL_MACHINE, key) != ERROR_SUCCESS) return std::nullopt;
  RegistryValues out;
  // Values are listed by index until RegEnumValue returns nonzero. That happens at the end of the
  // list, but also for a name over 300 bytes or data over 4096 bytes, which ends the listing
  // there.
  for (DWORD i = 0;; ++i) {
    char name[300];
    std::string data(4096, '\0');
    DWORD nameSize = sizeof name, dataSize = DWORD(data.size()), type = 0;
    if (RegEnumValue(k.get(), i, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &dataSize))
      break;
    data.resize(dataSize);
    // Only texts drop their trailing NUL; other value types keep all their bytes.
    if ((type == REG_SZ || type == REG_EXPAND_SZ) && !data.empty() && data.back() == '\0') data.pop_back();
    out[name] = data;
  }
  return out;
}

}  // namespace vxtest
