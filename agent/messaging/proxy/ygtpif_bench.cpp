// Rows per second through AGF_NCS_Sample from a big-endian EBCDIC sender (converted column by
// column into a request's rows), beside the same bytes in a plain call of the runtime's test
// interface, both against this process's proxy on loopback.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "agent/messaging/proxy/internal/testutil.h"
#include "agent/messaging/proxy/ygtpimp.h"
#include "agent/messaging/proxy/ygtpreq.h"
#include "agent/messaging/proxy/ygtprpc.h"
#include "agent/messaging/ygtbureg.h"
#include "runtime/ynw/ndr.h"
#include "runtime/ynw/testif.h"
#include "runtime/ynw/uuid.h"
#include "runtime/yrs/ras1.h"
#include "tests/doubles/agentwire.h"

namespace {

// Each sample carries 1000 rows of ten 4-byte columns, 40,000 row bytes, and both benchmarks send
// this same buffer, so their rows-per-second figures compare directly.
constexpr uint32_t kRows = 1000;
constexpr uint32_t kColumns = 10;
constexpr uint32_t kRowLength = kColumns * 4;

// Built once through Env: it binds a handle to this process's proxy and registers the runtime's
// test interface for the peer benchmark. It also makes a request whose ten type-496 columns sit at
// offsets 0, 4, ..., 36, ending at byte 40 like a sent row.
struct Setup {
  Setup() {
    yrs::SetTraceLevel("ERROR");
    AGF_InitializeStandaloneProxy();
    uint32_t st = 0;
    ynwtest::RegisterServer(&st);
    uint32_t len = 0;
    socket__addr_t a = agtproxy::testing::Address(VXGT_reg_family_name(socket__internet), &len);
    rpc__bind(&uuid__nil, &a, len, &h, &st);
    request = new ProxyRequest;
    auto* t = new DSTable("BENCH");
    for (uint32_t c = 0; c < kColumns; ++c) t->AddColumn(new DSColumn("C", 496, 4, c * 4));
    request->SetTable(t);
    // The node is registered before AddTarget is called with its name, and its key then names the
    // per-node request that the samples go to.
    AGF_AddRegistration(nullptr, new KnownNodeBind("bench", 0, 0, ""));
    request->AddTarget("bench");
    key = request->FindNode("bench")->Key();
    rows.resize(size_t(kRows) * kRowLength);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i);
  }
  handle_t h = nullptr;
  ProxyRequest* request = nullptr;
  RequestKey key{};
  std::vector<uint8_t> rows;
};

// A function-local static, so setup runs on the first call from either benchmark and is never torn
// down.
Setup& Env() {
  static Setup s;
  return s;
}

void BM_SampleFromBigEndianSender(benchmark::State& state) {
  Setup& s = Env();
  uint32_t native = YNWR1_NativeDrep();
  // Marshalling as a big-endian EBCDIC sender makes the proxy convert every column. The native
  // representation is restored after the loop so the next benchmark sends as usual.
  YNWR1_SetLocalDrep(ynw_drep_int_big | ynw_drep_char_ebcdic);
  for (auto _ : state) {
    uint32_t st = agentwire::Sample(s.h, s.key, s.key.proxyHandle, kRowLength, kRows, s.rows);
    benchmark::DoNotOptimize(st);
  }
  YNWR1_SetLocalDrep(native);
  state.SetItemsProcessed(int64_t(state.iterations()) * kRows);
  state.SetLabel("rows");
}

void BM_SameBytesInTheTestInterface(benchmark::State& state) {
  Setup& s = Env();
  std::vector<uint8_t> back;
  for (auto _ : state) {
    ynwtest::Blob(s.h, s.rows, &back);
    benchmark::DoNotOptimize(back.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kRows);
  state.SetLabel("rows (peer: plain call, same bytes)");
}

BENCHMARK(BM_SampleFromBigEndianSender)->UseRealTime();
BENCHMARK(BM_SameBytesInTheTestInterface)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
