// libFuzzer entry: arbitrary bytes as an agent's registered family and server lists, its
// environment file and an old glb_site.txt. The reader and the hot-standby count must end
// without a crash; a record the reader accepts names its first protocol, and the writer
// takes it and the global-site merge the server list.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/fuzz_input.h"
#include "platform/file.h"
#include "platform/registry.h"
#include "platform/root.h"
#include "svcdesk/components/agent_object.h"
#include "svcdesk/core/current_dir.h"

namespace {

constexpr const char* kEnvKey = "SOFTWARE\\Varnix\\YOE\\350\\Primary\\Environment";

bool SetUpOnce() {
  // A test names the computer root it cleans up; the fuzzer makes one of its own.
  char folder[] = "/tmp/vxagentfuzz-XXXXXX";
  const char* given = getenv("VX_FUZZ_ROOT");
  if (!given && !mkdtemp(folder)) return false;
  platform::SetLocalRoot(given ? given : folder);
  platform::CreateDirectoryTree("C:\\A");
  platform::RewriteFileBytes("C:\\A\\yoe.ini",
                             "[Identity]\r\nVrxTask=Primary\r\nVrxProd=YOE\r\nVrxVers=350\r\n[Local Settings]\r\n"
                             "YNW_FAMILIES=@Protocol@\r\nYNW_GLBSITES=glb_site.txt\r\n");
  platform::RewriteFileBytes("C:\\A\\ycq.ini", "[InstallInfo]\r\n");
  return SetCurrentDirectoryPath("C:\\A");
}

void SetValue(HKEY key, const char* name, const std::string& value) {
  // A registry text ends at its first null, as the reader sees it.
  std::string text = value.substr(0, value.find('\0'));
  RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), DWORD(text.size() + 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = SetUpOnce();
  if (!ready) abort();
  // Parts separated by a form feed: families, servers, environment file, old global sites.
  std::vector<std::string> parts = vxtest::SplitFuzzInput(data, size, 4);
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, kEnvKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != 0) abort();
  SetValue(key, "YNW_FAMILIES", parts[0]);
  SetValue(key, "VX_HSVLIST", parts[1]);
  RegCloseKey(key);
  platform::RewriteFileBytes("C:\\A\\YOEENV", parts[2]);
  platform::RewriteFileBytes("C:\\A\\glb_site.txt", parts[3]);

  CAgentObject agent("C:\\A\\yoe.ini");
  agent.ReadEnvironment();
  CConnectionSettings s;
  if (agent.ReadEnvIntoSettings(s) && s.GetField(CConnectionSettings::Protocol1).IsEmpty()) abort();
  platform::RewriteFileBytes("C:\\A\\ycq.ini", "[InstallInfo]\r\n");
  if (!agent.WriteEnvFromSettings("temp.ini", s)) abort();
  if (!agent.WriteGlobalSiteFile(CString(parts[1].substr(0, parts[1].find('\0'))))) abort();
  return 0;
}
