// libFuzzer entry: arbitrary bytes as a product's level file and as the seeding tool's
// output ("\f" between the two). Reading must end without a crash; a description is always
// trimmed, and the output's result is a success only when the output says so.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <string_view>

#include "platform/file.h"
#include "platform/root.h"
#include "svcdesk/servers/seed_files.h"
#include "svcdesk/servers/seed_product_dialog.h"

namespace {

bool SetUpOnce() {
  char folder[] = "/tmp/vxseedfuzz-XXXXXX";
  const char* given = getenv("VX_FUZZ_ROOT");
  if (!given && !mkdtemp(folder)) return false;
  platform::SetLocalRoot(given ? given : folder);
  return platform::CreateDirectoryTree("C:\\S") == ERROR_SUCCESS || platform::DirectoryExists("C:\\S");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = SetUpOnce();
  if (!ready) return 0;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t split = input.find('\f');
  std::string level(input.substr(0, split));
  std::string output(split == std::string_view::npos ? std::string_view() : input.substr(split + 1));
  platform::RewriteFileBytes("C:\\S\\level.lvl", level);
  platform::RewriteFileBytes("C:\\S\\out.log", output);

  CStringArray a, b, c, dirs;
  dirs.SetSize(3);
  int kind = SEED_BOTH;
  CSeedProductDialog dlg(TRUE, a, b, c, dirs, &kind, "", FALSE);
  for (const char* code : {"ydr", "yks", "y"}) {
    for (int reading = 1; reading <= 2; ++reading) {
      for (int marks = 0; marks < 4; ++marks) {
        CString description = code, version;
        dlg.ReadLevelFile("C:\\S\\level.lvl", code, reading, marks & 1, marks & 2, description, version);
        CString trimmed = description;
        trimmed.Trim();
        if (trimmed != description && description != code) abort();
      }
    }
  }
  size_t at = 0;
  while (at <= level.size()) {
    size_t end = level.find('\n', at);
    CSeedProductDialog::ParseDriverLine(CString(level.substr(at, end == std::string::npos ? std::string::npos : end - at)));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  int result = ScanSeedOutput("C:\\S\\out.log");
  if (result == kSeedSucceeded && output.find("Total Errors  Encountered: 0") == std::string::npos &&
      output.find("DELETE FROM") == std::string::npos)
    abort();
  return 0;
}
