// Set-up shared by the fuzz targets that work on the platform layer: the computer root they
// run in, and an input part stored as a registry text. Header only, so the fuzz programs,
// which link only the code under test, can use it too.
//
//   static bool ready = vxtest::UseFuzzRoot("/tmp/vxagentfuzz-XXXXXX") && MoreSetUp();
//   if (!vxtest::SetFuzzTexts(kEnvKey, {{"YNW_FAMILIES", parts[0]}})) abort();
#pragma once

#include <stdlib.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "platform/registry.h"
#include "platform/root.h"

namespace vxtest {

// Makes the folder VX_FUZZ_ROOT names (a corpus test's temporary one) the local computer's
// root, else a new folder made from `pattern` ("/tmp/name-XXXXXX", for mkdtemp). False when
// that folder cannot be made.
inline bool UseFuzzRoot(const char* pattern) {
  if (const char* given = getenv("VX_FUZZ_ROOT")) {
    platform::SetLocalRoot(given);
    return true;
  }
  std::string folder = pattern;
  if (!mkdtemp(folder.data())) return false;
  platform::SetLocalRoot(folder);
  return true;
}

// Stores `value` as the REG_SZ value `name` of `key`. A registry text ends at its first null,
// as its readers see it, so the value is cut there.
inline void SetFuzzText(HKEY key, const char* name, const std::string& value) {
  std::string text = value.substr(0, value.find('\0'));
  RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), DWORD(text.size() + 1));
}

// Creates HKEY_LOCAL_MACHINE\<keyPath> when it is missing and stores each (name, value) there
// as SetFuzzText does. False when the key cannot be created.
inline bool SetFuzzTexts(const char* keyPath, std::initializer_list<std::pair<const char*, std::string>> values) {
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != 0)
    return false;
  for (const auto& [name, value] : values) SetFuzzText(key, name, value);
  RegCloseKey(key);
  return true;
}

}  // namespace vxtest
