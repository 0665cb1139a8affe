// libFuzzer entry: random packets into the server's packet reader.
#include <cstddef>
#include <cstdint>

#include "runtime/ynw/internal/io.h"
#include "runtime/ynw/internal/packet.h"
#include "runtime/ynw/testif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = [] {
    uint32_t st;
    ynwtest::RegisterServer(&st);
    return st == 0;
  }();
  (void)registered;
  ynw_binding call;
  call.server_call = true;
  ynw::internal::Reply reply;
  ynw::internal::DispatchPacket(data, size, &call, &reply);
  return 0;
}
