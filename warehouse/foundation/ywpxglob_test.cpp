/*
 * Checks the settings object and the exporter's command-line and warehouse parameter parsing. Each
 * Make call in the Settings fixture terminates and reinitializes TheGlobalParms, so every call
 * reads the environment as it stands, and TearDown unsets every variable the tests touch so later
 * tests see defaults. The ExporterParameters tests drive VXExporterParameters with argv arrays
 * built from writable char buffers, and they check the status codes and lookups it returns.
 */
#include "warehouse/foundation/ywpxglob.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "runtime/yrs/ras1.h"
#include "warehouse/foundation/ywpxparm.h"

namespace {

class Settings : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const char* n : {"YWP_EXPORTLIMIT", "YWP_VALIDATEODBCDRIVER", "YWP_EXPORT_DEBUG", "YWP_POP3INTERVAL",
                          "YWP_QDNHOUR", "YWP_WELLKNOWNPORT", "YWP_ODBCDATASOURCE", "YWP_DBMS"})
      unsetenv(n);
    termGlobalParms();
  }
  // Terminating first resets the once-gate, which would otherwise keep the object built by an
  // earlier call.
  VXGlobalParameters* Make(const char* program = nullptr) {
    termGlobalParms();
    EXPECT_EQ(initGlobalParms(program), 0);
    return TheGlobalParms;
  }
};

TEST_F(Settings, IntegersTakeTheirDefaultWhenMissingZeroBadOrNegative) {
  struct Case {
    const char* value;
    int expected;
  } cases[] = {{nullptr, 1000}, {"0", 1000}, {"abc", 1000}, {"50", 50}, {"-5", 1000}, {"-1", 1000}};
  for (const auto& c : cases) {
    if (c.value) setenv("YWP_EXPORTLIMIT", c.value, 1);
    else unsetenv("YWP_EXPORTLIMIT");
    yrs::TraceCapture trace;
    EXPECT_EQ(Make()->getExportLimit(), c.expected) << (c.value ? c.value : "unset");
    if (c.value && c.value[0] == '-') {
      EXPECT_TRUE(trace.Contains("out of range, using 1000"));
    }
  }
  setenv("YWP_POP3INTERVAL", "-300", 1);
  EXPECT_EQ(Make()->getPOP3Interval(), 300);
}

TEST_F(Settings, FlagsAndDebugObject) {
  // With YWP_VALIDATEODBCDRIVER unset, validation is on; only a value other than Y or YES turns it
  // off.
  EXPECT_TRUE(Make()->validateODBCDriver());
  setenv("YWP_VALIDATEODBCDRIVER", "yes", 1);
  EXPECT_TRUE(Make()->validateODBCDriver());
  setenv("YWP_VALIDATEODBCDRIVER", "N", 1);
  EXPECT_FALSE(Make()->validateODBCDriver());

  // A name other than Y, D or N limits data dumps to that object, matched ignoring case.
  setenv("YWP_EXPORT_DEBUG", "cpu_usage", 1);
  VXGlobalParameters* g = Make();
  EXPECT_TRUE(g->needDumpData("CPU_Usage"));
  EXPECT_FALSE(g->needDumpData("Disk"));
  setenv("YWP_EXPORT_DEBUG", "d", 1);
  EXPECT_TRUE(Make()->needDumpData("Disk"));
  // Y turns on export debugging but not data dumps.
  setenv("YWP_EXPORT_DEBUG", "Y", 1);
  g = Make();
  EXPECT_TRUE(g->environmentFlags & VXENV_EXPORT_DEBUG);
  EXPECT_FALSE(g->needDumpData("Disk"));
  // A 100-character name is cut to 63 characters so it fits the 64-byte field with its terminator.
  setenv("YWP_EXPORT_DEBUG", std::string(100, 'x').c_str(), 1);
  EXPECT_EQ(std::string(Make()->getDebugObjectName()), std::string(63, 'x')) << "bounded copy";
}

TEST_F(Settings, ProgramModes) {
  EXPECT_TRUE(Make("YWPXPRTJ")->isJDBCMode());
  EXPECT_TRUE(TheGlobalParms->isAgentMode());
  // The lowercase name still matches YWPXPRTP, and POP3 mode keeps the built-in data source.
  EXPECT_TRUE(Make("ywpxprtp")->isPOP3ClientMode());
  EXPECT_STREQ(TheGlobalParms->getDataSource(), "Varnix Data Warehouse");
  // ywpxprto only needs to appear within the program name.
  EXPECT_TRUE(Make("my_ywpxprto_server")->isRPCListenMode());
  setenv("YWP_ODBCDATASOURCE", "dw", 1);
  EXPECT_STREQ(Make()->getDataSource(), "dw");
}

