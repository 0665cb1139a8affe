// libFuzzer entry: random text taken apart as key definition and key backup lines. Every
// line must classify, parse or be refused without a crash or a read outside it.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "setup/instaid/key_definition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    CString line(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    instaid::KeyLine kind = instaid::ClassifyLine(line);
    instaid::RegistryLine reg;
    instaid::ParseRegistryLine(kind.kind == instaid::LineKind::kConfirmable ? kind.entry : kind.text, reg);
    instaid::ServiceLineName(line, false);
    instaid::ServiceLineName(line, true);
    instaid::EntryArgument(kind.text);
    instaid::ValueItem item;
    instaid::ParseValueLine(kind.text, item);
    instaid::ListHoldsElement(kind.text, reg.element);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return 0;
}
