// libFuzzer entry: provider datagrams as the console reads them. The first byte chooses the
// reader (discovery reply, or a SHOW definition listing); the rest is the datagram on the
// wire, converted from EBCDIC first as the console does.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "diagnostics/uaterm/internal/replies.h"
#include "diagnostics/uaterm/uaterm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::vector<unsigned char> text(data + 1, data + size);
  EbcdicToAscii(text.data(), int(text.size()), 0);
  text.push_back(0);
  static FILE* sink = fopen("/dev/null", "w");
  if (data[0] & 1) {
    uaterm_internal::PrintDefinition(sink, reinterpret_cast<const char*>(text.data()));
  } else {
    static DPSB dpsb;
    if (dpsb.numDP >= DPSB_SLOTS - 1) dpsb = DPSB{};
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(0x7F000001);
    uaterm_internal::TakeDiscoveryReply(&dpsb, reinterpret_cast<char*>(text.data()), from);
    if (dpsb.numDP > DPSB_SLOTS - 1 || strnlen(dpsb.instanceName, DP_INSTANCE_NAME_SIZE) >= DP_INSTANCE_NAME_SIZE)
      __builtin_trap();
  }
  return 0;
}
