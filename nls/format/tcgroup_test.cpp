// The digit-grouping reader over both code-page families and the three widths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nls/testing/nls_testing.h"

namespace {

class GroupTest : public nlstest::CodePageLocales {};

// Reads every group of s in the three widths; EBCDIC spells it in that family.
std::vector<int> Groups(TCLocale* loc, const std::string& ascii, bool ebcdic, int form) {
  std::string s;
  // Respells the ASCII grouping for the EBCDIC locale: ';' becomes 0x5E, each digit d becomes 0xF0
  // + d, and other characters pass unchanged; for example, "3;0" becomes F3 5E F0.
  for (char c : ascii) s += !ebcdic ? c : c == ';' ? '\x5E' : (c >= '0' && c <= '9') ? char(0xF0 + c - '0') : c;
  std::vector<int> out;
  int remaining = int(s.size());
  if (form == 0) {
    const char* p = s.c_str();
    // The walk ends at the first negative return, and the eight-size cap bounds the loop even if a
    // reader never returned a negative value.
    for (int g; (g = TCNextGroupSize(loc, p, &remaining, &p)) >= 0 && out.size() < 8;) out.push_back(g);
  } else if (form == 1) {
    std::vector<uint32_t> w(s.begin(), s.end());
    // The mask turns sign-extended chars, such as the EBCDIC digits at 0xF0 and above, back into 0
    // to 255.
    for (auto& x : w) x &= 0xFF;
    // The appended zero is a terminator only; remaining still counts just the characters of s.
    w.push_back(0);
    const uint32_t* p = w.data();
    for (int g; (g = TCNextGroupSizeW(loc, p, &remaining, &p)) >= 0 && out.size() < 8;) out.push_back(g);
  } else {
    std::u16string u(ascii.begin(), ascii.end());  // UCS-2 is always the ASCII spelling
    const char16_t* p = u.c_str();
    for (int g; (g = TCNextGroupSizeU(loc, p, &remaining, &p)) >= 0 && out.size() < 8;) out.push_back(g);
  }
  return out;
}

struct Case {
  const char* name;
  const char* grouping;
  std::vector<int> sizes;
};

TEST_F(GroupTest, GroupingStringsInEveryFamilyAndWidth) {
  const Case cases[] = {
      {"the default", "3;0", {3, 0}},
      {"a second size", "3;2;0", {3, 2, 0}},
      {"several digits", "12;0", {12, 0}},
      {"an empty group", "3;;0", {3, 0, 0}},
      {"no trailing zero", "3", {3}},
      {"empty", "", {}},
      {"a letter ends the walk", "3;x;0", {3}},
  };
  for (const auto& c : cases)
    for (int form = 0; form < 3; ++form) {
      EXPECT_EQ(c.sizes, Groups(en, c.grouping, false, form)) << c.name << " form " << form;
      EXPECT_EQ(c.sizes, Groups(eb, c.grouping, true, form)) << c.name << " EBCDIC form " << form;
    }
}

TEST_F(GroupTest, CursorAfterEachGroup) {
  const char* s = "3;0";
  int remaining = 3;
  const char* next = nullptr;
  EXPECT_EQ(3, TCNextGroupSize(en, s, &remaining, &next));
  // After "3;" the cursor points at the '0', and remaining has dropped by the two characters read.
  EXPECT_EQ(s + 2, next);
  EXPECT_EQ(2, remaining);
  EXPECT_EQ(0, TCNextGroupSize(en, next, &remaining, &next));
  // Reading the last size sets the cursor to null and remaining to 0; a further call then returns
  // -1.
  EXPECT_EQ(nullptr, next);
  EXPECT_EQ(0, remaining);
  EXPECT_EQ(-1, TCNextGroupSize(en, next, &remaining, &next));
  // A letter leaves the cursor as it was.
  remaining = 3;
  next = s;
  EXPECT_EQ(-1, TCNextGroupSize(en, "3x;", &remaining, &next));
  EXPECT_EQ(3, remaining);
  EXPECT_EQ(s, next);
  // The remaining count bounds the characters read.
  remaining = 1;
  EXPECT_EQ(1, TCNextGroupSize(en, "12;0", &remaining, &next));
  EXPECT_EQ(0, remaining);
}

}  // namespace
