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
#include "tests/support/fuzz_target.h"
#include "platform/file.h"
#include "svcdesk/components/agent_object.h"
#include "svcdesk/core/current_dir.h"

namespace {

constexpr const char* kEnvKey = "SOFTWARE\\Varnix\\YOE\\350\\Primary\\Environment";

bool SetUpOnce() {
  // A test names the computer root it cleans up; the fuzzer makes one of its own.
  if (!vxtest::UseFuzzRoot("/tmp/vxagentfuzz-XXXXXX")) return false;
  platform::CreateDirectoryTree("C:\\A");
  platform::RewriteFileBytes("C:\\A\\yoe.ini",
                             "[Identity]\r\nVrxTask=Primary\r\nVrxProd=YOE\r\nVrxVers=350\r\n[Local Settings]\r\n"
                             "YNW_FAMILIES=@Protocol@\r\nYNW_GLBSITES=glb_site.txt\r\n");
  platform::RewriteFileBytes("C:\\A\\ycq.ini", "[InstallInfo]\r\n");
  return SetCurrentDirectoryPath("C:\\A");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = SetUpOnce();
  if (!ready) abort();
  // Parts separated by a form feed: families, servers, environment file, old global sites.
  std::vector<std::string> parts = vxtest::SplitFuzzInput(data, size, 4);
  if (!vxtest::SetFuzzTexts(kEnvKey, {{"YNW_FAMILIES", parts[0]}, {"VX_HSVLIST", parts[1]}})) abort();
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
