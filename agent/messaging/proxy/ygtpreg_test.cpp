// Registration records, the list, its file and the callbacks.
#include "agent/messaging/proxy/ygtpreg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent/messaging/proxy/internal/testutil.h"
#include "agent/messaging/proxy/ygtpif.h"
#include "agent/messaging/proxy/ygtprpc.h"
#include "platform/fault_env.h"
#include "platform/file.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

using agtproxy::testing::Agent;
using agtproxy::testing::ClearRegistrations;
using agtproxy::testing::Names;

namespace {

// Each test starts and ends with an empty registration list, and writes its files inside its own
// temporary directory.
class Registrations : public ::testing::Test {
 protected:
  void SetUp() override { ClearRegistrations(); }
  void TearDown() override { ClearRegistrations(); }
  std::string Path(const char* name = "yrqndlst") { return (dir.path() / name).string(); }
  vxtest::TempDir dir;
};

// One entry of each kind: a known node, an RPC agent whose extra line is its address, and a
// subnode that goes through agent1 with product and version lines.
const char kThreeEntries[] =
    "*\r\n0\r\nknown1\r\naff0\r\n0\r\n0\r\n"
    "*\r\n1\r\nagent1\r\naff1\r\n2\r\n5\r\nip:#127.0.0.1[5000]\r\n"
    "*\r\n2\r\nsub1\r\naff2\r\n0\r\n5\r\nagent1\r\nPROD\r\nV1\r\n";

TEST_F(Registrations, FileRoundTrip) {
  vxtest::WriteFile(Path(), kThreeEntries);
  ASSERT_EQ(ReadRegistrationFile(Path().c_str()), 0);
  // The names come back in the list's sorted order, not in file order.
  EXPECT_EQ(Names(), (std::vector<std::string>{"agent1", "known1", "sub1"}));
  RegBind* a = nullptr;
  ASSERT_EQ(AGF_FindRegistration(nullptr, "agent1", &a), 0);
  EXPECT_EQ(a->Kind(), kRPCBind);
  EXPECT_EQ(a->Version(), 2u);
  EXPECT_EQ(a->Capabilities(), 5u);
  EXPECT_STREQ(a->Affinity(), "aff1");
  EXPECT_EQ(a->BindUsed(), 1);
  char addr[64];
  EXPECT_EQ(a->NodeAddress(addr, sizeof addr), 0);
  EXPECT_STREQ(addr, "ip:#127.0.0.1[5000]");
  RegBind* s = nullptr;
  ASSERT_EQ(AGF_FindRegistration(nullptr, "sub1", &s), 0);
  EXPECT_STREQ(s->ThruNode(), "agent1");
  // sub1 has no binding of its own, so this 1 comes from agent1 through SubnodeBind::Thru.
  EXPECT_EQ(s->BindUsed(), 1) << "a subnode's binding is its thru-node's";

  ASSERT_EQ(WriteRegistrationFile(Path("again").c_str()), 0);
  // Written in list order, the address as the numeric host and port.
  EXPECT_EQ(vxtest::ReadFile(Path("again")),
            "*\r\n1\r\nagent1\r\naff1\r\n2\r\n5\r\nip:#127.0.0.1[5000]\r\n"
            "*\r\n0\r\nknown1\r\naff0\r\n0\r\n0\r\n"
            "*\r\n2\r\nsub1\r\naff2\r\n0\r\n5\r\nagent1\r\nPROD\r\nV1\r\n");
}

// Each row loads one file into a cleared list and checks the returned status and how many records
// remain.
TEST_F(Registrations, MalformedFiles) {
  struct Row {
    const char* name;
    const char* text;
    int status;
    size_t records;
  } rows[] = {
      {"first line not a star", "x\r\n0\r\nn\r\n\r\n0\r\n0\r\n", static_cast<int>(AGF_REGFILE_ENTRY), 0},
      {"unknown kind", "*\r\n7\r\nn\r\n\r\n0\r\n0\r\n", static_cast<int>(AGF_REGFILE_ENTRY), 0},
      {"end after the star", "*\r\n", static_cast<int>(AGF_REGFILE_OPEN), 0},
      {"entry cut short", "*\r\n2\r\nsub\r\naff\r\n0\r\n", static_cast<int>(AGF_REGFILE_ENTRY), 0},
      {"good entry then a bad one", "*\r\n0\r\nn1\r\n\r\n0\r\n0\r\nzz\r\n", static_cast<int>(AGF_REGFILE_ENTRY), 1},
      {"empty file", "", 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ClearRegistrations();
    vxtest::WriteFile(Path(), r.text);
    EXPECT_EQ(ReadRegistrationFile(Path().c_str()), r.status);
    EXPECT_EQ(Names().size(), r.records);
  }
  // A file that does not exist fails at the open step.
  EXPECT_EQ(ReadRegistrationFile(Path("missing").c_str()), static_cast<int>(AGF_REGFILE_OPEN));
}

TEST_F(Registrations, AnAddressThatDoesNotParseLeavesAnUnboundRecord) {
  vxtest::WriteFile(Path(), "*\r\n1\r\nagent1\r\n\r\n0\r\n0\r\nnot an address\r\n");
  ASSERT_EQ(ReadRegistrationFile(Path().c_str()), 0);
  RegBind* a = nullptr;
  ASSERT_EQ(AGF_FindRegistration(nullptr, "agent1", &a), 0);
  EXPECT_EQ(a->BindUsed(), 0);
  EXPECT_EQ(static_cast<RPCBind*>(a)->Binding(), nullptr);
}

TEST_F(Registrations, DuplicateEntriesAreReadOnceAndRewritten) {
  std::string twice = std::string("*\r\n0\r\nn1\r\nfirst\r\n0\r\n0\r\n") + "*\r\n0\r\nn1\r\nsecond\r\n0\r\n0\r\n";
  // Kind 0 is replaced by a later entry of the name; kind 1 is updated (result 3).
  std::string agents = "*\r\n1\r\na\r\nx\r\n1\r\n0\r\nip:#127.0.0.1[5000]\r\n*\r\n1\r\na\r\ny\r\n3\r\n0\r\nip:#127.0.0.1[5001]\r\n";
  vxtest::WriteFile(Path(), agents);
  ASSERT_EQ(ReadRegistrationFile(Path().c_str()), 0);
  EXPECT_EQ(Names(), std::vector<std::string>{"a"});
  EXPECT_EQ(vxtest::ReadFile(Path()), "*\r\n1\r\na\r\ny\r\n3\r\n0\r\nip:#127.0.0.1[5001]\r\n");
  ClearRegistrations();
  vxtest::WriteFile(Path(), twice);
  ASSERT_EQ(ReadRegistrationFile(Path().c_str()), 0);
  RegBind* r = nullptr;
  ASSERT_EQ(AGF_FindRegistration(nullptr, "n1", &r), 0);
  EXPECT_STREQ(r->Affinity(), "second");
}

TEST_F(Registrations, ACrashBeforeTheRenameLeavesTheOldFileWhole) {
  vxtest::WriteFile(Path(), kThreeEntries);
  ASSERT_EQ(ReadRegistrationFile(Path().c_str()), 0);
  AGF_AddRegistration(nullptr, new KnownNodeBind("known2", 0, 0, ""));
  platform::FaultEnv faults(platform::CurrentEnv());
  // The injected fault stops the rewrite just before its rename, so the old file should survive
  // unchanged.
  faults.CrashBeforeRename(1);
  {
    platform::UseEnv use(faults);
    EXPECT_NE(WriteRegistrationFile(Path().c_str()), 0);
  }
  EXPECT_TRUE(faults.Crashed());
  EXPECT_EQ(vxtest::ReadFile(Path()), kThreeEntries);
}

TEST_F(Registrations, AddResults) {
  auto* known = new KnownNodeBind("n", 0, 0, "");
  ASSERT_EQ(AGF_AddRegistration(nullptr, known), kRegAdded);
  RPCBind* agent = Agent("n", "ip:#127.0.0.1[5000]");
  // An RPC agent replaces a known node of the same name, and the result is kRegAdded.
  EXPECT_EQ(AGF_AddRegistration(nullptr, agent), kRegAdded) << "a known node gives way";
  RPCBind* again = Agent("n", "ip:#127.0.0.1[5002]", 4);
  // On kRegUpdated the list keeps agent, so the test deletes again and then checks that agent took
  // its address and capabilities.
  EXPECT_EQ(AGF_AddRegistration(nullptr, again), kRegUpdated);
  delete again;
  char addr[64];
  agent->NodeAddress(addr, sizeof addr);
  EXPECT_STREQ(addr, "ip:#127.0.0.1[5002]") << "rebound to the new address";
  EXPECT_EQ(agent->Capabilities(), 4u);
  auto* sub = new SubnodeBind("n", "t", "", "", "", 0);
  // A record of a different kind is refused and still belongs to the caller.
  EXPECT_EQ(AGF_AddRegistration(nullptr, sub), kRegOtherKind);
  delete sub;
}

TEST_F(Registrations, NodeAddressNeedsRoomForThePort) {
  RPCBind* a = Agent("n", "ip:#127.0.0.1[5000]");
  char small[14];
  // The 14-byte buffer holds the host but not the "[5000]" port, so NodeAddress returns 1 and
  // gives the host alone.
  EXPECT_EQ(a->NodeAddress(small, sizeof small), 1);
  EXPECT_STREQ(small, "ip:#127.0.0.1") << "the host alone";
  delete a;
}

TEST_F(Registrations, LookupCursor) {
  for (const char* n : {"a", "b", "c", "d"}) AGF_AddRegistration(nullptr, new KnownNodeBind(n, 0, 0, ""));
  NodeLookupEntry e[4];
  uint32_t cursor = 3;
  uint16_t count = 9;
  // Cursor 3 with maximum 2 over four records fills only "d" and wraps the cursor to 0.
  AGF_LookupRegistrations(nullptr, &cursor, 2, &count, e);
  EXPECT_EQ(count, 1);
  EXPECT_STREQ(e[0].node, "d");
  EXPECT_EQ(cursor, 0u);
  cursor = 0;
  AGF_LookupRegistrations(nullptr, &cursor, 2, &count, e);
  EXPECT_EQ(count, 2);
  EXPECT_STREQ(e[1].node, "b");
  EXPECT_EQ(cursor, 2u);
}

TEST_F(Registrations, SubnodeListSplitsAtCommasAndBlanks) {
  std::vector<std::string> seen;
  auto cb = [](void* arg, RegBind* r, const char* flag) {
    static_cast<std::vector<std::string>*>(arg)->push_back(std::string(r->NodeName()) + ":" + flag);
  };
  AGF_AddRegistrationCallback(cb, &seen);
  const char list[] = "a, b ,c";
  // The subnode list is split at commas and blanks, and each subnode is registered and passed to
  // the callback with flag "N".
  EXPECT_EQ(AGF_Register_Subnode(nullptr, "thru", sizeof list - 1, list, "aff", "P", "V", "N"), 0u);
  EXPECT_EQ(AGF_RemoveRegistrationCallback(cb, &seen), 0);
  // The callback was removed by the previous call, so the second removal finds nothing.
  EXPECT_EQ(AGF_RemoveRegistrationCallback(cb, &seen), kRegNotFound);
  EXPECT_EQ(seen, (std::vector<std::string>{"a:N", "b:N", "c:N"}));
  RegBind* b = nullptr;
  ASSERT_EQ(AGF_FindRegistration(nullptr, "b", &b), 0);
  EXPECT_STREQ(b->ThruNode(), "thru");
  // Moving a subnode to another thru-node replaces its record.
  EXPECT_EQ(AGF_Register_Subnode(nullptr, "other", 1, "b", "aff", "P", "V", "N"), 0u);
  ASSERT_EQ(AGF_FindRegistration(nullptr, "b", &b), 0);
  EXPECT_STREQ(b->ThruNode(), "other");
}

}  // namespace
