// Location broker: in this process (the tests' in-process mode) and as its own program.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "runtime/ynw/internal/io.h"
#include "runtime/ynw/internal/packet.h"
#include "runtime/ynw/lb.h"
#include "runtime/ynw/socket.h"
#include "runtime/ynw/test_util.h"
#include "runtime/ynw/testif.h"
#include "runtime/ynw/uuid.h"

namespace {

// Decodes a UUID text into the value that the broker calls take by pointer; the decode status is
// not looked at.
uuid__t Uuid(const char* text) {
  uuid__t u;
  uint32_t st;
  uuid__decode(text, &u, &st);
  return u;
}

// Holds a socket address together with its length. len starts at the full size of the address
// structure, which is the room that socket__from_name is given through &r.len.
struct Addr {
  socket__addr_t a;
  uint32_t len = sizeof(socket__addr_t);
};

Addr Address(const std::string& text) {
  Addr r;
  uint32_t st;
  socket__from_name(socket__unspec, text.c_str(), static_cast<uint32_t>(text.size()), 0, &r.a, &r.len, &st);
  EXPECT_EQ(st, 0u) << text;
  return r;
}

// Pages through the broker step entries at a time until the cursor comes back as 0, joining the
// pages in order. Example: two entries with step 1 take two calls; the first returns n=1 and a
// nonzero cursor, the second returns n=1 and cursor 0. The 8-entry buffer limits step to 8 at
// most.
std::vector<lb__entry_t> LookupAll(const uuid__t& obj, uint32_t step) {
  std::vector<lb__entry_t> all;
  uint32_t cursor = 0, st;
  do {
    lb__entry_t e[8];
    uint32_t n = 0;
    lb__lookup_object(&obj, &cursor, step, &n, e, &st);
    EXPECT_EQ(st, 0u);
    // Without this break, a failing call that leaves the cursor nonzero would repeat forever.
    if (st) break;
    EXPECT_LE(n, step);
    all.insert(all.end(), e, e + n);
  } while (cursor != 0);
  return all;
}

const uuid__t kObj = Uuid("11112222aaaa.01.02.03.04.05.06.07.08");
const uuid__t kOther = Uuid("33334444bbbb.01.02.03.04.05.06.07.08");
const uuid__t kType = Uuid("55556666cccc.01.02.03.04.05.06.07.08");

// Registers the broker interface in this process once for the whole suite and serves it on an
// in-process listener. The sites text starts with spaces and an entry for a host that cannot
// resolve, and only then the listener's entry and a newline. Every lookup below therefore depends
// on the client reaching the listener's entry past the first one.
class InProcessBroker : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    uint32_t st;
    ynw::lb::RegisterBrokerInterface(&st);
    ASSERT_EQ(st, 0u);
    listener = std::make_unique<ynwtest::InProcessListener>();
    sites = std::make_unique<ynwtest::SitesFile>("  ip.pipe:no-such-host.invalid[1];\n" + listener->Text(0) + "\n");
  }
  static void TearDownTestSuite() {
    sites.reset();
    listener.reset();
  }
  // The broker is shared by all tests in the process, so it is emptied before each test; otherwise
  // one test's entries would appear in another's lookups.
  void SetUp() override { ynw::lb::ClearBroker(); }

  // Registers obj with kType and the test interface at addr. With status null, any failure is an
  // expectation failure. Otherwise the status is handed back so a test can expect an error.
  // Returns the entry that lb__register filled, which lb__unregister takes.
  static lb__entry_t Register(const uuid__t& obj, const std::string& addr, const char* annotation,
                              uint32_t* status = nullptr) {
    Addr a = Address(addr);
    lb__entry_t e{};
    uint32_t st;
    lb__register(&obj, &kType, &ynwtest::kSpec.id, 0, annotation, &a.a, a.len, &e, &st);
    if (status)
      *status = st;
    else
      EXPECT_EQ(st, 0u);
    return e;
  }

  // These are static so the listener and the sites file outlive every test of the suite;
  // TearDownTestSuite drops the sites file before the listener.
  static std::unique_ptr<ynwtest::InProcessListener> listener;
  static std::unique_ptr<ynwtest::SitesFile> sites;
};
std::unique_ptr<ynwtest::InProcessListener> InProcessBroker::listener;
std::unique_ptr<ynwtest::SitesFile> InProcessBroker::sites;

TEST_F(InProcessBroker, RegisterLookupWithCursorUnregister) {
  lb__entry_t a = Register(kObj, "ip:#127.0.0.1[5001]", "first");
  Register(kObj, "ip.pipe:#127.0.0.1[5002]", "second");
  Register(kOther, "ip:#127.0.0.1[5003]", "other");
  Register(kObj, "ip:#127.0.0.1[5001]", "first again");  // same entry: replaced, not doubled

  // Steps 1, 2 and 5 must all give the same two entries in the same order, so paging by cursor
  // neither drops nor repeats an entry. The replacement keeps the replaced entry's place ahead of
  // "second".
  for (uint32_t step : {1u, 2u, 5u}) {
    auto all = LookupAll(kObj, step);
    ASSERT_EQ(all.size(), 2u) << step;
    EXPECT_STREQ(all[0].annotation, "first again");
    EXPECT_STREQ(all[1].annotation, "second");
    EXPECT_TRUE(uuid__equal(&all[0].obj_type, &kType));
    uint32_t st;
    EXPECT_EQ(socket__inq_port(&all[1].saddr, all[1].saddr_len, &st), 5002u);
    EXPECT_EQ(all[1].saddr.family, socket__ip_pipe);
  }

  uint32_t st;
  // a is the entry from the first registration, which "first again" later replaced; unregistering
  // a removes that replacement and leaves only "second".
  lb__unregister(&a, &st);
  EXPECT_EQ(st, 0u);
  auto left = LookupAll(kObj, 5);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_STREQ(left[0].annotation, "second");
  // Unregistering the same entry a second time reports that it is not registered.
  lb__unregister(&a, &st);
  EXPECT_EQ(st, ynw_s_lb_not_registered);

  uuid__t none = Uuid("99999999aaaa.01.02.03.04.05.06.07.08");
  EXPECT_TRUE(LookupAll(none, 5).empty());  // no entry: status 0, count 0
}

