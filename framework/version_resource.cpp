/*
 * Serves Windows-style version calls from a ".vxversion" ELF section. FindSection locates the
 * section in the raw file. BuildBlock turns its key=value lines into a packed block holding a
 * VS_FIXEDFILEINFO, one translation and key/value strings. GetFileVersionInfoSize and
 * GetFileVersionInfo rebuild that block from the file on each call, and VerQueryValue reads values
 * out of such a block. GetModuleFileName maps a module name to the path of the running executable
 * or a loaded shared library.
 */
#include "framework/version_resource.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "platform/errors.h"
#include "platform/path.h"
#include "platform/strings.h"

namespace {

constexpr char kMagic[] = "VXVERSION1\n";
// A larger section yields no block.
constexpr uint64_t kMaxSection = 64 * 1024;

template <class T>
bool Get(const std::string& b, uint64_t off, T& out) {
  // Subtracting avoids computing off + sizeof(T), which could wrap for an offset near the top of
  // uint64_t.
  if (off > b.size() || b.size() - off < sizeof(T)) return false;
  std::memcpy(&out, b.data() + off, sizeof(T));
  return true;
}

// The bytes of section ".vxversion" of a 64-bit little-endian ELF file; every offset and
// size read from the file is checked against the file before it is used.
std::string FindSection(const std::string& elf) {
  if (elf.size() < 64 || std::memcmp(elf.data(), "\x7f" "ELF", 4) != 0) return {};
  if (elf[4] != 2 || elf[5] != 1) return {};  // ELFCLASS64, little-endian
  uint64_t shoff;
  uint16_t shentsize, shnum, shstrndx;
  // These are the ELF header's section-table offset, entry size, entry count and name-table index.
  if (!Get(elf, 0x28, shoff) || !Get(elf, 0x3A, shentsize) || !Get(elf, 0x3C, shnum) || !Get(elf, 0x3E, shstrndx)) return {};
  if (shentsize < 64 || shnum == 0 || shstrndx >= shnum) return {};
  // Dividing instead of multiplying cannot overflow. For a 1000-byte file with shoff 900 and
  // 64-byte entries, one entry fits.
  if (shoff > elf.size() || (elf.size() - shoff) / shentsize < shnum) return {};
  auto section = [&](uint16_t i, uint32_t& name, uint64_t& off, uint64_t& size, uint32_t& type) {
    uint64_t base = shoff + uint64_t(i) * shentsize;
    return Get(elf, base, name) && Get(elf, base + 4, type) && Get(elf, base + 0x18, off) && Get(elf, base + 0x20, size);
  };
  uint32_t n, type;
  uint64_t strOff, strSize;
  if (!section(shstrndx, n, strOff, strSize, type) || strOff > elf.size() || elf.size() - strOff < strSize) return {};
  for (uint16_t i = 0; i < shnum; ++i) {
    uint64_t off, size;
    if (!section(i, n, off, size, type) || n >= strSize) continue;
    const char* nm = elf.data() + strOff + n;
    size_t maxLen = size_t(strSize - n);
    // A name not terminated inside the table is skipped, so strcmp never reads past it.
    if (strnlen(nm, maxLen) == maxLen || std::strcmp(nm, ".vxversion") != 0) continue;
    // The first section named .vxversion decides: if it is invalid, the search ends with no
    // result.
    if (type == 8 /* SHT_NOBITS */ || off > elf.size() || elf.size() - off < size || size > kMaxSection) return {};
    return elf.substr(size_t(off), size_t(size));
  }
  return {};
}

bool ParseVersion(const std::string& v, DWORD& ms, DWORD& ls) {
  unsigned p[4] = {0, 0, 0, 0};
  int n = 0;
  const char* s = v.c_str();
  while (n < 4) {
    char* end = nullptr;
    // Each part is decimal and at most 0xFFFF. Parsing stops at a part not followed by '.', or
    // after four parts, and ignores the rest. "1.2.3" gives ms = 0x00010002 and ls = 0x00030000.
    unsigned long x = std::strtoul(s, &end, 10);
    if (end == s || x > 0xFFFF) return false;
    p[n++] = unsigned(x);
    if (*end != '.') break;
    s = end + 1;
  }
  ms = (p[0] << 16) | p[1];
  ls = (p[2] << 16) | p[3];
  return true;
}

// The block handed to callers: the fixed record, one translation, then the strings as
// "key\0value\0" pairs, ending with an empty key.
struct Layout {
  // The fixed record follows the 8-byte header, the 4-byte translation follows it, and then the
  // strings.
  static constexpr size_t kHeader = 8;  // "VXVB" and the total size
  static constexpr size_t kFixed = kHeader;
  static constexpr size_t kTranslation = kFixed + sizeof(VS_FIXEDFILEINFO);
  static constexpr size_t kStrings = kTranslation + 4;
};

bool BuildBlock(const std::string& section, std::string& out) {
  // The text is cut at the first NUL and must start with kMagic, which is removed.
  std::string text(section.c_str(), strnlen(section.data(), section.size()));
  if (text.compare(0, sizeof kMagic - 1, kMagic) != 0) return false;
  text.erase(0, sizeof kMagic - 1);
  VS_FIXEDFILEINFO fixed{};
  fixed.dwSignature = VS_FFI_SIGNATURE;
  fixed.dwStrucVersion = VS_FFI_STRUCVERSION;
  fixed.dwFileFlagsMask = 0x3F;
  fixed.dwFileOS = VOS_NT_WINDOWS32;
  fixed.dwFileType = VFT_APP;
  WORD lang = 0x0409, cp = 0x04E4;
  std::string strings;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    pos = nl == std::string::npos ? text.size() : nl + 1;
    size_t eq = line.find('=');
    // Lines without '=' or with an empty key are skipped.
    if (eq == std::string::npos || eq == 0) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    // A malformed version fails the whole block; valid ones are also stored as strings below.
    if (key == "FileVersion" && !ParseVersion(value, fixed.dwFileVersionMS, fixed.dwFileVersionLS)) return false;
    if (key == "ProductVersion" && !ParseVersion(value, fixed.dwProductVersionMS, fixed.dwProductVersionLS)) return false;
    if (key == "FileType") fixed.dwFileType = platform::EqualsNoCase(value, "DLL") ? VFT_DLL : VFT_APP;
    // Two comma-separated hex numbers, each at most 0xFFFF, replace the default pair and are not
    // stored as a string.
    if (key == "Translation") {
      unsigned l = 0, c = 0;
      if (std::sscanf(value.c_str(), "%x,%x", &l, &c) != 2 || l > 0xFFFF || c > 0xFFFF) return false;
      lang = WORD(l);
      cp = WORD(c);
      continue;
    }
    strings += key;
    strings += '\0';
    strings += value;
    strings += '\0';
  }
  strings += '\0';
  out.assign(Layout::kStrings, '\0');
  out.replace(0, 4, "VXVB");
  std::memcpy(&out[Layout::kFixed], &fixed, sizeof fixed);
  std::memcpy(&out[Layout::kTranslation], &lang, 2);
  std::memcpy(&out[Layout::kTranslation + 2], &cp, 2);
  out += strings;
  uint32_t total = uint32_t(out.size());
  std::memcpy(&out[4], &total, 4);
  return true;
}

