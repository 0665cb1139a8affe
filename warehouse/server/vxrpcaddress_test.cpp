// Address entries and lists of the export server and client.
#include "warehouse/server/vxrpcaddress.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/yrs/ras1.h"

namespace {

// Tests the address entries and lists against the socket runtime: entries made from texts and from
// socket-address blocks, cursor walks, removal by block identity, and rebuilding both the address
// text and the well-known exporter text. Families sets YNW_FAMILIES for the life of the object and
// unsets it in its destructor, so cases that need another family setting are placed inside a
// scope. Names collects a list's names through a complete cursor walk. Several tests check trace
// lines through yrs::TraceCapture, which is created before the calls whose lines it must see.
class Families {
 public:
  explicit Families(const char* text) { setenv("YNW_FAMILIES", text, 1); }
  ~Families() { unsetenv("YNW_FAMILIES"); }
};

std::vector<std::string> Names(VXRPCAddressList& list) {
  std::vector<std::string> out;
  VXRPCAddress* cursor = nullptr;
  socket__addr_t* sa;
  uint32_t len;
  int fam;
  char* name;
  while (list.GetNextSocket(&cursor, &sa, &len, &fam, &name) == VXRPC_Success) out.push_back(name);
  return out;
}

TEST(VXRPCAddressList, EmptyListWalkEndsAtOnceWithClearedOutputs) {
  VXRPCAddressList list;
  VXRPCAddress* cursor = nullptr;
  // The outputs are preset to non-empty values, so the test shows that GetNextSocket clears every
  // one of them.
  socket__addr_t junk;
  socket__addr_t* sa = &junk;
  uint32_t len = 7;
  int fam = 7;
  char text[] = "x";
  char* name = text;
  EXPECT_EQ(list.GetNextSocket(&cursor, &sa, &len, &fam, &name), VXRPC_EndOfData);
  EXPECT_EQ(cursor, nullptr);
  EXPECT_EQ(sa, nullptr);
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(fam, 0);
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(list.getCount(), 0u);
}

TEST(VXRPCAddressList, WalkReturnsEntriesInOrderAdded) {
  VXRPCAddressList list;
  char text[] = "ip:#127.0.0.1[1];ip.pipe:#127.0.0.1[2];ip:#127.0.0.1[3]";
  ASSERT_EQ(list.AddUsingAddressList(text, 1), VXRPC_Success);
  ASSERT_EQ(list.getCount(), 3u);

  VXRPCAddress* cursor = nullptr;
  socket__addr_t* sa;
  uint32_t len, st;
  int fam;
  char* name;
  // The expected families are listed in the order the three tokens were added.
  const int families[] = {2, 34, 2};
  for (uint32_t port = 1; port <= 3; ++port) {
    ASSERT_EQ(list.GetNextSocket(&cursor, &sa, &len, &fam, &name), VXRPC_Success);
    EXPECT_EQ(fam, families[port - 1]);
    // Each port is checked twice: once from the returned block through the runtime, and once
    // through the entry the cursor now points at.
    EXPECT_EQ(socket__inq_port(sa, len, &st), port);
    EXPECT_EQ(cursor->getPort(), port);
  }
  EXPECT_EQ(list.GetNextSocket(&cursor, &sa, &len, &fam, &name), VXRPC_EndOfData);
  EXPECT_EQ(cursor, nullptr);

  // A cursor that is not on the chain gives no entry.
  VXRPCAddress stranger("ip:#127.0.0.1[9]", 1);
  VXRPCAddress* foreign = &stranger;
  EXPECT_EQ(list.GetNextSocket(&foreign, &sa, &len, &fam, &name), VXRPC_EndOfData);
  EXPECT_EQ(foreign, nullptr);
}

TEST(VXRPCAddressList, AddressTextWithABadMiddleTokenAddsTheOthers) {
  yrs::TraceCapture trace;
  VXRPCAddressList list;
  char text[] = "ip:#127.0.0.1[34543];nocolon[1];ip.pipe:#127.0.0.1[4097]";
  EXPECT_EQ(list.AddUsingAddressList(text, 1), VXRPC_InternalError);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"ip:#127.0.0.1[34543]", "ip.pipe:#127.0.0.1[4097]"}));
  // Tokenizing wrote a terminator after the first token, so the caller's text now reads only as
  // that token.
  EXPECT_STREQ(text, "ip:#127.0.0.1[34543]");  // split in place
  EXPECT_TRUE(trace.Contains("No family specified in address name <nocolon[1]>"));
  EXPECT_TRUE(trace.Contains("Address object for nocolon[1] has been invalidated."));
  EXPECT_TRUE(trace.Contains("VXRPCAddress object is invalid. Unable to add to list."));

  EXPECT_EQ(list.AddUsingAddressList(nullptr, 1), VXRPC_InvalidParameter);
}

