// Address texts, families, ports and UUID texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/ynw/socket.h"
#include "runtime/ynw/uuid.h"

namespace {

// Sets YNW_FAMILIES for as long as the object lives. The tests expect the runtime to see the new
// value on its next call. The destructor unsets the variable rather than restoring it, so any
// value set before the test is gone afterwards.
class Families {
 public:
  explicit Families(const char* text) { setenv("YNW_FAMILIES", text, 1); }
  ~Families() { unsetenv("YNW_FAMILIES"); }
};

// Holds the outputs of socket__from_name. len starts at the full block size of 104 bytes and is
// handed over by address together with the block.
struct Parsed {
  socket__addr_t addr;
  uint32_t len = sizeof(socket__addr_t);
  uint32_t status = 0;
};

Parsed FromName(const std::string& text, uint16_t family = socket__unspec, uint32_t port = 0) {
  Parsed p;
  socket__from_name(family, text.c_str(), static_cast<uint32_t>(text.size()), port, &p.addr, &p.len, &p.status);
  return p;
}

// nl goes in as the buffer's capacity and comes back as the text's length without its terminator,
// which the strlen check confirms.
std::string NumericText(const Parsed& p, uint32_t* port) {
  char name[socket__name_max];
  uint32_t nl = sizeof name, st;
  socket__to_numeric_name(&p.addr, p.len, name, &nl, port, &st);
  EXPECT_EQ(st, 0u);
  EXPECT_EQ(nl, strlen(name));
  return name;
}

TEST(AddressText, RoundTripsForBothFamilies) {
  struct Case {
    const char* text;
    uint16_t family;
    const char* numeric;
    uint32_t port;
  } cases[] = {
      {"ip:#127.0.0.1[34543]", socket__internet, "ip:#127.0.0.1", 34543},
      {"ip.pipe:#127.0.0.1[4097]", socket__ip_pipe, "ip.pipe:#127.0.0.1", 4097},
      {"IP.PIPE:#127.0.0.1[1918]", socket__ip_pipe, "ip.pipe:#127.0.0.1", 1918},
      {"ip:#127.0.0.1", socket__internet, "ip:#127.0.0.1", 0},
      {"ip:localhost[80]", socket__internet, "ip:#127.0.0.1", 80},
      {"  ip.pipe:#10.1.2.3[65535]\r\n", socket__ip_pipe, "ip.pipe:#10.1.2.3", 65535},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Parsed p = FromName(c.text);
    ASSERT_EQ(p.status, 0u);
    EXPECT_EQ(p.addr.family, c.family);  // the first 16-bit word
    uint32_t st;
    EXPECT_EQ(socket__inq_port(&p.addr, p.len, &st), c.port);
    // Starts at 99 so that the port-0 case proves the call really wrote the port.
    uint32_t port = 99;
    std::string numeric = NumericText(p, &port);
    EXPECT_EQ(numeric, c.numeric);
    EXPECT_EQ(port, c.port);
    // The numeric text with its port parses back to the same address.
    Parsed again = FromName(numeric + "[" + std::to_string(port) + "]");
    ASSERT_EQ(again.status, 0u);
    // Compares the blocks together with their lengths, so the reparsed address must match in both.
    EXPECT_TRUE(socket__equal(&p.addr, p.len, &again.addr, again.len, &st));
  }
}

TEST(AddressText, NameFormAndGivenFamilyAndPort) {
  Parsed p = FromName("ip.pipe:#127.0.0.1[5000]");
  char name[socket__name_max];
  uint32_t nl = sizeof name, port = 0, st;
  socket__to_name(&p.addr, p.len, name, &nl, &port, &st);
  ASSERT_EQ(st, 0u);
  // rfind at position 0 is a prefix test. Only the family prefix is checked, since the host part
  // of the non-numeric form may be a name.
  EXPECT_EQ(std::string(name).rfind("ip.pipe:", 0), 0u) << name;
  EXPECT_EQ(port, 5000u);

  // A given family may stand in for the text's, and a given port replaces the text's.
  Parsed bare = FromName("#127.0.0.1[7]", socket__internet, 9000);
  ASSERT_EQ(bare.status, 0u);
  // The text has no family, so the argument supplies it. Port 9000 then overrides the text's 7.
  EXPECT_EQ(bare.addr.family, socket__internet);
  EXPECT_EQ(socket__inq_port(&bare.addr, bare.len, &st), 9000u);
}

// A family the runtime does not know ("sna") gives ynw_s_bad_family, not ynw_s_bad_name. The other
// cases fail on syntax: 70000 is above 65535, "12a" holds a non-digit, a ']' is missing, 300 is
// not an octet, or the host is empty.
TEST(AddressText, MalformedTextsAreRefused) {
  struct Case {
    const char* text;
    uint16_t family;
    uint32_t status;
  } cases[] = {
      {"#127.0.0.1[5000]", socket__unspec, ynw_s_bad_name},     // no family
      {"sna:#127.0.0.1", socket__unspec, ynw_s_bad_family},
      {"ip:#127.0.0.1[5000]", socket__ip_pipe, ynw_s_bad_family},  // text and argument disagree
      {"ip:#127.0.0.1[70000]", socket__unspec, ynw_s_bad_name},
      {"ip:#127.0.0.1[12a]", socket__unspec, ynw_s_bad_name},
      {"ip:#127.0.0.1[5000", socket__unspec, ynw_s_bad_name},
      {"ip:#300.0.0.1", socket__unspec, ynw_s_bad_name},
      {"ip:", socket__unspec, ynw_s_bad_name},
      {"ip:[5000]", socket__unspec, ynw_s_bad_name},
      {"ip:no-such-host.invalid", socket__unspec, ynw_s_unknown_host},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FromName(c.text, c.family).status, c.status);
  }
  // The text is read only as far as its length says.
  Parsed p;
  socket__from_name(socket__unspec, "ip:#127.0.0.1[5000]garbage", 19, 0, &p.addr, &p.len, &p.status);
  EXPECT_EQ(p.status, 0u);
}

