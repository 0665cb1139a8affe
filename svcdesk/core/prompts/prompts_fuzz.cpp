// libFuzzer entry: arbitrary bytes as a product template, through the prompts pass, the
// pre-pass and the post-launch runner in batch mode (which asks nothing and starts nothing).
// Every pass must end without a crash and append only whole NAME=value lines.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <filesystem>
#include <string_view>

#include "platform/file.h"
#include "platform/root.h"
#include "svcdesk/core/app_state.h"
#include "svcdesk/core/current_dir.h"
#include "svcdesk/core/prompts/post_launch_runner.h"
#include "svcdesk/core/prompts/prompts_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    char folder[] = "/tmp/vxpromptsfuzz-XXXXXX";
    if (!mkdtemp(folder)) abort();
    platform::SetLocalRoot(folder);
    platform::CreateDirectoryTree("C:\\Agent");
    return SetCurrentDirectoryPath("C:\\Agent");
  }();
  if (!ready) abort();
  g_bBatchMode = TRUE;
  platform::DeleteFile("C:\\Agent\\YCQ.INI");
  platform::RewriteFileBytes("C:\\Agent\\t.ini", std::string_view(reinterpret_cast<const char*>(data), size));
  CPromptsEngine engine;
  engine.RunPrompts("YOE", "C:\\Agent\\t.ini", "Fuzz", "", TRUE);
  engine.RunPrePrompts("YOE", "C:\\Agent\\t.ini", "Fuzz");
  CPostLaunchRunner runner;
  runner.RunPostLaunch("YOE", "C:\\Agent\\t.ini", "Fuzz");
  std::string variables;
  platform::ReadFileBytes("C:\\Agent\\YCQ.INI", variables);
  // Each appended line: a name, "=", a value, CRLF.
  for (size_t at = 0; at < variables.size();) {
    size_t end = variables.find("\r\n", at);
    if (end == std::string::npos) abort();
    std::string_view line(variables.data() + at, end - at);
    if (line.find('=') == std::string_view::npos) abort();
    if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) abort();
    at = end + 2;
  }
  return 0;
}
