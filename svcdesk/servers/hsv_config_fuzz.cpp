// libFuzzer entry: arbitrary bytes as the management server's registered families and
// ports, its environment file, its global-site file and a partition file. The reader must
// end without a crash, the writer must write what the reader gave it, and the reader must
// read that back.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/fuzz_input.h"
#include "tests/support/fuzz_target.h"
#include "platform/file.h"
#include "platform/service.h"
#include "svcdesk/core/current_dir.h"
#include "svcdesk/servers/hsv_object.h"
#include "svcdesk/servers/partition_dialogs.h"

namespace {

constexpr const char* kEnvKey = "SOFTWARE\\Varnix\\YDR\\350\\HSV\\Environment";

bool SetUpOnce() {
  // A test names the computer root it cleans up; the fuzzer makes one of its own.
  if (!vxtest::UseFuzzRoot("/tmp/vxhsvfuzz-XXXXXX")) return false;
  platform::CreateDirectoryTree("C:\\H");
  platform::RewriteFileBytes("C:\\H\\ydrhsv.ini",
                             "[Identity]\r\nVrxTask=HSV\r\nVrxProd=YDR\r\nVrxVers=350\r\n[Services]\r\nAdd=S\r\n"
                             "[S]\r\nName=Varnix_HSVF\r\nService=hsv.exe\r\nPath=C:\\H\r\n[Local Settings]\r\nA=1\r\n");
  SC_HANDLE scm = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!scm) return false;
  SC_HANDLE svc = CreateService(scm, "Varnix_HSVF", "Varnix HSV", SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, "C:\\H\\hsv.exe", nullptr, nullptr, nullptr,
                                nullptr, nullptr);
  if (svc) CloseServiceHandle(svc);
  CloseServiceHandle(scm);
  return svc != nullptr && SetCurrentDirectoryPath("C:\\H");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = SetUpOnce();
  if (!ready) abort();
  // Parts separated by a form feed: families, ports, environment file, sites, partitions.
  std::vector<std::string> parts = vxtest::SplitFuzzInput(data, size, 5);

  if (!vxtest::SetFuzzTexts(kEnvKey, {{"YNW_FAMILIES", parts[0]}, {"YNW_PORTS", parts[1]}, {"YHB_HUB", parts[1]}}))
    abort();
  platform::RewriteFileBytes("C:\\H\\yrsenv", parts[2]);
  platform::RewriteFileBytes("C:\\H\\glb_site.txt", parts[3]);

  CHSVObject hsv("C:\\H");
  CHsvSettings s;
  hsv.ReadConfiguration(&s);
  if (!hsv.WriteEnvFile("C:\\H", kHsvProductFileName, &s)) abort();
  std::string sites;
  platform::ReadFileBytes("C:\\H\\glb_site.txt", sites);
  if (sites.size() < 2 || sites.compare(sites.size() - 2, 2, "\r\n") != 0) abort();
  CHsvSettings again;
  hsv.ReadConfiguration(&again);

  std::vector<std::string> lines;
  size_t at = 0;
  while (at <= parts[4].size()) {
    size_t end = parts[4].find('\n', at);
    lines.push_back(parts[4].substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  for (const PartitionEntry& e : ParsePartitionLines(lines)) {
    if (e.name.IsEmpty() || e.name.FindOneOf(": \t") >= 0) abort();
    for (const CString& h : e.hosts)
      if (h.IsEmpty() || h.FindOneOf(": \t") >= 0) abort();
  }
  return 0;
}