TEST(VXRPCAddress, FromNameCases) {
  // With this setting the ip family is rejected, as the fourth case expects, while ip.pipe is
  // still accepted.
  Families only("IP.PIPE PORT:1918 IP use:n");
  struct Case {
    const char* name;
    int create;
    short valid;
    int family;
    uint32_t port;
  } cases[] = {
      {"ip.pipe:#127.0.0.1[4097]", 1, 1, 34, 4097},
      {"ip.pipe:#127.0.0.1[4097]", 0, 1, 34, 0},  // no socket made: port stays 0
      {"ip.pipe:localhost", 1, 1, 34, 0},
      {"ip:#127.0.0.1[34543]", 1, 0, 0, 0},       // family not valid on this host
      {"sna:node[1]", 1, 0, 0, 0},
      {"#127.0.0.1[1]", 1, 0, 0, 0},
      {"ip.pipe:#999.0.0.1[1]", 1, 0, 34, 0},
      {"ip.pipe:#127.0.0.1[99999]", 0, 1, 34, 0},  // not parsed without the switch
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VXRPCAddress a(c.name, c.create);
    EXPECT_EQ(a.isValid(), c.valid);
    if (c.valid) {
      EXPECT_EQ(a.getFamily(), c.family);
      EXPECT_EQ(a.getPort(), c.port);
    }
    // The name is kept for every case, valid or not.
    EXPECT_STREQ(a.getName(), c.name);
  }
  VXRPCAddress none(nullptr, 1);
  EXPECT_EQ(none.isValid(), 0);

  // A name longer than the entry's text is kept cut short, never past its end.
  std::string longName = "ip.pipe:" + std::string(150, 'h');
  VXRPCAddress big(longName.c_str(), 0);
  // 99 is kNameMax minus the terminator.
  EXPECT_EQ(strlen(big.getName()), 99u);
}

TEST(VXRPCAddress, FromSocketAddress) {
  socket__addr_t sa;
  uint32_t len = sizeof sa, st;
  socket__from_name(socket__unspec, "ip:#127.0.0.1[34543]", 20, 0, &sa, &len, &st);
  ASSERT_EQ(st, 0u);
  VXRPCAddress a(&sa, len);
  EXPECT_EQ(a.isValid(), 1);
  EXPECT_EQ(a.getFamily(), 2);
  EXPECT_EQ(a.getPort(), 34543u);
  EXPECT_EQ(a.getLength(), len);
  EXPECT_STREQ(a.getName(), "ip:#127.0.0.1[34543]");

  // A length above socket__addr_max is rejected before anything is copied.
  VXRPCAddress tooLong(&sa, socket__addr_max + 1);
  EXPECT_EQ(tooLong.isValid(), 0);

  VXRPCAddressList list;
  socket__addr_t junk{};
  junk.family = 99;
  // AddSocket reports an entry that fails to convert as VXRPC_InternalError and leaves the list
  // empty.
  EXPECT_EQ(list.AddSocket(&junk, 16), VXRPC_InternalError);
  EXPECT_EQ(list.AddSocket(&sa, len), VXRPC_Success);
  EXPECT_EQ(list.getCount(), 1u);
}