TEST_F(InProcessBroker, BadEntriesAndMissingSites) {
  uint32_t st;
  // 63 characters plus the terminator exactly fill lb__annotation_max (64); 64 characters are one
  // too many and give bad_entry.
  Register(kObj, "ip:#127.0.0.1[5001]", std::string(63, 'a').c_str(), &st);
  EXPECT_EQ(st, 0u);
  Register(kObj, "ip:#127.0.0.1[5001]", std::string(64, 'a').c_str(), &st);
  EXPECT_EQ(st, ynw_s_lb_bad_entry);
  // An address structure left zeroed, with length 16, is refused as a bad entry.
  socket__addr_t junk{};
  lb__entry_t e;
  lb__register(&kObj, &kType, &ynwtest::kSpec.id, 0, "x", &junk, 16, &e, &st);
  EXPECT_EQ(st, ynw_s_lb_bad_entry);

  {
    // While this empty sites file is in place, a lookup has no site to try and reports no_sites.
    ynwtest::SitesFile none("");
    uint32_t cursor = 0, n;
    lb__entry_t out[1];
    lb__lookup_object(&kObj, &cursor, 1, &n, out, &st);
    EXPECT_EQ(st, ynw_s_lb_no_sites);
  }
  {
    // A broker that is not there: a communication failure.
    ynwtest::SitesFile gone("ip.pipe:#127.0.0.1[1]");
    uint32_t cursor = 0, n;
    lb__entry_t out[1];
    lb__lookup_object(&kObj, &cursor, 1, &n, out, &st);
    EXPECT_TRUE(ynw_is_comm_failure(st)) << std::hex << st;
  }
  // Puts back a sites file naming the listener, so the suite's other tests find the broker after
  // the two files above.
  sites = std::make_unique<ynwtest::SitesFile>(listener->Text(0));
}

// The broker program with two server programs registered in it.
TEST(BrokerProgram, ListsTwoServersForgetsOneSurvivesBrokenClients) {
  // Port 0 makes the broker print its "listening on" line with the addresses it actually got; the
  // first of these becomes the only site.
  ynwtest::Child broker("ynwlb", {"--port", "0"});
  std::string line = broker.ReadLine();
  ASSERT_NE(line.find("listening on"), std::string::npos) << line;
  std::string site = ynwtest::AddressTexts(line).at(0);
  ynwtest::SitesFile sites(site);
  const char* object = "aaaabbbbcccc.01.02.03.04.05.06.07.08";
  ynwtest::Child one("ynw_testpeer", {object, "one"});
  ynwtest::Child two("ynw_testpeer", {object, "two"});
  // A peer prints "ready " with its addresses once it has registered its object under its name, so
  // the lookups below see both peers.
  ASSERT_EQ(one.ReadLine().rfind("ready ", 0), 0u);
  std::string twoReady = two.ReadLine();
  ASSERT_EQ(twoReady.rfind("ready ", 0), 0u);

  uuid__t obj = Uuid(object);
  auto all = LookupAll(obj, 3);
  ASSERT_EQ(all.size(), 4u);  // two families each
  std::multiset<std::string> names;
  for (const auto& e : all) names.insert(e.annotation);
  EXPECT_EQ(names.count("one"), 2u);
  EXPECT_EQ(names.count("two"), 2u);

  // Clients that go away in the middle of a request: after half a header, and after a
  // header that promises more body than comes.
  Addr b = Address(site);
  uint32_t st;
  // The first client sends only six bytes of a header and closes. The second sends a full header
  // promising 4000 body bytes but only 10 more bytes. The lookup after them shows that the broker
  // still serves.
  int fd = ynw::internal::ConnectTo(&b.a, b.len, 2000, &st);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "YNWP\x01\x00", 6), 6);
  close(fd);
  fd = ynw::internal::ConnectTo(&b.a, b.len, 2000, &st);
  ASSERT_GE(fd, 0);
  ynw::internal::Header h;
  h.drep = 1;
  h.body_len = 4000;
  uint8_t raw[ynw::internal::kHeaderSize + 10] = {};
  ynw::internal::EncodeHeader(h, raw);
  ASSERT_EQ(write(fd, raw, sizeof raw), static_cast<ssize_t>(sizeof raw));
  close(fd);

  // After one leaves, only two's two entries remain.
  one.Stop();  // unregisters on the way out
  auto left = LookupAll(obj, 5);
  ASSERT_EQ(left.size(), 2u);
  for (const auto& e : left) {
    EXPECT_STREQ(e.annotation, "two");
    char name[socket__name_max];
    uint32_t nl = sizeof name, port;
    socket__to_numeric_name(&e.saddr, e.saddr_len, name, &nl, &port, &st);
    // Each remaining address, in numeric form name[port], must appear in two's ready line.
    EXPECT_NE(twoReady.find(std::string(name) + "[" + std::to_string(port) + "]"), std::string::npos);
  }
  // A stopped broker must exit with status 0.
  EXPECT_EQ(WEXITSTATUS(broker.Stop()), 0);
}

}  // namespace
