// libFuzzer entry: random request bodies into the export interfaces' server stubs. The
// first byte picks the operation (low 3 bits) and the sender's representation (bit 3:
// big-endian EBCDIC); the rest is the body.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "runtime/ynw/fault.h"
#include "runtime/ynw/ndr.h"
#include "warehouse/server/ywpxrpci.h"

namespace {

// Stub manager that accepts any arguments and reports success with request handle 1, so a fuzz run
// only exercises the server stub's unmarshalling.
uint32_t Create(handle_t, uint32_t, uint16_t, uint16_t, uint32_t, uint32_t, uint16_t, uint16_t, uint16_t, uint16_t,
                YWP_VarChar*, YWP_VarChar*, YWP_VarChar*, YWP_VarChar*, YWP_VarChar*, YWP_VarChar*[8],
                YWP_PropertyList*, YWP_VarChar*, uint32_t* handle, uint32_t* status) {
  *handle = 1;
  *status = 0;
  return 0;
}
uint32_t CreateV101(handle_t, uint32_t, uint16_t, uint16_t, uint32_t, uint32_t, uint16_t, uint16_t, uint16_t,
                    uint16_t, YWP_VarChar*, YWP_VarChar*, YWP_VarChar*, YWP_VarChar*, YWP_VarChar*, YWP_VarChar*[8],
                    YWP_PropertyList_V101*, YWP_VarChar*, uint32_t* handle, uint32_t* status) {
  *handle = 1;
  *status = 0;
  return 0;
}
// The loop reads data[0] through data[lastByteIndex], and 0xFFFFFFFF marks an empty buffer.
// Setting the status from the sum makes each read count toward the result.
uint32_t Send(handle_t, YWP_SendBuff* b, uint32_t* status) {
  // Every byte the header promises must be readable.
  unsigned sum = 0;
  for (uint32_t i = 0; b->lastByteIndex != 0xFFFFFFFFu && i <= b->lastByteIndex; ++i) sum += b->data[i];
  *status = sum == 0xFFFFFFFFu;
  return 0;
}
uint32_t Destroy(handle_t, uint32_t, uint32_t* status) { return *status = 0; }
uint32_t Query(handle_t, uint16_t* v, uint32_t*, uint32_t*, uint32_t*, YWP_VarChar**, uint32_t* status) {
  *v = 101;
  return *status = 0;
}
uint32_t Post(handle_t, uint32_t, uint32_t, uint32_t, uint16_t, uint16_t, uint32_t, uint32_t, uint32_t,
              YWP_VarChar*, uint32_t* status) {
  return *status = 0;
}
// Entry order must match the operation numbers, because the fuzz entry indexes the server table
// with op 0 to 4.
const YWP_EXPORT_v100_epv_t kManagers = {Create, Send, Destroy, Query, CreateV101};
const YWP_EXPORT_CALLBACK_v100_epv_t kCallback = {Post};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // Example: a first byte of 0x0D gives op 5 (low bits 101), and bit 3 (0x08) selects big-endian
  // EBCDIC.
  unsigned op = data[0] & 7;
  uint32_t drep = (data[0] & 8) ? (ynw_drep_int_big | ynw_drep_char_ebcdic) : YNWR1_NativeDrep();
  // The body is copied into an allocation of exactly its own size, so any read past the body
  // leaves that allocation.
  std::vector<uint8_t> body(data + 1, data + size);
  uint8_t out[1024];
  rpc__call_t call{};
  call.in = body.data();
  call.in_len = static_cast<uint32_t>(body.size());
  call.drep = drep;
  call.out = out;
  call.out_max = sizeof out;
  // The protected region turns a fault raised by the stub, such as a bound violation, into a
  // return value instead of ending the run. That value is not checked here.
  ynw_protect([&] {
    // Ops 5, 6 and 7 all go to the callback interface's single entry.
    if (op < 5)
      YWP_EXPORT_v100_server_epv()[op](nullptr, &call, &kManagers);
    else
      YWP_EXPORT_CALLBACK_v100_server_epv()[0](nullptr, &call, &kCallback);
  });
  // A stub may leave its reply in a runtime packet instead of out; that packet is released on
  // every run.
  if (call.out_pkt) rpc__free_pkt(call.out_pkt);
  return 0;
}
