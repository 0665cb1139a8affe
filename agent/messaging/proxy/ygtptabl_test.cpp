// Data-source tables, arrived rows and the data policies.
#include "agent/messaging/proxy/ygtptabl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// Row i is filled with the value first + i. The caller hands the malloc buffer to Store, which
// then owns it.
uint8_t* Rows(uint32_t count, uint32_t length, uint8_t first) {
  auto* p = static_cast<uint8_t*>(malloc(size_t(count) * length));
  for (uint32_t i = 0; i < count * length; ++i) p[i] = static_cast<uint8_t>(first + i / length);
  return p;
}

// Columns end at 4 and at 12+8=20, so the row length is 20 until the declared 32 is larger. B at
// 12 plus base 100 gives 112.
TEST(DSTable, RowLengthIsTheLargerOfDeclaredAndLastColumn) {
  DSTable t("NTPROCSR");
  t.AddColumn(new DSColumn("A", 496, 4, 0));
  t.AddColumn(new DSColumn("B", 452, 8, 12));
  EXPECT_EQ(t.RowLength(), 20u);
  t.SetRowLength(32);
  EXPECT_EQ(t.RowLength(), 32u);
  EXPECT_EQ(t.ColumnOffset("B", 100), 112u);
  EXPECT_EQ(t.ColumnOffset("NONE", 100), 0u);
  DSTable copy(t);
  EXPECT_STREQ(copy.Name(), "NTPROCSR");
  EXPECT_EQ(copy.RowLength(), 32u);
  EXPECT_EQ(copy.ColumnOffset("B", 0), 12u);
}

// Reads past the end raise the count to 1 and then 2, and the rows stay. The third read reaches
// limit 3 and discards them, so even row 0 is gone.
TEST(ArrivedData, ReplacingPolicyKeepsRowsForTwoReadsPastTheEnd) {
  ArrivedData d;
  DataPolicy* p = DataPolicy::Replacing();
  p->Store(&d, Rows(2, 4, 1), 4, 2);
  p->Store(&d, Rows(1, 4, 7), 4, 1);  // replaces
  ASSERT_EQ(d.RowCount(), 1u);
  EXPECT_EQ(d.Row(p, 0)[0], 7);
  EXPECT_EQ(d.Row(p, 1), nullptr);
  EXPECT_EQ(d.Row(p, 1), nullptr);
  EXPECT_NE(d.Row(p, 0), nullptr) << "still there after two readings past the end";
  EXPECT_EQ(d.Row(p, 1), nullptr);  // the third: the rows go
  EXPECT_EQ(d.Row(p, 0), nullptr);
  EXPECT_EQ(d.RowCount(), 0u);
}

// The first store keeps rows 1 and 2, and the second appends 5, 6 and 7 after them, since both
// have length 4.
TEST(ArrivedData, AppendingPolicyKeepsOldRowsFirst) {
  ArrivedData d;
  AppendingDataPolicy p(3);
  p.Store(&d, Rows(2, 4, 1), 4, 2);
  p.Store(&d, Rows(3, 4, 5), 4, 3);
  ASSERT_EQ(d.RowCount(), 5u);
  const uint8_t expect[] = {1, 2, 5, 6, 7};
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(d.Row(&p, i)[0], expect[i]) << i;
  // Rows of another length cannot share the buffer: they replace the old ones.
  p.Store(&d, Rows(1, 8, 9), 8, 1);
  EXPECT_EQ(d.RowCount(), 1u);
  EXPECT_EQ(d.RowLength(), 8u);
}

}  // namespace