TEST(AddressText, SmallBuffersAndForeignBlocks) {
  Parsed p = FromName("ip.pipe:#127.0.0.1[5000]");
  char name[8];
  uint32_t nl = sizeof name, port, st;
  socket__to_numeric_name(&p.addr, p.len, name, &nl, &port, &st);
  EXPECT_EQ(st, ynw_s_buffer_small);

  socket__addr_t junk{};
  // 7 is neither of the known families (2 and 34), so the block is refused and the port reads as
  // 0.
  junk.family = 7;
  EXPECT_EQ(socket__inq_port(&junk, 16, &st), 0u);
  EXPECT_EQ(st, ynw_s_bad_addr);
  // A length one byte past socket__addr_max makes even a valid block unusable.
  EXPECT_EQ(socket__inq_port(&p.addr, socket__addr_max + 1, &st), 0u);
  EXPECT_EQ(st, ynw_s_bad_addr);
}

TEST(AddressText, PortsAndNetAddresses) {
  Parsed p = FromName("ip:#127.0.0.1[5000]");
  uint32_t st;
  socket__set_port(&p.addr, &p.len, 6000, &st);
  ASSERT_EQ(st, 0u);
  EXPECT_EQ(socket__inq_port(&p.addr, p.len, &st), 6000u);
  // 65536 is one past the largest 16-bit port.
  socket__set_port(&p.addr, &p.len, 65536, &st);
  EXPECT_EQ(st, ynw_s_bad_addr);

  socket__net_addr_t net;
  // Fetches this host's address for ip.pipe. set_netaddr then places it into a fresh block of that
  // family that has no port.
  socket__inq_my_netaddr(socket__ip_pipe, &net, &st);
  ASSERT_EQ(st, 0u);
  socket__addr_t fresh{};
  fresh.family = socket__ip_pipe;
  uint32_t len = sizeof fresh;
  socket__set_netaddr(&fresh, &len, net, &st);
  ASSERT_EQ(st, 0u);
  uint32_t port;
  Parsed made;
  made.addr = fresh;
  made.len = len;
  EXPECT_EQ(NumericText(made, &port), "ip.pipe:#127.0.0.1");  // loopback unless set otherwise
}

