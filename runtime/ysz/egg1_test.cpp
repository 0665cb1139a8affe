/*
 * Checks the in-place password scrambling, both through the statically linked entries and through
 * the shared library loaded by name. Round trips give back the clear text, and the scrambled form
 * keeps its length and stays printable. Bytes outside 0x20..0x7E and bytes past `length` are left
 * alone, and bad arguments are refused.
 */
#include "runtime/ysz/egg1.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool Printable(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

TEST(Scramble, RoundTripKeepsLengthAndPrintability) {
  const char* cases[] = {"", "a", "Pewter", "sa", "p@ss w0rd~!", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                         " ~ leading and trailing blanks ~ "};
  for (const char* clear : cases) {
    char buf[81] = {};
    std::strcpy(buf, clear);
    // The buffer's full size is passed, but scrambling stops at the NUL, so only the clear text's
    // characters change.
    ASSERT_EQ(EGG1_Scramble(buf, int(sizeof buf), EGG1_MODE), 0);
    std::string scrambled = buf;
    EXPECT_EQ(scrambled.size(), std::strlen(clear));
    EXPECT_TRUE(Printable(scrambled)) << scrambled;
    // A position's shift can come out as 0, so a text of one or two characters may scramble to
    // itself; only longer ones are required to differ.
    if (std::strlen(clear) > 2) {
      EXPECT_NE(scrambled, clear);
    }
    ASSERT_EQ(EGG1_UnScramble(buf, int(sizeof buf), EGG1_MODE), 0);
    EXPECT_STREQ(buf, clear);
  }
  // A repeated letter does not show as a repeated letter.
  char same[] = "aaaaaaaa";
  // Each position gets its own shift, so eight equal letters come out as at least two different
  // characters.
  EGG1_Scramble(same, 9, EGG1_MODE);
  EXPECT_NE(std::string(same).find_first_not_of(same[0]), std::string::npos);
}

TEST(Scramble, OtherBytesPassAndBoundsHold) {
  char buf[] = "ab\tc\xC3\xA9z";
  std::string before = buf;
  ASSERT_EQ(EGG1_Scramble(buf, int(sizeof buf), EGG1_MODE), 0);
  EXPECT_EQ(buf[2], '\t');
  EXPECT_EQ(buf[4], '\xC3');
  ASSERT_EQ(EGG1_UnScramble(buf, int(sizeof buf), EGG1_MODE), 0);
  EXPECT_EQ(std::string(buf), before);

  // Only length bytes are touched when the text has no NUL within them.
  char raw[6] = {'s', 'e', 'c', 'r', 'E', 'T'};
  // With length 4 and no NUL, the text counts as 4 bytes long. Unscrambling must be given the same
  // length, because the shifts depend on it.
  ASSERT_EQ(EGG1_Scramble(raw, 4, EGG1_MODE), 0);
  EXPECT_EQ(raw[4], 'E');
  EXPECT_EQ(raw[5], 'T');
  ASSERT_EQ(EGG1_UnScramble(raw, 4, EGG1_MODE), 0);
  EXPECT_EQ(std::string(raw, 6), "secrET");

  EXPECT_NE(EGG1_Scramble(nullptr, 4, EGG1_MODE), 0);
  EXPECT_NE(EGG1_Scramble(raw, -1, EGG1_MODE), 0);
  EXPECT_NE(EGG1_UnScramble(raw, 4, 2), 0);
}

TEST(Scramble, LoadableLibraryExportsBothEntriesByName) {
  const char* bin = std::getenv("VX_BIN");
  std::string path = bin ? std::string(bin) + "/libyszbase.so" : std::string(YSZBASE_PATH);
  // RTLD_NOW makes the load fail here if any symbol of the library cannot be resolved.
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  using Entry = int (*)(char*, int, int);
  auto scramble = reinterpret_cast<Entry>(dlsym(lib, "EGG1_Scramble"));
  auto unscramble = reinterpret_cast<Entry>(dlsym(lib, "EGG1_UnScramble"));
  ASSERT_NE(scramble, nullptr);
  ASSERT_NE(unscramble, nullptr);
  char buf[16] = "dbuser";
  ASSERT_EQ(scramble(buf, 16, 1), 0);
  char viaStatic[16] = "dbuser";
  EGG1_Scramble(viaStatic, 16, 1);
  EXPECT_STREQ(buf, viaStatic);  // both builds store the same form
  ASSERT_EQ(unscramble(buf, 16, 1), 0);
  EXPECT_STREQ(buf, "dbuser");
  dlclose(lib);
}

}  // namespace
