/*
 * Fills the registry's CentralProcessor tree with one subkey per processor. DescribeProcessors
 * leaves an existing tree alone when subkey 0 is already there. Otherwise it creates a subkey for
 * each processor that GetSystemInfo counts and has WriteProcessorValues fill it.
 * WriteProcessorValues takes its fields from the parsed /proc/cpuinfo blocks. Each value goes
 * through RootSetting under "processor", so the computer root can replace it.
 */
#include "platform/processor_keys.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/root.h"
#include "platform/strings.h"
#include "platform/system_info.h"

namespace platform {

namespace {

constexpr const char* kProcessorKey = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor";

// The fields of each processor of /proc/cpuinfo.
std::vector<std::map<std::string, std::string>> CpuInfo() {
  // A new map starts at each "processor" field, or at the first field when the file does not begin
  // with one. Lines without a colon, such as block separators, are skipped. "cpu MHz : 3400.000"
  // becomes the key "cpu MHz" with the value "3400.000".
  std::vector<std::map<std::string, std::string>> cpus;
  std::ifstream in("/proc/cpuinfo");
  for (std::string line; std::getline(in, line);) {
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key(TrimBlanks(line.substr(0, colon)));
    std::string value(TrimBlanks(line.substr(colon + 1)));
    if (key == "processor" || cpus.empty()) cpus.emplace_back();
    cpus.back()[key] = value;
  }
  return cpus;
}

void SetText(HKEY key, const char* name, const std::string& value) {
  // The length counts the terminating NUL, as REG_SZ data carries it.
  RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), DWORD(value.size() + 1));
}

}  // namespace

void WriteProcessorValues(HKEY key, DWORD index) {
  auto cpus = CpuInfo();
  // A processor beyond the parsed blocks gets an empty map. Every field then reads as "", because
  // operator[] inserts empty strings.
  std::map<std::string, std::string> cpu = index < cpus.size() ? cpus[index] : std::map<std::string, std::string>{};
  std::filesystem::path root = LocalRoot();
  std::string vendor = RootSetting(root, "processor", "vendor", cpu["vendor_id"]);
  std::string family = vendor == "GenuineIntel" ? "Intel64" : vendor == "AuthenticAMD" ? "AMD64" : "x86";
  // For AuthenticAMD with cpu family 25, model 1 and stepping 1, this gives "AMD64 Family 25 Model
  // 1 Stepping 1".
  std::string identifier = RootSetting(root, "processor", "identifier",
                                       family + " Family " + cpu["cpu family"] + " Model " + cpu["model"] +
                                           " Stepping " + cpu["stepping"]);
  std::string name = RootSetting(root, "processor", "name", cpu["model name"]);
  // Rounds to the nearest MHz: "3400.6" gives 3401.1, stored as 3401. An empty or non-numeric
  // value reads as 0.
  DWORD mhz = DWORD(std::atof(RootSetting(root, "processor", "mhz", cpu["cpu MHz"]).c_str()) + 0.5);
  SetText(key, "Identifier", identifier);
  SetText(key, "VendorIdentifier", vendor);
  SetText(key, "ProcessorNameString", name);
  RegSetValueEx(key, "~MHz", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mhz), sizeof mhz);
}

void DescribeProcessors() {
  HKEY key = nullptr;
  // Opening with query access only tests whether processor 0 already has a key.
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, (std::string(kProcessorKey) + "\\0").c_str(), 0, KEY_QUERY_VALUE, &key) ==
      ERROR_SUCCESS) {
    RegCloseKey(key);
    return;
  }
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, kProcessorKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return;
  SYSTEM_INFO si{};
  GetSystemInfo(&si);
  for (DWORD i = 0; i < si.dwNumberOfProcessors; ++i) {
    HKEY sub = nullptr;
    // A subkey that cannot be created is skipped, and the other processors are still written.
    if (RegCreateKeyEx(key, std::to_string(i).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr) !=
        ERROR_SUCCESS)
      continue;
    WriteProcessorValues(sub, i);
    RegCloseKey(sub);
  }
  RegCloseKey(key);
}

}  // namespace platform