TEST_F(Settings, TerminationNoticeWakesTheWaiter) {
  VXGlobalParameters* g = Make();
  // The notice is posted before anyone waits, and the later wait must still return.
  g->postTerminationNotice(7);
  EXPECT_EQ(g->waitForTermination(), 0) << "a post before the wait is kept";
}

TEST(ExporterParameters, CommandLines) {
  {
    // OBJECT=a=b splits at the first equals sign, and the program name is expected without its
    // directory or extension.
    char a0[] = "C:\\bin\\ywpxcmd.exe", a1[] = "ODBC", a2[] = "DATASOURCE=dw", a3[] = "OBJECT=a=b";
    char* argv[] = {a0, a1, a2, a3};
    VXExporterParameters p;
    int type = -1, kind = -1;
    ASSERT_EQ(p.parseCommandLineParms(4, argv, &type, &kind), 0);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(kind, 1);
    EXPECT_STREQ(p.getProgramName(), "ywpxcmd");
    // The count is of KEY=VALUE parameters, not of argv entries: four arguments give two.
    EXPECT_EQ(p.getCount(), 2);
    EXPECT_STREQ(p.locateParameter("DATASOURCE"), "dw");
    EXPECT_STREQ(p.locateParameter("OBJECT"), "a=b");
  }
  {
    // The export type name matches in any case, and keys are found whatever their case.
    char a0[] = "x", a1[] = "pop3", a2[] = "pop3server=host";
    char* argv[] = {a0, a1, a2};
    VXExporterParameters p;
    int type, kind;
    ASSERT_EQ(p.parseCommandLineParms(3, argv, &type, &kind), 0);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(kind, 5);
    EXPECT_STREQ(p.locateParameter("POP3SERVER"), "host");
  }
  {
    char a0[] = "x", a1[] = "FAX";
    char* argv[] = {a0, a1};
    VXExporterParameters p;
    int type, kind;
    // An unknown export type is refused with status 24.
    EXPECT_EQ(p.parseCommandLineParms(2, argv, &type, &kind), 24);
  }
  {
    char a0[] = "x", a1[] = "MAIL", a2[] = "novalue", a3[] = "=x";
    char* argv[] = {a0, a1, a2, a3};
    VXExporterParameters p;
    int type, kind;
    // An argument with no equals sign, or with nothing before it, is refused with status 23.
    EXPECT_EQ(p.parseCommandLineParms(3, argv, &type, &kind), 23);
    EXPECT_EQ(p.parseCommandLineParms(4, argv, &type, &kind), 23);
  }
  {
    // Repeated keys are all kept in argument order, matched ignoring case; stackParameters returns
    // an array the caller frees with delete[].
    char a0[] = "x", a1[] = "email", a2[] = "TO=a", a3[] = "to=b", a4[] = "TO=c";
    char* argv[] = {a0, a1, a2, a3, a4};
    VXExporterParameters p;
    int type, kind;
    ASSERT_EQ(p.parseCommandLineParms(5, argv, &type, &kind), 0);
    int count = 0;
    const char** to = p.stackParameters("TO", &count);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(to[0], "a");
    EXPECT_STREQ(to[2], "c");
    delete[] to;
  }
}

TEST(ExporterParameters, WarehouseParameters) {
  VXExporterParameters p;
  // P3(N) is expected to turn on replacing rows, while P1(Y) alone sets no option.
  ASSERT_EQ(p.parseWarehouseParms("TRIGGER(10),P1(Y),P3(N)"), 0);
  EXPECT_EQ(p.getOptions(), VXOPT_REPLACE_ROWS);
  EXPECT_TRUE(p.replaceRows());
  EXPECT_FALSE(p.newerRowsOnly());
  EXPECT_STREQ(p.locateParameter("TRIGGER"), "10");
  VXExporterParameters none;
  EXPECT_EQ(none.parseWarehouseParms("P1(Y)"), 0);
  EXPECT_EQ(none.getOptions(), 0u);
  VXExporterParameters bad;
  // The space before the parenthesis makes P2 (Y) invalid, yet P3(y), parsed before it, has
  // already set newer-rows-only.
  EXPECT_EQ(bad.parseWarehouseParms("TRIGGER(1),P3(y),P2 (Y)"), 23);
  EXPECT_TRUE(bad.newerRowsOnly()) << "items before the bad one count";
}

}  // namespace
