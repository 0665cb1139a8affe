/*
 * Runs accepted and refused filter commands against a trace level reset to ERROR, then reads back
 * the flags each unit name gets through prefix matching.
 */
#include "runtime/ysz/filter.h"

#include <gtest/gtest.h>

#include "runtime/yrs/ras1.h"

namespace {

TEST(FilterCommand, AddsClassesForAUnitPrefix) {
  yrs::SetTraceLevel("ERROR");
  struct Case {
    const char* command;
    int result;
  } cases[] = {
      {"ADD FILTER UNIT=ywp CLASS=ALL", 0},
      {"add filter unit=ygt class=STATE", 0},
      {"ADD FILTER UNIT=yx CLASS=FLOW,DETAIL", 0},
      {"ADD FILTER UNIT=yz CLASS=FLOW DETAIL", 0},
      {"ADD FILTER UNIT=ywp CLASS=LOUD", 22},
      {"ADD FILTER UNIT= CLASS=ALL", 22},
      {"ADD FILTER UNIT=ywp", 22},
      {"ADD FILTER UNIT=ywp CLASS=", 22},
      {"DROP FILTER UNIT=ywp CLASS=ALL", 22},
      {"", 22},
  };
  for (const Case& c : cases) EXPECT_EQ(YSZ_FilterCommand(c.command), c.result) << c.command;
  EXPECT_EQ(YSZ_FilterCommand(nullptr), 22);
  // The later "CLASS=LOUD" for ywp was refused, so the earlier ALL stays in place.
  EXPECT_EQ(yrs::TraceFlagsFor("ywpxinis"), RAS1_ALL);
  EXPECT_EQ(yrs::TraceFlagsFor("ygtbulck"), RAS1_ERROR | RAS1_STATE);
  EXPECT_EQ(yrs::TraceFlagsFor("yxa"), RAS1_ERROR | RAS1_FLOW | RAS1_DETAIL);
  EXPECT_EQ(yrs::TraceFlagsFor("yza"), RAS1_ERROR | RAS1_FLOW | RAS1_DETAIL);
  // A name that no filter's prefix begins gets only the base level.
  EXPECT_EQ(yrs::TraceFlagsFor("other"), RAS1_ERROR);
  yrs::SetTraceLevel("ERROR");  // a reload drops added filters
  EXPECT_EQ(yrs::TraceFlagsFor("ywpxinis"), RAS1_ERROR);
}

}  // namespace
