// Threshold filters and their transmit form.
#include "agent/messaging/proxy/ygtpfilt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// An empty array filter still carries one zero data byte, so its form is the 8 header bytes plus
// 1.
TEST(ArrayFilter, EmptyTravelsAsHeaderAndOneByte) {
  Proxy_ArrayFilter f;
  const FilterForm* x = AGF_NCS_Thresholds_to_xmit_rep(&f);
  EXPECT_EQ(x->type, kFilterArray);
  EXPECT_EQ(x->planLen, 0);
  EXPECT_EQ(x->litLen, kTripletSize);
  EXPECT_EQ(x->lastByte, 0);
  EXPECT_EQ(FilterFormSize(x), kFilterHeaderSize + 1);
}

TEST(ArrayFilter, TripletsFillTheBlockInOrder) {
  Proxy_ArrayFilter f;
  ASSERT_EQ(f.AddThreshold("CLCMD", 1, "trace:a b "), 0u);
  ASSERT_EQ(f.AddThreshold("A_VERY_LONG_COLUMN", 3, "x"), 0u);
  const FilterForm* x = f.Xmit();
  EXPECT_EQ(x->planLen, 2);
  EXPECT_EQ(x->lastByte, 2 * kTripletSize - 1);
  // Copies the triplets out of the data bytes, which hold them back to back in the order they were
  // added.
  ThresholdTriplet t[2];
  memcpy(t, x->bytes, sizeof t);
  EXPECT_EQ(t[0].oper, 1);
  EXPECT_STREQ(t[0].column, "CLCMD");
  EXPECT_STREQ(t[0].value, "trace:a b ");
  EXPECT_EQ(std::string(t[1].column), "A_VERY_LONG");  // 11 characters kept
}

// 63 characters is the longest value taken. A 64-character value or an eleventh triplet is
// refused.
TEST(ArrayFilter, LimitsLeaveTheFilterUnchanged) {
  struct Row {
    const char* name;
    size_t valueLength;
    int before;
    unsigned expect;
  } rows[] = {
      {"value of 63 characters", 63, 0, 0},
      {"value of 64 characters", 64, 0, AGF_THRESHOLD_TOO_LONG},
      {"eleventh triplet", 1, 10, AGF_TOO_MANY_THRESHOLDS},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Proxy_ArrayFilter f;
    for (int i = 0; i < r.before; ++i) ASSERT_EQ(f.AddThreshold("C", 1, "v"), 0u);
    std::string value(r.valueLength, 'v');
    EXPECT_EQ(f.AddThreshold("C", 1, value.c_str()), r.expect);
    // The count grows by one only when the threshold was accepted.
    EXPECT_EQ(f.Count(), r.before + (r.expect == 0 ? 1 : 0));
    if (r.expect == 0) {
      EXPECT_EQ(std::string(f.Triplet(r.before).value), value);
    }
  }
}

TEST(PredicateFilter, PlanThenLiterals) {
  const char plan[] = {1, 2, 3};
  const char lit[] = {'a', 'b'};
  Proxy_PredicateFilter f(plan, 3, lit, 2);
  const FilterForm* x = f.Xmit();
  EXPECT_EQ(x->type, kFilterPredicate);
  EXPECT_EQ(x->planLen, 3);
  EXPECT_EQ(x->litLen, 2);
  // lastByte is 3 + 2 - 1, and the data is the plan bytes followed by the literals.
  EXPECT_EQ(x->lastByte, 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(x->bytes), 5), std::string("\1\2\3ab", 5));
  Proxy_PredicateFilter empty(nullptr, 0, nullptr, 0);
  // With no plan and no literals the form still has one data byte, like an empty array filter.
  EXPECT_EQ(FilterFormSize(empty.Xmit()), kFilterHeaderSize + 1);
}

}  // namespace
