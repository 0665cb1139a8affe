/*
 * Tests for the token report's SID text, attribute lines and SID blocks. Each test builds SIDs
 * with platform::Sid, turns them into binary through Binary and passes the bytes to GetTextualSid,
 * AppendAttributeBlock or AppendSidBlock. It then compares the output text exactly.
 */
#include "diagnostics/hostscan/token_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/errors.h"
#include "tests/support/files.h"
#include "tests/support/test_root.h"

namespace {

// Turns a Sid into a buffer of exactly Length() bytes, the binary form that the report functions
// take.
std::vector<BYTE> Binary(const platform::Sid& s) {
  std::vector<BYTE> b(s.Length());
  platform::SidToBinary(s, b.data());
  return b;
}

// Covers well-known SIDs, a long domain SID, a SID with no sub-authorities ("S-1-5") and an
// authority too wide for decimal, which is printed in hex.
TEST(TokenReportTest, SidTexts) {
  platform::Sid odd;
  // Because the high bytes of this authority are set, it comes out as "0x102030405060" and not as
  // a decimal number.
  odd.authority = 0x0102030405060ull;  // its first two bytes are not zero
  odd.subAuthorities = {7};
  struct Row {
    platform::Sid sid;
    const char* text;
  } rows[] = {
      {platform::Sid::Administrators(), "S-1-5-32-544"},
      {platform::Sid::Everyone(), "S-1-1-0"},
      {*platform::Sid::FromText("S-1-5-21-3623811015-3361044348-30300820-1013"),
       "S-1-5-21-3623811015-3361044348-30300820-1013"},
      {*platform::Sid::FromText("S-1-5"), "S-1-5"},
      {odd, "S-1-0x102030405060-7"},
  };
  for (const Row& r : rows) {
    std::vector<BYTE> b = Binary(r.sid);
    char text[256];
    DWORD size = sizeof text;
    ASSERT_TRUE(GetTextualSid(b.data(), text, &size)) << r.text;
    EXPECT_STREQ(text, r.text);
  }
  // Too short a buffer: the size needed, 28 and 12 per sub-authority.
  std::vector<BYTE> admins = Binary(platform::Sid::Administrators());
  // Ten bytes cannot hold the text: Administrators has two sub-authorities, so the size wanted is
  // 28 + 12 * 2 = 52.
  char small[10];
  DWORD size = sizeof small;
  EXPECT_FALSE(GetTextualSid(admins.data(), small, &size));
  EXPECT_EQ(platform::GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(size, 28u + 12u * 2u);
  // These eight bytes are refused as an invalid SID, which gives FALSE even with a buffer of the
  // right size.
  BYTE bad[8] = {3, 0};
  size = sizeof small;
  EXPECT_FALSE(GetTextualSid(bad, small, &size));
}

// The header line is always printed, even for 0. Lines follow the bit order, and of the two high
// bits in 0xC0000007 only 0x40000000 gives a line.
TEST(TokenReportTest, AttributeLines) {
  struct Row {
    DWORD attributes;
    const char* lines;
  } rows[] = {
      {0, ""},
      {0x7, "\t\tSE_GROUP_MANDATORY\r\n\t\tSE_GROUP_ENABLED_BY_DEFAULT\r\n\t\tSE_GROUP_ENABLED\r\n"},
      {0xC0000007,
       "\t\tSE_GROUP_MANDATORY\r\n\t\tSE_GROUP_ENABLED_BY_DEFAULT\r\n\t\tSE_GROUP_ENABLED\r\n\t\tSE_GROUP_LOGON_ID\r\n"},
      {0x40000000, "\t\tSE_GROUP_LOGON_ID\r\n"},
      {0x18, "\t\tSE_GROUP_OWNER\r\n\t\tSE_GROUP_USE_FOR_DENY_ONLY\r\n"},
  };
  for (const Row& r : rows) {
    std::string out;
    AppendAttributeBlock(r.attributes, out);
    EXPECT_EQ(out, std::string("SID Attribs:\r\n") + r.lines) << std::hex << r.attributes;
  }
}

// Known names resolve as Alias SIDs under BUILTIN. A logon SID (S-1-5-5-...) gets a Use text. An
// unknown SID such as S-1-5-99 gets an empty Use, and both of these have the "[Logon SID]" name
// and no domain.
TEST(TokenReportTest, SidBlocksOfKnownAndLogonSids) {
  vxtest::TestRoot root;
  std::string out;
  std::vector<BYTE> admins = Binary(platform::Sid::Administrators());
  AppendSidBlock(admins.data(), out);
  EXPECT_EQ(out, "SID:\t\tS-1-5-32-544\r\nUse:\t\tAlias SID\r\nName:\t\tAdministrators\r\nDomain Name:\tBUILTIN\r\n\r\n");
  out.clear();
  std::vector<BYTE> logon = Binary(*platform::Sid::FromText("S-1-5-5-0-65537"));
  AppendSidBlock(logon.data(), out);
  EXPECT_EQ(out, "SID:\t\tS-1-5-5-0-65537\r\nUse:\t\tLogon SID\r\nName:\t\t[Logon SID]\r\nDomain Name:\t\r\n\r\n");
  out.clear();
  std::vector<BYTE> unknown = Binary(*platform::Sid::FromText("S-1-5-99"));
  AppendSidBlock(unknown.data(), out);
  EXPECT_EQ(out, "SID:\t\tS-1-5-99\r\nUse:\t\t\r\nName:\t\t[Logon SID]\r\nDomain Name:\t\r\n\r\n");
}

}  // namespace
