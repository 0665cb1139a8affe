// Send-data throughput into an export request on loopback (32 KB buffers of 88-byte rows),
// beside the runtime's own 1 MB call in the same process; the goal is at least 0.7 of its
// MB/s (bytes counted one way, as the runtime's benchmark counts them).
#include <benchmark/benchmark.h>

#include <string.h>

#include "runtime/ynw/fault.h"
#include "runtime/ynw/testif.h"
#include "runtime/ynw/uuid.h"
#include "tests/support/test_root.h"
#include "warehouse/foundation/ywpxglob.h"
#include "warehouse/server/rpctestclient.h"
#include "warehouse/server/vxrpcaddress.h"
#include "warehouse/server/ywpxrpcl.h"

namespace {

constexpr int kRowLength = 88;
constexpr int kRows = 32 * 1024 / kRowLength;  // 372 rows, 32,736 bytes
constexpr int kCallsPerRequest = 2000;

struct Server {
  Server() {
    setenv("YNW_FAMILIES", "IP use:y IP.PIPE use:n", 1);
    setenv("YWP_MAXBUFFEREDMB", "2048", 1);
    initGlobalParms("bench");
    TheGlobalParms->setRPCListenMode();
    TheGlobalParms->modeFlags &= ~VXMODE_REGISTER_GLB;
    initRPC();
    uint32_t st;
    ynwtest::RegisterServer(&st);
    VXRPCAddress* cursor = nullptr;
    socket__addr_t* sa;
    int family;
    char* name;
    TheSocketList->GetNextSocket(&cursor, &sa, &addrLen, &family, &name);
    addr = *sa;
    text = name;
  }
  vxtest::TestRoot root;
  socket__addr_t addr{};
  uint32_t addrLen = 0;
  std::string text;
};

Server& TheServer() {
  static Server* s = new Server();
  return *s;
}

void BM_RuntimeOneMegabyteCall(benchmark::State& state) {
  Server& s = TheServer();
  handle_t h;
  uint32_t st;
  rpc__bind(&uuid__nil, &s.addr, s.addrLen, &h, &st);
  std::vector<uint8_t> data(1 << 20, 0x5A), back;
  for (auto _ : state) ynw_protect([&] { ynwtest::Blob(h, data, &back); });
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
  rpc__free_handle(h, &st);
}
BENCHMARK(BM_RuntimeOneMegabyteCall)->UseRealTime();

void BM_SendData32KB(benchmark::State& state) {
  Server& s = TheServer();
  whtest::TestClient client(s.text);
  std::vector<whtest::Column> columns = {{452, 84, "NAME"}, {496, 4, "SAMPLES"}};
  std::string rows(static_cast<size_t>(kRows) * kRowLength, 'r');
  // The first create loads the exporter's libraries: outside the timed loop.
  uint32_t handle = client.Create(1, "", "Bench", columns).handle;
  int calls = 0;
  for (auto _ : state) {
    if (++calls % kCallsPerRequest == 0) {
      client.Destroy(handle);
      handle = client.Create(1, "", "Bench", columns).handle;
    }
    if (client.Send(handle, rows, kRows, false) != 0) state.SkipWithError("send refused");
  }
  client.Destroy(handle);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rows.size()));
}
BENCHMARK(BM_SendData32KB)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
