// Counter value formulas, one row per counter type.
#include "agent/extensions/perfpoll/counter.h"

#include <gtest/gtest.h>

namespace {

// One formula case: the inputs copied into CounterTerms and the value CounterFormula must return
// for them.
struct Row {
  const char* name;
  uint32_t type;
  uint64_t n1, n0;
  uint32_t baseType;
  uint64_t b1, b0;
  double dSys, d100, dObj, freq, tObj, fObj;
  double expect;
};

// Each row fills a CounterTerms and checks CounterFormula; systemTime stays at 0 in every row, so
// no case here depends on it.
TEST(CounterFormula, ByCounterType) {
  // F is the performance frequency of every row except "counter without frequency"; with it a
  // system delta of F is one second, so in "counter wraps at 32 bits" the new value 0x10 against
  // the old 0xFFFFFFF0 is expected to give 0x20, which is 32 counts over one second.
  const double F = 1000;
  const Row rows[] = {
      {"raw count", 0x00010000, 7, 0, 0, 0, 0, 0, 0, 0, F, 0, 0, 7},
      {"large raw count", 0x00010100, 1ull << 40, 0, 0, 0, 0, 0, 0, 0, F, 0, 0, double(1ull << 40)},
      {"sample counter", 0x00410400, 30, 10, 0, 0, 0, 4, 0, 0, F, 0, 0, 5},
      {"sample counter without time", 0x00410400, 30, 10, 0, 0, 0, 0, 0, 0, F, 0, 0, 0},
      {"counter wraps at 32 bits", 0x10410400, 0x10, 0xFFFFFFF0, 0, 0, 0, F, 0, 0, F, 0, 0, 32},
      {"counter without frequency", 0x10410400, 20, 10, 0, 0, 0, F, 0, 0, 0, 0, 0, 0},
      {"bulk count", 0x10410500, 2000, 1000, 0, 0, 0, 2 * F, 0, 0, F, 0, 0, 500},
      {"raw fraction", 0x20020400, 25, 0, 0x00030000, 100, 0, 0, 0, 0, F, 0, 0, 25},
      {"raw fraction without base", 0x20020400, 25, 0, 0x00030000, 0, 0, 0, 0, 0, F, 0, 0, 0},
      {"timer", 0x20410500, 50, 0, 0, 0, 0, 200, 0, 0, F, 0, 0, 25},
      {"100ns timer above 100", 0x20510500, 150, 0, 0, 0, 0, 0, 100, 0, F, 0, 0, 150},
      {"sample fraction", 0x20C20400, 3, 1, 0x00030000, 10, 2, 0, 0, 0, F, 0, 0, 25},
      {"100ns timer inverse", 0x21510500, 25, 0, 0, 0, 0, 0, 100, 0, F, 0, 0, 75},
      {"multi timer", 0x22410500, 50, 0, 0x00030000, 2, 0, 100, 0, 0, F, 0, 0, 25},
      {"100ns multi timer inverse", 0x23510500, 50, 0, 0x00030000, 2, 0, 0, 100, 0, F, 0, 0, 75},
      {"average timer", 0x30020400, 4000, 0, 0x00030000, 4, 0, 0, 0, 0, F, 0, 0, 1},
      {"elapsed time", 0x30240500, 400, 0, 0, 0, 0, 0, 0, 0, F, 1000, 100, 6},
      {"elapsed time of raw 0", 0x30240500, 0, 0, 0, 0, 0, 0, 0, 0, F, 1000, 100, 0},
      {"average bulk", 0x40020500, 10, 0, 0x00030000, 5, 0, 0, 0, 0, F, 0, 0, 2},
      {"unknown type", 0x12345678, 10, 0, 0, 0, 0, 1, 1, 1, F, 0, 0, 0},
  };
  // SCOPED_TRACE puts the row's name into any failure message, since all rows share the one EXPECT
  // below.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CounterTerms t;
    t.type = r.type;
    t.newRaw = r.n1;
    t.oldRaw = r.n0;
    t.baseType = r.baseType;
    t.newBase = r.b1;
    t.oldBase = r.b0;
    t.deltaSystem = r.dSys;
    t.delta100ns = r.d100;
    t.deltaObject = r.dObj;
    t.frequency = r.freq;
    t.objectTime = r.tObj;
    t.objectFrequency = r.fObj;
    // EXPECT_DOUBLE_EQ allows a few units in the last place, so an expected value such as 25
    // passes only if the quotient comes out at 25 or within that margin.
    EXPECT_DOUBLE_EQ(CounterFormula(t), r.expect);
  }
}

// Two types that take the following definition as their base, and one 100ns timer type that does
// not.
TEST(CounterFormula, TypesWithABase) {
  EXPECT_TRUE(CounterNeedsBase(0x20020400));
  EXPECT_TRUE(CounterNeedsBase(0x40020500));
  EXPECT_FALSE(CounterNeedsBase(0x20510500));
}

}  // namespace
