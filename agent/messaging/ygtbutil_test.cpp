// Utilities, the library loader, the build record and the first-failure reports.
#include <gtest/gtest.h>

#include <string.h>
#include <time.h>

#include <string>

#include "agent/messaging/ygtbubld.h"
#include "agent/messaging/ygtbudyn.h"
#include "agent/messaging/ygtbuffd.h"
#include "agent/messaging/ygtbutil.h"
#include "platform/clock.h"
#include "runtime/yrs/pfm1.h"
#include "runtime/yrs/ras1.h"
#include "tests/support/programs.h"

namespace {

constexpr int64_t k20050917114521 = 1126957521;  // 2005-09-17 11:45:21 UTC (TZ=UTC)

TEST(Utilities, TimeStamps) {
  platform::FakeClock clock(0, k20050917114521);
  platform::ScopedClock use(clock);
  struct Case {
    int age;
    const char* stamp;
  } cases[] = {{0, "1050917114521000"}, {2500, "1050917114519000"}, {999, "1050917114521000"}};
  for (const Case& c : cases) {
    char out[32];
    memset(out, 'x', sizeof out);
    EXPECT_EQ(AGF_GenerateTimeStamp(out, c.age), 16);
    EXPECT_STREQ(out, c.stamp) << "age " << c.age;
  }
  // A year before 2000 gives century digit 0 and year 98.
  platform::FakeClock old(0, 946684799 - 86400 * 365);  // 1998-12-31 23:59:59
  platform::ScopedClock useOld(old);
  char out[17];
  AGF_GenerateTimeStamp(out, 0);
  EXPECT_STREQ(out, "0981231235959000");
}

TEST(Utilities, CopyUnpad) {
  struct Case {
    const char* text;
    int length;
    const char* want;
  } cases[] = {{"ab  ", 0, "ab"}, {"ab  cd", 4, "ab"}, {"   ", 0, ""}, {"abc", 2, "ab"}, {"a b", 0, "a b"}};
  for (const Case& c : cases) {
    char text[16], out[16];
    strcpy(text, c.text);
    EXPECT_STREQ(AGF_CopyUnpad(out, text, c.length), c.want) << c.text;
    EXPECT_STREQ(text, c.text);  // untouched with an output buffer
    // Without an output buffer, the result is text itself, now trimmed in place.
    EXPECT_EQ(AGF_CopyUnpad(nullptr, text, c.length), text);
    EXPECT_STREQ(text, c.want);
  }
}

// "A" against "8" checks index 0, where 'A' = 10 holds bit 8, so it gives 1. "0003" against "0000"
// checks the last '0', value 0, which any affinity meets.
TEST(Utilities, FeatureBits) {
  struct Case {
    const char *affinity, *feature;
    int want;
  } cases[] = {{"0004", "0004", 1}, {"0003", "0004", 0}, {"0003", "0000", 1}, {"0000", "0000", 1},
               {"00#0", "00Z0", 1}, {"00Y0", "00Z0", 0}, {"0", "0004", 0},    {"A", "8", 1}};
  for (const Case& c : cases)
    EXPECT_EQ(AGF_CheckForFeatureBit(c.affinity, c.feature), c.want) << c.affinity << " " << c.feature;
}

TEST(Utilities, OptionTokens) {
  char text[] = "a,b)";
  char token[32] = "unchanged";
  char* next = AGF_NextTokenFromOption(token, text, ",");
  EXPECT_STREQ(token, "a");
  // next points at "b)", just past the comma.
  ASSERT_EQ(next, text + 2);
  EXPECT_EQ(AGF_NextTokenFromOption(token, next, ","), nullptr);
  EXPECT_STREQ(token, "b");

  char empty[] = ")";
  strcpy(token, "unchanged");
  // A bare ")" yields no token and leaves token as it was.
  EXPECT_EQ(AGF_NextTokenFromOption(token, empty, ","), nullptr);
  EXPECT_STREQ(token, "unchanged");

  char blanks[] = " , x ,, y )";
  // The leading blanks and comma are skipped, and the double comma after x counts as one run of
  // delimiters.
  next = AGF_NextTokenFromOption(token, blanks, ", ");
  EXPECT_STREQ(token, "x");
  ASSERT_NE(next, nullptr);
  EXPECT_STREQ(next, "y )");

  yrs::TraceCapture trace;
  char open[] = "z";
  // With no ')', the token is still copied before the missing parenthesis is traced.
  EXPECT_EQ(AGF_NextTokenFromOption(token, open, ","), nullptr);
  EXPECT_STREQ(token, "z");
  EXPECT_TRUE(trace.Contains("Invalid option string, no closing parenthesis found."));
}

TEST(Utilities, TokensAndSplits) {
  struct Case {
    const char* text;
    const char* delimiters;
    const char* token;
    const char* rest;  // null: no delimiter
  } cases[] = {{"x, y", " ,", "x", "y"}, {"x,", ",", "x", ""}, {"xyz", ",", "xyz", nullptr}, {",a", ",", "", "a"}};
  // A delimiter at the end gives an empty rest, not null. A leading delimiter gives an empty
  // token.
  for (const Case& c : cases) {
    char token[32];
    char* rest = AGF_NextToken(token, c.text, c.delimiters);
    EXPECT_STREQ(token, c.token) << c.text;
    if (c.rest) {
      ASSERT_NE(rest, nullptr) << c.text;
      EXPECT_STREQ(rest, c.rest);
    } else {
      EXPECT_EQ(rest, nullptr) << c.text;
    }
  }
  char head[32];
  EXPECT_STREQ(AGF_SplitAtString(head, "key::value", "::"), "value");
  EXPECT_STREQ(head, "key");
  EXPECT_EQ(AGF_SplitAtString(head, "plain", "::"), nullptr);
  EXPECT_STREQ(head, "plain");
}

TEST(Utilities, TimeConversionsIntoCallerBuffers) {
  time_t when = k20050917114521;
  struct tm t;
  ASSERT_EQ(YGT_localtime(&when, &t), &t);
  EXPECT_EQ(t.tm_sec, 21);
  ASSERT_EQ(YGT_gmtime(&when, &t), &t);
  EXPECT_EQ(t.tm_year, 105);
  // asctime text is 24 characters, a newline and the terminator: exactly the 26 bytes of text.
  char text[26];
  ASSERT_EQ(YGT_asctime(&t, text), text);
  EXPECT_STREQ(text, "Sat Sep 17 11:45:21 2005\n");
  ASSERT_EQ(YGT_ctime(&when, text), text);
  // YGT_ctime converts in local time, which matches the UTC text above under TZ=UTC.
  EXPECT_STREQ(text, "Sat Sep 17 11:45:21 2005\n");

  yrs::TraceCapture trace;
  EXPECT_EQ(YGT_localtime(&when, nullptr), nullptr);
  EXPECT_TRUE(trace.Contains("Error, input struct tm pointer is NULL"));
  EXPECT_EQ(YGT_asctime(&t, nullptr), nullptr);
  EXPECT_TRUE(trace.Contains("Error, input buffer pointer is NULL"));
  struct tm far = t;
  far.tm_year = 20000;  // would not fit the 26 characters
  strcpy(text, "kept");
  EXPECT_EQ(YGT_asctime(&far, text), nullptr);
  EXPECT_STREQ(text, "");
  // 2 to the 60 seconds lies far beyond any year gmtime_r can return, so the conversion fails and
  // t is zeroed.
  time_t huge = static_cast<time_t>(1) << 60;
  EXPECT_EQ(YGT_gmtime(&huge, &t), nullptr);
  EXPECT_EQ(t.tm_year, 0);
  strcpy(text, "kept");
  // A failing YGT_ctime leaves the caller's buffer as it was.
  EXPECT_EQ(YGT_ctime(&huge, text), nullptr);
  EXPECT_STREQ(text, "kept");
}

TEST(Utilities, TimeProbeRecord) {
  platform::FakeClock clock(0, k20050917114521);
  platform::ScopedClock use(clock);
  char record[YGT_TIME_PROBE_LENGTH + 1];
  // Filling with '?' shows any byte the record leaves unwritten, and the extra byte past 112
  // checks for writes beyond the record.
  memset(record, '?', sizeof record);
  EXPECT_EQ(YGT_SetTimeProbeData(record, 1), 0);
  EXPECT_EQ(record[YGT_TIME_PROBE_LENGTH], '?');  // nothing written past the record
  std::string r(record, YGT_TIME_PROBE_LENGTH);
  EXPECT_EQ(r.substr(0, 18), "214511170905072590");  // sec min hour day month year weekday day-of-year dst
  EXPECT_EQ(r.substr(18, 6), "SatSep");
  EXPECT_EQ(r.substr(24, 24), "Sat Sep 17 11:45:21 2005");
  EXPECT_EQ(r.substr(48, 4), std::string(4, '\0'));
  EXPECT_EQ(r.substr(52, 16), "1050917114521000");
  EXPECT_EQ(r.substr(68, 32), std::string(32, ' '));
  EXPECT_EQ(r.substr(100, 12), "050917114521");
}

TEST(Loader, LoadsTheTestLibraryOnce) {
  ASSERT_TRUE(vxtest::HaveProgram("libvxtestlib.so")) << "the test library was not built";
  // Enables the trace classes that the loader's messages are checked against below.
  yrs::SetTraceLevel("ERROR 0x100 DETAIL STATE");
  yrs::TraceCapture trace;
  YRQ_DynamicLibrary* lib = YRQ_CreateDynamicLibrary();
  // Symbol lookups and unloads before any load are refused, and the lookup is traced.
  EXPECT_EQ(lib->GetSymbol("VxTestAdd"), nullptr);
  EXPECT_TRUE(trace.Contains("Must load a library first!"));
  EXPECT_EQ(lib->UnloadLibrary(), YRQ_NOT_LOADED);
  ASSERT_EQ(lib->LoadLibrary("VXTESTLIB.DLL"), 0);
  EXPECT_TRUE(trace.Contains("Loading Dynamic Library: VXTESTLIB.DLL"));
  // A second load while a library is loaded is refused and keeps the first library.
  EXPECT_EQ(lib->LoadLibrary("OTHER.DLL"), YRQ_ALREADY_LOADED);
  auto add = reinterpret_cast<int (*)(int, int)>(lib->GetSymbol("VxTestAdd"));
  ASSERT_NE(add, nullptr);  // still the first library
  EXPECT_EQ(add(2, 3), 5);
  EXPECT_EQ(lib->GetSymbol("NoSuchSymbol"), nullptr);
  EXPECT_TRUE(trace.Contains("Unable to load symbol VXTESTLIB.DLL.NoSuchSymbol: "));
  EXPECT_EQ(lib->UnloadLibrary(), 0);
  // A missing library returns 126 along with the module-not-found text.
  EXPECT_EQ(lib->LoadLibrary("NOSUCHLIB.DLL"), 126);
  EXPECT_TRUE(trace.Contains("Unable to load NOSUCHLIB.DLL: The specified module could not be found."));
  ASSERT_EQ(lib->LoadLibrary("VXTESTLIB.DLL"), 0);
  // Deleting the object with a library still loaded traces that the library stays loaded.
  delete lib;
  EXPECT_TRUE(trace.Contains("will never be unloaded."));
  yrs::SetTraceLevel("ERROR");
}

TEST(FailureReports, RaisingReportsReachTheFaultFrame) {
  yrs::TraceCapture trace;
  unsigned status = 0;
  // PFM1_PROTECT runs the block and hands a raised code to PFM1_RECOVER.
  PFM1_PROTECT {
    vxagf_ras_throw_sa(VXAGF_NO_MEMORY, "ygtbufwk", 74);
  }
  PFM1_RECOVER(code) { status = code; }
  PFM1_END_PROTECT;
  EXPECT_EQ(status, 0x21020002u);
  EXPECT_TRUE(trace.Contains("VXAGF FFDC Report: "));
  // 553779202 is 0x21020002 in decimal, the same code as recovered above.
  EXPECT_TRUE(trace.Contains("The VXAGF method in file ygtbufwk at line 74 detected the error condition: 553779202"));
  trace.Clear();
  // The no-throw variant only writes the report, so the test carries on without a protect block.
  vxagf_ras_no_throw_sa(VXAGF_NO_MEMORY, "ygtbthrp", 192);
  EXPECT_TRUE(trace.Contains("in file ygtbthrp at line 192"));
  // yrs::Protect returns the code raised inside the lambda.
  status = yrs::Protect([] { vxagf_throw_invariant("count >= 0", "ygtbulst", 9); });
  EXPECT_EQ(status, 0x21020000u);
  EXPECT_TRUE(trace.Contains("Invariant (count >= 0) in file ygtbulst at line 9."));
}

TEST(BuildRecord, FilledByTheBuild) {
  YGT_BuildInfo* info = nullptr;
  YGT_BuildInfo** out = &info;
  // YGT_GetBuildInfo stores the record's address through its argument and returns that argument.
  EXPECT_EQ(YGT_GetBuildInfo(out), out);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->infoCount, YGT_BUILD_INFO_COUNT);
  EXPECT_EQ(info->noticeCount, YGT_BUILD_NOTICE_COUNT);
  // The build date text is 10 characters long and the time text 8.
  EXPECT_EQ(strlen(info->info[YGT_BUILD_DATE]), 10u);
  EXPECT_EQ(strlen(info->info[YGT_BUILD_TIME]), 8u);
  EXPECT_STREQ(info->info[YGT_BUILD_COMPONENT], "ygt");
}

}  // namespace
