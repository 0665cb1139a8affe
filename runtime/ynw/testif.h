// A test interface carried by the runtime: client stubs and a server that offers it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/ynw/rpc.h"

namespace ynwtest {

constexpr uint32_t kStringMax = 32;

extern const rpc__if_spec_t kSpec;

struct EchoIn {
  int16_t i16;
  int32_t i32;
  float f32;
  double f64;
  std::string text;  // at most kStringMax
};
struct EchoOut {
  int16_t i16;       // i16 + 1
  int32_t i32;       // i32 * 2
  float f32;         // f32 * 2
  double f64;        // f64 + 0.5
  std::string text;  // the text as the server read it, upper-cased
  uint32_t seen_drep;  // the label the server saw on the request
  uint32_t status;
};

// Client stubs; failures are raised through the fault frames.
EchoOut Echo(handle_t h, const EchoIn& in);
int32_t Sum(handle_t h, const std::vector<int32_t>& values);  // at most 256 values
std::vector<uint8_t> Blob(handle_t h, const std::vector<uint8_t>& data);
// The same into back, whose buffer is kept from call to call.
void Blob(handle_t h, const std::vector<uint8_t>& data, std::vector<uint8_t>* back);
std::string WhoAmI(handle_t h);  // the caller's address as the server saw it
// Sends opnum with an empty body.
void CallRaw(handle_t h, uint32_t opnum, const void* body, uint32_t len);

// Registers the interface with this process's runtime.
void RegisterServer(uint32_t* status);

}  // namespace ynwtest
