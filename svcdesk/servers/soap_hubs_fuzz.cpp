// libFuzzer entry: arbitrary bytes as the lines of a SOAP hubs file. Reading must end
// without a crash or a stall, and every hub handed out has an address; a hub written again
// reads back with the same texts.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <string_view>
#include <vector>

#include "svcdesk/servers/soap_hubs_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<SoapHub> hubs;
  CHubsFileReader reader([&](const SoapHub& h) {
    if (h.address.IsEmpty()) abort();
    hubs.push_back(h);
    return true;
  });
  size_t start = 0;
  while (start <= input.size()) {
    size_t end = input.find('\n', start);
    std::string line(input.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (reader.ReadLine(CString(line)) < 0) break;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  for (const SoapHub& h : hubs)
    if (UnescapeHubText(EscapeHubText(h.alias)) != h.alias) abort();
  return 0;
}
