/*
 * Keeps each service's state as small text files under a per-computer root. ServiceFolder picks
 * the folder. The status and process records are written there as space-separated decimal numbers
 * and read back by count. Every write goes through WriteStateFile, which creates missing folders
 * first. ControlSocketName derives a fixed-length name from the canonical root and the service
 * name.
 */
#include "platform/internal/service_state.h"

#include <cstdio>
#include <fstream>
#include <vector>
#include <sstream>

#include "platform/file.h"
#include "platform/strings.h"

namespace fs = std::filesystem;

namespace platform::svc {

// The name is upper-cased, so "Svc" and "svc" both map to root/services/SVC.
fs::path ServiceFolder(const fs::path& root, std::string_view name) {
  return root / "services" / ToUpper(name);
}

bool WriteStateFile(const fs::path& file, const std::string& text) {
  std::string dir = file.parent_path().string();
  if (!DirectoryExists(dir) && CreateDirectoryTree(dir) != ERROR_SUCCESS) return false;
  return RewriteFileBytes(file.string(), text) == ERROR_SUCCESS;
}

namespace {

// Succeeds only when exactly count numbers were read. Reading stops at the first token that is not
// a number, and anything after count numbers is ignored.
bool ReadFields(const fs::path& file, std::vector<unsigned long long>& out, size_t count) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  out.clear();
  unsigned long long v;
  while (out.size() < count && in >> v) out.push_back(v);
  return out.size() == count;
}

}  // namespace

bool ReadStatus(const fs::path& folder, StatusRecord& rec) {
  std::vector<unsigned long long> f;
  // Needs all eight fields in the order WriteStatus writes them; each value is cut to its low 32
  // bits.
  if (!ReadFields(folder / "status", f, 8)) return false;
  rec.status.dwServiceType = DWORD(f[0]);
  rec.status.dwCurrentState = DWORD(f[1]);
  rec.status.dwControlsAccepted = DWORD(f[2]);
  rec.status.dwWin32ExitCode = DWORD(f[3]);
  rec.status.dwServiceSpecificExitCode = DWORD(f[4]);
  rec.status.dwCheckPoint = DWORD(f[5]);
  rec.status.dwWaitHint = DWORD(f[6]);
  rec.pid = uint32_t(f[7]);
  return true;
}

bool WriteStatus(const fs::path& folder, const StatusRecord& rec) {
  std::ostringstream out;
  const SERVICE_STATUS& s = rec.status;
  out << s.dwServiceType << ' ' << s.dwCurrentState << ' ' << s.dwControlsAccepted << ' ' << s.dwWin32ExitCode
      << ' ' << s.dwServiceSpecificExitCode << ' ' << s.dwCheckPoint << ' ' << s.dwWaitHint << ' ' << rec.pid
      << '\n';
  return WriteStateFile(folder / "status", out.str());
}

bool ReadProcess(const fs::path& folder, ProcessRecord& rec) {
  std::vector<unsigned long long> f;
  if (!ReadFields(folder / "process", f, 2)) return false;
  rec.pid = uint32_t(f[0]);
  rec.startTime = f[1];
  return true;
}

bool WriteProcess(const fs::path& folder, const ProcessRecord& rec) {
  return WriteStateFile(folder / "process", std::to_string(rec.pid) + ' ' + std::to_string(rec.startTime) + '\n');
}

std::string ControlSocketName(const fs::path& root, std::string_view name) {
  std::error_code ec;
  fs::path canon = fs::weakly_canonical(root, ec);
  // If canonicalising fails, the root is used as given. The newline keeps root and name apart in
  // the hashed key.
  std::string key = (ec ? root : canon).string() + '\n' + ToUpper(name);
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : key) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  // The result is a NUL byte, then "vxsvc-", then 16 hex digits: 23 bytes in all. Because of the
  // leading NUL it must be handled by length, not as a C string.
  return std::string(1, '\0') + "vxsvc-" + hex;
}

}  // namespace platform::svc
