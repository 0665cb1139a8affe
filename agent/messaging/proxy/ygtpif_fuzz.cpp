// libFuzzer entry: the first byte picks what the rest feeds: a ProxyInterface request body
// (ops 0 to 4, either byte order and character set), rows for the column conversion, or a
// registration file. Everything must be refused or read within its buffers.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "agent/messaging/proxy/internal/testutil.h"
#include "agent/messaging/proxy/ygtpif.h"
#include "agent/messaging/proxy/ygtpreg.h"
#include "agent/messaging/proxy/ygtptabl.h"
#include "platform/file.h"
#include "runtime/ynw/fault.h"
#include "runtime/ynw/ndr.h"

namespace {

// These managers accept everything, so what gets exercised is the stubs' unmarshalling and reply
// marshalling.
uint32_t Register(handle_t, const char*, const char*, uint32_t, uint32_t, uint32_t) { return 0; }
uint32_t Stopped(handle_t, RequestKey*, uint32_t) { return 0; }
uint32_t Sample(handle_t, RequestKey*, AGF_NCS_Sample_Data_t* d) {
  // Touch every byte the native form claims.
  uint32_t sum = 0;
  // Summing into the return value keeps the loop, so a sanitizer sees any row buffer shorter than
  // rowLength * rowCount.
  for (uint32_t i = 0; d->rows && i < d->rowLength * d->rowCount; ++i) sum += d->rows[i];
  return sum & 1;
}
uint32_t Subnode(handle_t, const char* thru, uint16_t len, const char* list, const char* a, const char* p,
                 const char* v, const char* f) {
  // strlen on each argument reads up to its terminator, so an unterminated string left by the stub
  // shows up; the list is bounded by its length.
  return static_cast<uint32_t>(strlen(thru) + strnlen(list, len) + strlen(a) + strlen(p) + strlen(v) + strlen(f)) & 1;
}
uint32_t Lookup(handle_t, uint32_t* cursor, const NodeLookupRecord*, uint16_t maximum, uint16_t* count,
                NodeLookupEntry* entries) {
  *count = maximum < 3 ? maximum : 3;
  for (uint16_t i = 0; i < *count; ++i) {
    memset(&entries[i], 'e', sizeof entries[i]);
    entries[i].node[127] = entries[i].proxyAddress[127] = '\0';
  }
  ++*cursor;
  return 0;
}
ProxyInterface_epv_t g_managers = {Register, Stopped, Sample, Subnode, Lookup};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // Values 0 to 4 pick ProxyInterface_server_epv slots, 5 picks the column conversion, and 6 and 7
  // pick the registration file.
  uint8_t mode = data[0] % 8;
  uint32_t drep = (data[1] & 1 ? ynw_drep_int_little : ynw_drep_int_big) | (data[1] & 2 ? ynw_drep_char_ebcdic : 0);
  // The body is copied into its own allocation so that a read past its end is caught.
  std::vector<uint8_t> body(data + 2, data + size);
  if (mode < 5) {
    std::vector<uint8_t> out(64 * 1024);
    rpc__call_t call{};
    call.in = body.data();
    call.in_len = static_cast<uint32_t>(body.size());
    call.drep = drep;
    call.out = out.data();
    call.out_max = static_cast<uint32_t>(out.size());
    // ynw_protect catches the status a refused request raises; its value is ignored, so only a
    // crash fails the input.
    ynw_protect([&] { ProxyInterface_server_epv[mode](nullptr, &call, &g_managers); });
    if (call.out_pkt) rpc__free_pkt(call.out_pkt);
    return 0;
  }
  if (mode == 5) {
    if (body.empty()) return 0;
    DSTable table("T");
    const int32_t types[] = {0, 2, 4, 452, 460, 480, 496, 500, 1008, 77};
    // Up to ten columns come from byte triplets: a type from the list above, a length below 40 and
    // an offset below 64.
    for (size_t i = 0; i + 2 < body.size() && i < 30; i += 3)
      table.AddColumn(new DSColumn("C", types[body[i] % 10], body[i + 1] % 40, body[i + 2] % 64));
    // sourceLength runs from 1 to 64. Bytes past the last whole row are ignored, and target holds
    // the rows at the table's length plus one byte.
    uint32_t sourceLength = body[0] % 64 + 1u;
    uint32_t rows = static_cast<uint32_t>(body.size() / sourceLength);
    std::vector<uint8_t> target(size_t(rows) * table.RowLength() + 1);
    AGF_NCS_TranslateSample(drep, body.data(), target.data(), rows, sourceLength, table.RowLength(), &table);
    return 0;
  }
  // Each input gets a fresh list, which is cleared afterwards so registrations do not carry over.
  AGF_CreateRegistrationList();
  const char* dir = getenv("VX_FUZZ_ROOT");
  std::string path = std::string(dir ? dir : "/tmp") + "/yrqndlst.fuzz";
  platform::RewriteFileBytes(path, std::string(body.begin(), body.end()));
  ReadRegistrationFile(path.c_str());
  agtproxy::testing::ClearRegistrations();
  return 0;
}