bool BlockOf(const char* path, std::string& block) {
  std::filesystem::path p = platform::ResolvePath(path ? path : "");
  std::ifstream f(p, std::ios::binary);
  // An empty resolved path or an unopenable file sets ERROR_FILE_NOT_FOUND; a file with no valid
  // section sets ERROR_RESOURCE_TYPE_NOT_FOUND.
  if (p.empty() || !f) {
    platform::SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  std::string elf((std::istreambuf_iterator<char>(f)), {});
  if (!BuildBlock(FindSection(elf), block)) {
    platform::SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return false;
  }
  return true;
}

}  // namespace

std::string ReadVersionSection(const char* path) {
  std::ifstream f(platform::ResolvePath(path ? path : ""), std::ios::binary);
  std::string elf((std::istreambuf_iterator<char>(f)), {});
  return FindSection(elf);
}

DWORD GetFileVersionInfoSize(const char* path, DWORD* handle) {
  if (handle) *handle = 0;
  std::string block;
  return BlockOf(path, block) ? DWORD(block.size()) : 0;
}

BOOL GetFileVersionInfo(const char* path, DWORD, DWORD size, void* data) {
  std::string block;
  if (!data || !BlockOf(path, block)) return FALSE;
  // A buffer smaller than the size GetFileVersionInfoSize reports is refused, and nothing is
  // copied.
  if (size < block.size()) {
    platform::SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(data, block.data(), block.size());
  return TRUE;
}

BOOL VerQueryValue(const void* block, const char* sub, void** value, UINT* length) {
  if (!block || !sub || !value || !length) return FALSE;
  auto* b = static_cast<const char*>(block);
  if (std::memcmp(b, "VXVB", 4) != 0) return FALSE;
  uint32_t total;
  std::memcpy(&total, b + 4, 4);
  std::string s(sub);
  // "\" gives the fixed record and the translation path gives the 4-byte pair. Any other path must
  // be the StringFileInfo prefix, 8 hex digits, a backslash and a key.
  if (s == "\\") {
    *value = const_cast<char*>(b + Layout::kFixed);
    *length = sizeof(VS_FIXEDFILEINFO);
    return TRUE;
  }
  if (platform::EqualsNoCase(s, "\\VarFileInfo\\Translation")) {
    *value = const_cast<char*>(b + Layout::kTranslation);
    *length = 4;
    return TRUE;
  }
  static const std::string prefix = "\\StringFileInfo\\";
  if (s.size() < prefix.size() + 9 || !platform::EqualsNoCase(std::string_view(s).substr(0, prefix.size()), prefix) ||
      s[prefix.size() + 8] != '\\')
    return FALSE;
  WORD lang, cp;
  std::memcpy(&lang, b + Layout::kTranslation, 2);
  std::memcpy(&cp, b + Layout::kTranslation + 2, 2);
  char want[9];
  // The digits must match the block's own translation, case ignored: lang 0x0409 and cp 0x04E4
  // give "040904e4".
  std::snprintf(want, sizeof want, "%04x%04x", lang, cp);
  if (!platform::EqualsNoCase(std::string_view(s).substr(prefix.size(), 8), want)) return FALSE;
  std::string key = s.substr(prefix.size() + 9);
  for (size_t off = Layout::kStrings; off < total;) {
    const char* k = b + off;
    size_t kl = strnlen(k, total - off);
    // Stops at the empty key that ends the list, or when a key leaves no room for its value.
    if (kl == 0 || off + kl + 1 >= total) break;
    const char* v = k + kl + 1;
    size_t vl = strnlen(v, total - (off + kl + 1));
    if (platform::EqualsNoCase(std::string_view(k, kl), key)) {
      *value = const_cast<char*>(v);
      *length = UINT(vl + 1);
      return TRUE;
    }
    off += kl + 1 + vl + 1;
  }
  return FALSE;
}

namespace {
struct ModuleSearch {
  std::string want;
  std::string found;
};
std::string LibraryFileName(const std::string& name) {
  std::string stem = std::filesystem::path(name).filename().string();
  size_t dot = stem.rfind('.');
  // A name ending in .dll, case ignored, becomes lib<lowercase stem>.so, so "Foo.DLL" becomes
  // "libfoo.so". Other names keep only their file part.
  if (dot != std::string::npos && platform::EqualsNoCase(stem.substr(dot), ".dll")) stem = "lib" + platform::ToLower(stem.substr(0, dot)) + ".so";
  return stem;
}
}  // namespace

DWORD GetModuleFileName(const char* module, char* out, DWORD size) {
  std::string path;
  if (!module) {
    std::error_code ec;
    // A null module means the running executable.
    path = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  } else {
    ModuleSearch s{LibraryFileName(module), {}};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
          auto* s = static_cast<ModuleSearch*>(data);
          if (!info->dlpi_name || !*info->dlpi_name) return 0;
          std::string f = std::filesystem::path(info->dlpi_name).filename().string();
          // File names are compared case-insensitively, and returning 1 stops at the first match.
          if (platform::EqualsNoCase(f, s->want)) {
            s->found = info->dlpi_name;
            return 1;
          }
          return 0;
        },
        &s);
    path = s.found;
  }
  if (path.empty()) {
    platform::SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  if (!out || size == 0) return 0;
  // Copies at most size - 1 characters plus a NUL. For size 8 and a 20-character path, 7 are
  // copied and 8 is returned with ERROR_INSUFFICIENT_BUFFER.
  DWORD n = DWORD(std::min<size_t>(path.size(), size - 1));
  std::memcpy(out, path.data(), n);
  out[n] = 0;
  if (n < path.size()) {
    platform::SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  return n;
}