TEST(VXRPCAddressList, RemoveSocketGoesByTheEntrysOwnBlock) {
  VXRPCAddressList list;
  char text[] = "ip:#127.0.0.1[1];ip:#127.0.0.1[2]";
  ASSERT_EQ(list.AddUsingAddressList(text, 1), VXRPC_Success);
  VXRPCAddress* cursor = nullptr;
  socket__addr_t* first;
  uint32_t len;
  int fam;
  char* name;
  list.GetNextSocket(&cursor, &first, &len, &fam, &name);
  // The copy has the same bytes in another block, so RemoveSocket does not match it.
  socket__addr_t copy = *first;  // same content, another block
  EXPECT_EQ(list.RemoveSocket(&copy), VXRPC_EndOfData);
  EXPECT_EQ(list.RemoveSocket(first), VXRPC_Success);
  EXPECT_EQ(list.getCount(), 1u);
  EXPECT_EQ(Names(list), std::vector<std::string>{"ip:#127.0.0.1[2]"});
}

TEST(VXRPCAddressList, BuildAddressList) {
  VXRPCAddressList list;
  char out[500];
  EXPECT_EQ(list.BuildAddressList(nullptr, 10), VXRPC_InvalidParameter);
  EXPECT_EQ(list.BuildAddressList(out, 0), VXRPC_InvalidParameter);
  EXPECT_EQ(list.BuildAddressList(out, sizeof out), VXRPC_Success);
  EXPECT_STREQ(out, "");

  char text[] = "ip:#127.0.0.1[34543];ip.pipe:#127.0.0.1[4097]";
  ASSERT_EQ(list.AddUsingAddressList(text, 1), VXRPC_Success);
  EXPECT_EQ(list.BuildAddressList(out, sizeof out), VXRPC_Success);
  EXPECT_STREQ(out, "ip:#127.0.0.1[34543];ip.pipe:#127.0.0.1[4097];");

  // A buffer too small for every name takes the whole names that fit and no more.
  char small[40];
  memset(small, 'Z', sizeof small);
  EXPECT_EQ(list.BuildAddressList(small, 30), VXRPC_EndOfData);
  EXPECT_STREQ(small, "ip:#127.0.0.1[34543];");
  EXPECT_EQ(small[39], 'Z');
}

TEST(VXRPCAddressList, WellKnownExporterAddressPerValidFamily) {
  VXRPCAddressList list;
  char out[VXRPC_WellKnownAddressMax];
  EXPECT_EQ(list.GetWellKnownExporterAddress(out), VXRPC_Success);
  // With no YNW_FAMILIES set, both families appear, ip first.
  EXPECT_STREQ(out, "ip:localhost[34543];ip.pipe:localhost[4097];");
  {
    Families only("IP.PIPE PORT:1918 IP use:n");
    EXPECT_EQ(list.GetWellKnownExporterAddress(out), VXRPC_Success);
    EXPECT_STREQ(out, "ip.pipe:localhost[4097];");
  }
  // The text is an address list the client can walk.
  list.GetWellKnownExporterAddress(out);
  // out is a writable array, as AddUsingAddressList requires.
  ASSERT_EQ(list.AddUsingAddressList(out, 1), VXRPC_Success);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"ip:localhost[34543]", "ip.pipe:localhost[4097]"}));
}

TEST(VXRPCAddressList, PrintListTracesEveryEntry) {
  VXRPCAddressList* list = CreateSocketList();
  ASSERT_NE(list, nullptr);
  char text[] = "ip:#127.0.0.1[5];ip.pipe:#127.0.0.1[6]";
  list->AddUsingAddressList(text, 1);
  yrs::TraceCapture trace;
  list->PrintList();
  EXPECT_TRUE(trace.Contains("Num entries=<2>"));
  // Entries are numbered from 0, so "Entry 1" is the second entry, whose resolved block is 16
  // bytes long.
  EXPECT_TRUE(trace.Contains("Entry 1: Socket name=<ip.pipe:#127.0.0.1[6]>, len=<16>, family=<34>, handle=<"));
  // The list from CreateSocketList belongs to the caller, and deleting it frees both entries.
  delete list;
}

}  // namespace
