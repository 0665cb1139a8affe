// The metafile grammar both history readers use.
#include <gtest/gtest.h>

#include <string>

#include "warehouse/foundation/ywpmeta.h"

namespace {

// This line holds leading blanks, a blank-only piece between tabs, and a second line that must not
// be parsed.
TEST(MetafileGrammar, EntriesNamesAndRecordLength) {
  VXMetaLine line;
  ASSERT_EQ(VXParseMetaLine(" CPUTAB.WRITETIME ( char , 16 , 16 )\tSAMPLES(user defined,0,4)\t \tA.B.C(int,4,4)\n"
                            "ignored(char,0,999)",
                            &line),
            VXMETA_OK);
  // The blank-only piece is skipped and parsing stops at the newline, which leaves three entries.
  ASSERT_EQ(line.entries.size(), 3u);
  EXPECT_EQ(line.entries[0].table, "CPUTAB");
  EXPECT_EQ(line.entries[0].column, "WRITETIME");
  EXPECT_EQ(line.entries[0].type, "char");
  EXPECT_EQ(line.entries[0].offset, 16);
  EXPECT_EQ(line.entries[1].table, "");
  EXPECT_EQ(line.entries[1].type, "user defined");
  EXPECT_EQ(line.entries[2].name, "A.B.C");
  // Only the first point splits the name, so the column keeps the second point.
  EXPECT_EQ(line.entries[2].column, "B.C");
  // The largest offset + length, not the last entry's.
  EXPECT_EQ(line.recordLength, 32);
}

// Errors at the end of the text report its length: "A(char)" ends at 7. Number errors point at the
// number's start, name errors at the entry's start, and UNEXPECTED_CHAR at the stray character.
TEST(MetafileGrammar, ErrorsSayWhereAndWhat) {
  struct Case {
    const char* text;
    VXMetaError error;
    size_t at;
  } cases[] = {
      {"A(char,0,4)\tB", VXMETA_NO_OPEN_PAREN, 13},
      {"A(char)", VXMETA_NO_COMMA, 7},
      {"A(char,0)", VXMETA_NO_COMMA, 9},
      {"A(char,0,4", VXMETA_NO_CLOSE_PAREN, 10},
      {"A(char,0x1,4)", VXMETA_BAD_NUMBER, 7},
      {"A(char,0,)", VXMETA_BAD_NUMBER, 9},
      {"A B(char,0,4)", VXMETA_BAD_NAME, 0},
      {"A.(char,0,4)", VXMETA_BAD_NAME, 0},
      {"(char,0,4)", VXMETA_BAD_NAME, 0},
      {"A(char,0,4)x", VXMETA_UNEXPECTED_CHAR, 11},
      {"\n", VXMETA_NO_ENTRIES, 0},
  };
  for (const Case& c : cases) {
    VXMetaLine line;
    EXPECT_EQ(VXParseMetaLine(c.text, &line), c.error) << c.text;
    EXPECT_EQ(line.errorAt, c.at) << c.text;
    // Each error code must have its own text rather than the fallback.
    EXPECT_NE(std::string(VXMetaErrorText(c.error)), "unknown error");
  }
}

}  // namespace
