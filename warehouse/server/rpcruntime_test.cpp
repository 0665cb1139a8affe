// The runtime's routines in the way the export server calls them: listen sockets on the
// well-known and on a free port, its address list, registration, the caller's address
// and the location-broker cycle of its register task.
#include "warehouse/server/rpcruntime.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "runtime/ynw/test_util.h"
#include "runtime/ynw/testif.h"
#include "warehouse/server/vxrpcaddress.h"

namespace {

TEST(RpcRuntime, ListenSocketsAddressListAndCallersAddress) {
  uint16_t families[128];
  uint32_t count = 128, st;
  socket__valid_families(&count, families, &st);
  ASSERT_EQ(st, 0u);

  // A well-known port that is taken: the free-port path still gives a socket.
  socket__addr_t taken;
  uint32_t takenLen = sizeof taken;
  rpc__use_family(socket__internet, &taken, &takenLen, &st);
  ASSERT_EQ(st, 0u);
  rpc__if_spec_t spec = ynwtest::kSpec;
  spec.port[socket__internet] = static_cast<uint16_t>(socket__inq_port(&taken, takenLen, &st));

  VXRPCAddressList* list = CreateSocketList();
  for (uint32_t i = 0; i < count; ++i) {
    socket__addr_t addr;
    uint32_t len = sizeof addr;
    rpc__use_family_wk(families[i], &spec, &addr, &len, &st);
    if (families[i] == socket__internet) {
      EXPECT_EQ(st, ynw_s_addr_in_use);
    } else {
      EXPECT_EQ(st, ynw_s_no_wk_port);
    }
    if (st != 0) rpc__use_family(families[i], &addr, &len, &st);
    ASSERT_EQ(st, 0u);
    ASSERT_EQ(list->AddSocket(&addr, len), VXRPC_Success);
  }
  char hostAddress[500];
  ASSERT_EQ(list->BuildAddressList(hostAddress, sizeof hostAddress), VXRPC_Success);

  ynwtest::RegisterServer(&st);
  ASSERT_EQ(st, 0u);
  uint32_t listenStatus = 1;
  std::thread listener([&] { rpc__listen(5, &listenStatus); });

  // Each text of the list is a socket name a client binds to; the server sees the client.
  VXRPCAddress* cursor = nullptr;
  socket__addr_t* sa;
  uint32_t len;
  int fam;
  char* name;
  int called = 0;
  while (list->GetNextSocket(&cursor, &sa, &len, &fam, &name) == VXRPC_Success) {
    socket__addr_t parsed;
    uint32_t plen = socket__addr_max;
    socket__from_name(socket__unspec, name, static_cast<uint32_t>(strlen(name)), 0, &parsed, &plen, &st);
    ASSERT_EQ(st, 0u) << name;
    handle_t h;
    rpc__bind(&uuid__nil, &parsed, plen, &h, &st);
    ASSERT_EQ(st, 0u);
    std::string who;
    EXPECT_EQ(ynw_protect([&] { who = ynwtest::WhoAmI(h); }), 0u);
    std::string prefix = std::string(name).substr(0, std::string(name).find('#'));
    EXPECT_EQ(who.rfind(prefix, 0), 0u) << who;
    rpc__free_handle(h, &st);
    ++called;
  }
  EXPECT_EQ(called, static_cast<int>(count));

  for (int i = 0; i < 500; ++i) {
    rpc__shutdown(&st);
    if (st == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  listener.join();
  EXPECT_EQ(listenStatus, 0u);
  delete list;
}

TEST(RpcRuntime, RegisterTaskCycleWithTheBroker) {
  uint32_t st;
  ynw::lb::RegisterBrokerInterface(&st);
  ASSERT_EQ(st, 0u);
  ynwtest::InProcessListener listener;
  ynwtest::SitesFile sites(listener.Text(0));

  uuid__t object, type;
  uuid__decode("37b667e53428.79.3f.56.cf.86.22.27.53", &object, &st);
  ASSERT_EQ(st, 0u);
  uuid__decode("85f532330000.02.0a.09.fe.31.00.00.00", &type, &st);
  ASSERT_EQ(st, 0u);

  // registerAddress: an address text of the list becomes a socket address and an entry.
  std::string text = listener.Text(0);
  socket__addr_t addr;
  uint32_t len = socket__addr_max;
  socket__from_name(socket__unspec, text.c_str(), static_cast<uint32_t>(text.size()), 0, &addr, &len, &st);
  ASSERT_EQ(st, 0u);
  lb__entry_t entry;
  lb__register(&object, &type, &ynwtest::kSpec.id, 0, "Varnix_Warehouse_Proxy", &addr, len, &entry, &st);
  ASSERT_EQ(st, 0u);

  // deleteRegistrationEntries: one look-up of at most 5, each entry unregistered.
  uint32_t cursor = 0, n = 0;
  lb__entry_t found[5];
  lb__lookup_object(&object, &cursor, 5, &n, found, &st);
  ASSERT_EQ(st, 0u);
  ASSERT_EQ(n, 1u);
  char name[socket__name_max];
  uint32_t nl = sizeof name, port = 0;
  socket__to_numeric_name(&found[0].saddr, found[0].saddr_len, name, &nl, &port, &st);
  ASSERT_EQ(st, 0u);
  EXPECT_EQ(std::string(name) + "[" + std::to_string(port) + "]", text);
  lb__unregister(&found[0], &st);
  EXPECT_EQ(st, 0u);
  cursor = 0;
  lb__lookup_object(&object, &cursor, 5, &n, found, &st);
  EXPECT_EQ(st, 0u);
  EXPECT_EQ(n, 0u);
}

}  // namespace