TEST(Families, DefaultIsBothAndSettingNarrowsThem) {
  uint16_t fam[128];
  uint32_t count = 128, st;
  // With YNW_FAMILIES unset, both families are valid, internet first.
  socket__valid_families(&count, fam, &st);
  ASSERT_EQ(st, 0u);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(fam[0], socket__internet);
  EXPECT_EQ(fam[1], socket__ip_pipe);

  // Entries marked "use:n" are dropped, leaving only ip.pipe.
  Families only("IP.PIPE PORT:1918 IP use:n SNA use:n");
  count = 128;
  socket__valid_families(&count, fam, &st);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(fam[0], socket__ip_pipe);
  // Returns 0 for a family that is not valid here.
  EXPECT_EQ(socket__valid_family(socket__internet, &st), 0);
  EXPECT_NE(socket__valid_family(socket__ip_pipe, &st), 0);
  // An ip address is refused; the family name itself is still known.
  EXPECT_EQ(FromName("ip:#127.0.0.1[34543]").status, ynw_s_bad_family);
  EXPECT_EQ(FromName("ip.pipe:#127.0.0.1[4097]").status, 0u);
  // Only the first 2 characters, "ip", are read, and the name maps to internet even while that
  // family is disabled.
  EXPECT_EQ(socket__family_from_name("ip:#127.0.0.1", 2, &st), socket__internet);
  EXPECT_EQ(st, 0u);

  // The family's PORT is its well-known port.
  Parsed p = FromName("ip.pipe:#127.0.0.1");
  // The port comes from the "PORT:1918" entry of the setting.
  socket__set_wk_port(&p.addr, &p.len, 1, &st);
  ASSERT_EQ(st, 0u);
  EXPECT_EQ(socket__inq_port(&p.addr, p.len, &st), 1918u);
}

TEST(Families, OrderOfTheSettingAndCapacity) {
  // Families come back in the order the setting lists them, so ip.pipe comes first here.
  Families both("IP.PIPE PORT:1918 IP PORT:1918 SNA use:n");
  uint16_t fam[2];
  uint32_t count = 2, st;
  socket__valid_families(&count, fam, &st);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(fam[0], socket__ip_pipe);
  EXPECT_EQ(fam[1], socket__internet);
  count = 1;
  // Room for one entry when two are valid: the call reports ynw_s_buffer_small and sets count to
  // the number needed.
  socket__valid_families(&count, fam, &st);
  EXPECT_EQ(st, ynw_s_buffer_small);
  EXPECT_EQ(count, 2u);

  // "tcp" is no family name, so the result is socket__unspec.
  EXPECT_EQ(socket__family_from_name("tcp", 3, &st), socket__unspec);
  EXPECT_EQ(st, ynw_s_bad_family);
}

TEST(Uuid, TextsDecodeAndEncode) {
  uuid__t u;
  uint32_t st;
  // The first 8 hex digits give time_high and the next 4 give time_low. The eight dotted bytes
  // that follow give the family and then the 7 host bytes.
  uuid__decode("865fc14a0000.02.0a.09.fe.31.00.00.00", &u, &st);
  ASSERT_EQ(st, 0u);
  EXPECT_EQ(u.time_high, 0x865FC14Au);
  EXPECT_EQ(u.time_low, 0u);
  EXPECT_EQ(u.reserved, 0u);
  EXPECT_EQ(u.family, 2u);
  const uint8_t host[7] = {0x0A, 0x09, 0xFE, 0x31, 0, 0, 0};
  EXPECT_EQ(memcmp(u.host, host, 7), 0);
  uuid__string_t text;
  uuid__encode(&u, text);
  EXPECT_STREQ(text, "865fc14a0000.02.0a.09.fe.31.00.00.00");

  uuid__decode("37B667E53428.79.3F.56.CF.86.22.27.53", &u, &st);
  ASSERT_EQ(st, 0u);
  EXPECT_EQ(u.time_low, 0x3428u);
  // Encoding always writes lower case, so upper-case input does not round-trip character for
  // character.
  uuid__encode(&u, text);
  EXPECT_STREQ(text, "37b667e53428.79.3f.56.cf.86.22.27.53");
  EXPECT_FALSE(uuid__is_nil(&u));
  EXPECT_TRUE(uuid__is_nil(&uuid__nil));

  // Refused in turn: an empty text, 35 characters, a non-hex 'g', a dash where a dot belongs, 37
  // characters, and a non-hex first character.
  for (const char* bad : {"", "865fc14a0000.02.0a.09.fe.31.00.00", "865fc14a0000.02.0a.09.fe.31.00.00.0g",
                          "865fc14a0000-02.0a.09.fe.31.00.00.00", "865fc14a0000.02.0a.09.fe.31.00.00.000",
                          "x65fc14a0000.02.0a.09.fe.31.00.00.00"}) {
    uuid__decode(bad, &u, &st);
    EXPECT_EQ(st, ynw_s_bad_uuid) << bad;
  }
}

}  // namespace
