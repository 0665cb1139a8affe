/*
 * Converts GUIDs to and from their 38-character brace text, supplies the task allocator and no-op
 * initialisation, and creates in-process objects through the registry. CoCreateInstance asks
 * CoGetClassObject for an IClassFactory. CoGetClassObject reads the default value of
 * CLSID\{clsid}\InprocServer32 under HKEY_CLASSES_ROOT, loads that library through the platform
 * loader and calls its DllGetClassObject. The wide-text functions accept ASCII only and reuse the
 * narrow parser.
 */
#include "platform/com.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "platform/library.h"
#include "platform/registry.h"

namespace {

// 2 braces, 32 hex digits and 4 dashes.
constexpr size_t kGuidTextLength = 38;  // without the terminator

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// n hex digits at text; false when one is not a hex digit.
bool Hex(std::string_view text, size_t at, int n, uint64_t* out) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) {
    int h = HexValue(text[at + static_cast<size_t>(i)]);
    if (h < 0) return false;
    v = (v << 4) | static_cast<uint64_t>(h);
  }
  *out = v;
  return true;
}

}  // namespace

std::string GuidToString(REFGUID g) {
  char text[kGuidTextLength + 1];
  // Each field has a fixed width, so the text is always exactly 38 characters.
  snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
           g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

bool GuidFromString(std::string_view t, GUID* guid) {
  // Layout checked first: the dashes sit at 9, 14, 19 and 24 and the closing brace at 37. Any
  // other length fails here.
  if (t.size() != kGuidTextLength || t[0] != '{' || t[37] != '}' || t[9] != '-' || t[14] != '-' || t[19] != '-' ||
      t[24] != '-')
    return false;
  GUID g;
  uint64_t v;
  if (!Hex(t, 1, 8, &v)) return false;
  g.Data1 = static_cast<uint32_t>(v);
  if (!Hex(t, 10, 4, &v)) return false;
  g.Data2 = static_cast<uint16_t>(v);
  if (!Hex(t, 15, 4, &v)) return false;
  g.Data3 = static_cast<uint16_t>(v);
  // The first two Data4 bytes come before the dash at 24, and the other six run from 25 to 35.
  // Parsing fills a local g, so *guid is untouched on any failure.
  static constexpr size_t kBytes[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!Hex(t, kBytes[i], 2, &v)) return false;
    g.Data4[i] = static_cast<uint8_t>(v);
  }
  *guid = g;
  return true;
}

int StringFromGUID2(REFGUID guid, char16_t* text, int cch) {
  // Needs room for 38 characters plus the terminator.
  if (!text || cch < static_cast<int>(kGuidTextLength + 1)) return 0;
  std::string narrow = GuidToString(guid);
  // The loop runs to index 38 inclusive, so the terminator is copied too.
  for (size_t i = 0; i <= kGuidTextLength; ++i) text[i] = static_cast<char16_t>(narrow.c_str()[i]);
  return static_cast<int>(kGuidTextLength + 1);
}

HRESULT CLSIDFromString(const char16_t* text, CLSID* clsid) {
  if (!text || !clsid) return E_INVALIDARG;
  std::string narrow;
  // Copying stops at 39 characters, so overlong text fails the length check without being read in
  // full. Any unit above 0x7F is rejected at once.
  for (const char16_t* p = text; *p && narrow.size() <= kGuidTextLength; ++p) {
    if (*p > 0x7F) return E_INVALIDARG;
    narrow.push_back(static_cast<char>(*p));
  }
  return GuidFromString(narrow, clsid) ? S_OK : E_INVALIDARG;
}

// A zero size becomes 1, so nullptr only ever means the allocation failed.
void* CoTaskMemAlloc(size_t size) { return malloc(size ? size : 1); }
void* CoTaskMemRealloc(void* p, size_t size) { return realloc(p, size ? size : 1); }
void CoTaskMemFree(void* p) { free(p); }

HRESULT CoInitialize(void*) { return S_OK; }
HRESULT CoInitializeEx(void*, DWORD) { return S_OK; }
void CoUninitialize() {}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void*, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // Only in-process servers exist here, so a context without that bit is treated as unregistered.
  if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  std::string key = "CLSID\\" + GuidToString(clsid) + "\\InprocServer32";
  char path[1024];
  DWORD size = sizeof path, type = 0;
  HKEY h = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return REGDB_E_CLASSNOTREG;
  LONG rc = RegQueryValueEx(h, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(path), &size);
  RegCloseKey(h);
  // Both string types are accepted; an expandable value is used as written.
  if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || size == 0) return REGDB_E_CLASSNOTREG;
  // The size normally includes the terminator. Writing one anyway covers a value stored without
  // it, capped at index 1023.
  path[std::min<size_t>(size, sizeof path - 1)] = '\0';
  HMODULE module = platform::LoadLibrary(path);
  // For example, ERROR_MOD_NOT_FOUND (126) becomes 0x8007007E. The library stays loaded after the
  // call.
  if (!module) return HRESULT_FROM_WIN32(platform::GetLastError());
  auto get = reinterpret_cast<LPFNGETCLASSOBJECT>(platform::GetProcAddress(module, "DllGetClassObject"));
  if (!get) return CO_E_ERRORINDLL;
  return get(clsid, iid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(outer, iid, object);
  // The factory is released whether or not creation succeeded; a created object holds its own
  // references.
  factory->Release();
  return hr;
}
