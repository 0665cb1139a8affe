// libFuzzer entry: random packets into the server's packet reader.
//
// An input whose first byte has its top bit set is a body: it gets a well-formed header for
// one of the test interface's operations, so that the stubs' reading of bodies is explored
// as much as the header checks are. Any other input goes in as it stands.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/ynw/internal/io.h"
#include "runtime/ynw/internal/packet.h"
#include "runtime/ynw/ndr.h"
#include "runtime/ynw/testif.h"

using namespace ynw::internal;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = [] {
    uint32_t st;
    ynwtest::RegisterServer(&st);
    return st == 0;
  }();
  (void)registered;
  ynw_binding call;
  call.server_call = true;
  Reply reply;
  if (size >= 2 && (data[0] & 0x80)) {
    Header h;
    h.drep = (data[0] & 1) ? ynw_drep_int_little : (ynw_drep_int_big | ynw_drep_char_ebcdic);
    h.if_id = ynwtest::kSpec.id;
    h.if_vers = ynwtest::kSpec.vers;
    h.opnum = static_cast<uint16_t>(data[1] % (ynwtest::kSpec.opcnt + 1));
    h.body_len = static_cast<uint32_t>(size - 2);
    std::vector<uint8_t> pkt(kHeaderSize + size - 2);
    EncodeHeader(h, pkt.data());
    for (size_t i = 2; i < size; ++i) pkt[kHeaderSize + i - 2] = data[i];
    DispatchPacket(pkt.data(), pkt.size(), &call, &reply);
    return 0;
  }
  DispatchPacket(data, size, &call, &reply);
  return 0;
}
