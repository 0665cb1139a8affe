// Feeds arbitrary bytes to the request reader: nothing may be read outside them.
#include <cstdint>
#include <cstring>
#include <vector>

#include "diagnostics/pipetest/channel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> copy(data, data + size);  // exactly the bytes, so ASan sees any overread
  RequestView view;
  if (check_data_request(copy.data(), copy.size(), view) == kStatusOk) {
    char* params[kParamSlots];
    read_request_params(reinterpret_cast<data_request*>(copy.data()), view, params);
    for (char* p : params)
      if (p) (void)std::strlen(p);
    (void)std::strlen(view.requester);
  }
  return 0;
}
