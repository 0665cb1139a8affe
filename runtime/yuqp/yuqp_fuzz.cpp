// libFuzzer entry: metafile text, a line per '\n'.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "runtime/yuqp/yuqp.h"

// Feeds arbitrary bytes to ParseMetafile and traps if it reports success without an application or
// without a table.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  // The piece after the last '\n' is kept even when it is empty, so a trailing newline yields one
  // more blank line.
  lines.push_back(text.substr(start));
  yuqp::Metafile m;
  std::string error;
  if (yuqp::ParseMetafile(lines, &m, &error) && (m.application.empty() || m.tables.empty())) __builtin_trap();
  return 0;
}
