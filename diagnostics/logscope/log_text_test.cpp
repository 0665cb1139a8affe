/*
 * Tests the size limit of a whole load, ReadSegment's overrun of at most one read, the bounds
 * chosen at open and on change, the order of the selection list with its rule of exactly two
 * entries, and the filter's handling of records. Each table row is run through the function and
 * compared with the result written beside it.
 */
#include "diagnostics/logscope/log_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(LogTextTest, SizeLimitAtItsEdge) {
  // The limit includes its own value: 3000000 bytes still load whole.
  EXPECT_TRUE(logscope::LoadsWhole(3000000));
  EXPECT_FALSE(logscope::LoadsWhole(3000001));
}

TEST(LogTextTest, SegmentsRunFromTheFirstStampPastTheSecondByAtMostOneRead) {
  vxtest::TempDir dir;
  // The copy is 36 bytes, so a byte's offset is easy to find in the expected text.
  std::string copy = "0123456789abcdefghijklmnopqrstuvwxyz";
  vxtest::WriteFile(dir / "c.log", copy);
  struct Row {
    int64_t start, end;
    size_t ask;
    const char* text;
  } rows[] = {
      {4, 9, 4, "456789ab"},  // reads at 4 and 8 (8 <= 9), stops at 12
      {4, 8, 4, "456789ab"},  // a read starting at the end is still made
      {4, 7, 4, "4567"},
      {0, 0, 10, "0123456789"},
      {30, 99, 4, "uvwxyz"},  // past the file's end
  };
  // The row {0, 0, 10} reads ten bytes at 0, since 0 <= 0, and then stops at position 10. The row
  // {30, 99, 4} reads "uvwx", then "yz", then gets zero bytes and stops.
  for (const Row& r : rows) {
    std::string text;
    // ERROR_SUCCESS is zero, so 0u means the read worked.
    ASSERT_EQ(logscope::ReadSegment((dir / "c.log").string(), r.start, r.end, r.ask, &text), 0u);
    EXPECT_EQ(text, r.text) << r.start << "-" << r.end;
  }
  std::string text;
  // A missing file gives the open's nonzero error, not an empty text.
  EXPECT_NE(logscope::ReadSegment((dir / "none.log").string(), 0, 1, 4, &text), 0u);
}

TEST(LogTextTest, SegmentBoundsFromTwoStamps) {
  logscope::TraceLogIndex index;
  index.stamps = {"s1", "s2", "s3"};
  index.positions = {{"s1", 0}, {"s2", 100}, {"s3", 250}};
  struct Row {
    const char *a, *b;
    int64_t openStart, openEnd, changeEnd;
  } rows[] = {
      {"s3", "s1", 0, 250, 999},  // the later one is the last stamp: to the end of the file
      {"s1", "s2", 0, 100, 100},
      {"s2", "s1", 0, 100, 100},
      {"s3", "s2", 100, 250, 999},
  };
  for (const Row& r : rows) {
    logscope::SegmentBounds open = logscope::BoundsAtOpen(index, r.a, r.b);
    ASSERT_TRUE(open.found);
    EXPECT_EQ(open.start, r.openStart) << r.a << r.b;
    EXPECT_EQ(open.end, r.openEnd) << r.a << r.b;
    // The file size of 999 is the end expected whenever the later stamp is s3, the last one.
    logscope::SegmentBounds change = logscope::BoundsOnChange(index, r.a, r.b, 999);
    EXPECT_EQ(change.start, r.openStart) << r.a << r.b;
    EXPECT_EQ(change.end, r.changeEnd) << r.a << r.b;
  }
  // One stamp missing from the index is enough to give no bounds.
  EXPECT_FALSE(logscope::BoundsAtOpen(index, "s1", "other").found);
}

TEST(LogTextTest, SelectionListShowsTheLatestFirstAndTakesExactlyTwo) {
  std::vector<std::string> shown = logscope::SelectionListOrder({"s1", "s2", "s3"});
  EXPECT_EQ(shown, (std::vector<std::string>{"s3", "s2", "s1"}));
  std::string a, b;
  // {2, 0} sorts to {0, 2}, so the first stamp is shown[0], "s3", and the second is shown[2],
  // "s1".
  EXPECT_TRUE(logscope::TakeSelection(shown, {2, 0}, &a, &b));
  EXPECT_EQ(a, "s3");
  EXPECT_EQ(b, "s1");
  EXPECT_FALSE(logscope::TakeSelection(shown, {1}, &a, &b));
  EXPECT_FALSE(logscope::TakeSelection(shown, {0, 1, 2}, &a, &b));
  // Two entries are not enough when one of them, 7, is out of range.
  EXPECT_FALSE(logscope::TakeSelection(shown, {0, 7}, &a, &b));
}

TEST(LogTextTest, FilterKeepsMatchingRecordsWithTheirContinuationLines) {
  std::vector<std::string_view> lines = {
      "(t-{1}keep,1,\"A\") Dump rows",  // 0 kept
      "+0000 41 42",                    // 1 its continuation
      "+0010 43",                       // 2 its continuation
      "(t-{1}other,1,\"B\") text",      // 3 another record: gone
      "+0000 44",                       // 4 its continuation: gone
      "(t-{1}Keep,1,\"C\") case counts",  // 5 gone
      "(t-{1}x,1,\"keep\") title",      // 6 kept (the key anywhere in the line)
      "",                               // 7 an empty line after a kept record stays
  };
  std::vector<bool> kept = logscope::KeptLines(lines, {"keep"});
  EXPECT_EQ(kept, (std::vector<bool>{true, true, true, false, false, false, true, true}));
  // The key begins at character 1016, past the 1000 the filter looks at.
  std::string longLine = "(t-{1}x,1,\"Z\") " + std::string(logscope::kFilterLineLength, 'y') + "keep";
  EXPECT_EQ(logscope::KeptLines({longLine}, {"keep"}), std::vector<bool>{false});
  // Each line holds one of the keys, so both are kept.
  EXPECT_EQ(logscope::KeptLines({"a", "b"}, {"a", "b"}), (std::vector<bool>{true, true}));
}

}  // namespace
