// Samples on fixture snapshots: descriptions, rows appearing, vanishing and repeating,
// rows byte-exact with pseudo-columns and fixed data, and the trigger log.
#include "agent/extensions/perfpoll/sample.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "agent/extensions/perfpoll/perfname.h"
#include "agent/extensions/perfpoll/perfsnap.h"
#include "agent/extensions/perfpoll/perftree.h"
#include "platform/perfdata_fixture.h"
#include "platform/path.h"
#include "platform/system.h"
#include "tests/support/files.h"
#include "tests/support/test_root.h"

using namespace platform;

namespace {

// A 32-byte row: % Processor Time at 0 and Working Set at 4 (4 bytes each), Name at 8 (12 bytes),
// then _ROW_, _SAMPLE_ and TAG at 20, 24 and 28.
const char* kDescription[8] = {
    "3 x 1 Process(3 % Processor Time , Working Set ,Name)", "32 4 4 12", "0 4 8", "1 1 1", "2 2 2",
    "3 _ROW_,_SAMPLE_,TAG)", "4 4 4", "20 24 28"};

class Samples : public ::testing::Test {
 protected:
  // The catalogue names object 230 and counters 6 and 180, with instances Idle and x. A global
  // snapshot builds the object tree the samples resolve against.
  void SetUp() override {
    CCounter::ResetDebugVariables();
    fx.AddTitle(230, "Process");
    fx.AddTitle(6, "% Processor Time");
    fx.AddTitle(180, "Working Set");
    PerfObjectData& p = fx.AddObject(230);
    p.counters = {{6, PERF_100NSEC_TIMER, 8}, {180, PERF_COUNTER_RAWCOUNT, 4}};
    Instances({{"Idle", 1000, 7}, {"x", 0, 9}}, 0);
    use = std::make_unique<ScopedPerfDataProvider>(fx);
    names = std::make_unique<CPerfName>(nullptr);
    snap = std::make_unique<CPerfSnapshot>(names.get(), nullptr, 0, 0);
    ASSERT_TRUE(snap->TakeSnapshot("Global"));
    tree = std::make_unique<CPerfObjectTree>(names.get(), snap.get());
  }
  void TearDown() override { CCounter::ResetDebugVariables(); }
  struct Inst {
    std::string name;
    uint64_t busy, ws;
  };
  // Replaces the instance list and sets the 100-ns clock; the values take effect at the next
  // Cycle's snapshot.
  void Instances(const std::vector<Inst>& list, int64_t time100ns) {
    auto& p = fx.Objects()[0];
    p.instances.clear();
    for (const Inst& i : list) p.instances.push_back({i.name, -1, 0, 0, {i.busy, i.ws}});
    fx.Times().perfTime100nSec = time100ns;
  }
  // One cycle: a snapshot and the sample's object processed.
  void Cycle(CSample& s) {
    // Only object 230 is requested, so the first object in the list is Process.
    ASSERT_TRUE(snap->TakeSnapshot("230"));
    CPerfObjectList objects(snap.get(), names.get());
    std::unique_ptr<CPerfObject> o(objects.GetFirstPerfObject());
    ASSERT_TRUE(o);
    s.ProcessObject(o.get(), snap.get());
  }
  // The buffer holds exactly RowCount rows; the 12-byte name at offset 8 of each row is read back
  // with trailing blanks dropped.
  std::vector<std::string> RowNames(CSample& s) {
    std::vector<uint8_t> buf(size_t(s.RowCount()) * s.RowLength());
    s.Ennunciate(buf.data(), long(buf.size()), 1);
    std::vector<std::string> out;
    for (uint32_t r = 0; r < s.RowCount(); ++r) {
      std::string n(reinterpret_cast<char*>(buf.data() + r * s.RowLength() + 8), 12);
      out.push_back(n.substr(0, n.find_last_not_of(' ') + 1));
    }
    return out;
  }
  vxtest::TestRoot root;
  FixturePerfProvider fx;
  std::unique_ptr<ScopedPerfDataProvider> use;
  std::unique_ptr<CPerfName> names;
  std::unique_ptr<CPerfSnapshot> snap;
  std::unique_ptr<CPerfObjectTree> tree;
};

// One fixed item is announced, so the sample is not ready until TAG arrives. Blanks around "  TAG
// " are trimmed so it matches the extra named TAG.
TEST_F(Samples, RowsAreByteExact) {
  CSample s(1);
  ASSERT_EQ(s.ProcessRawSampleDescription(kDescription), S_OK);
  EXPECT_FALSE(s.Ready());
  const unsigned char tag[] = "abcd";
  ASSERT_EQ(s.AddFixedData("  TAG ", tag, 4), S_OK);
  EXPECT_TRUE(s.Ready());
  EXPECT_EQ(s.AddFixedData("more", tag, 4), E_FAIL) << "no more items than announced";
  ASSERT_EQ(s.ConvertNamesToNumbers(tree.get(), names.get()), S_OK);
  EXPECT_EQ(s.GetObjectNumber(), 230u);
  Cycle(s);
  // Idle's busy time goes 1000 to 1500 while the 100-ns clock goes 0 to 1000: 500 / 1000 gives the
  // 50 checked below.
  Instances({{"Idle", 1500, 7}, {"x", 500, 9}}, 1000);
  Cycle(s);
  ASSERT_EQ(s.RowCount(), 2u);
  // Exactly two 32-byte rows.
  std::vector<uint8_t> buf(64, 0xEE);
  s.Ennunciate(buf.data(), long(buf.size()), 42);
  auto i32 = [&](size_t at) {
    int32_t v;
    memcpy(&v, buf.data() + at, 4);
    return v;
  };
  EXPECT_EQ(i32(0), 50) << "% Processor Time over the 100-ns delta";
  EXPECT_EQ(i32(4), 7);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data() + 8), 12), "Idle        ");
  // _ROW_ is slot + 1 and _SAMPLE_ is the counter passed to Ennunciate, here 42.
  EXPECT_EQ(i32(20), 1);
  EXPECT_EQ(i32(24), 42);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data() + 28), 4), "abcd");
  EXPECT_EQ(i32(32 + 20), 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data() + 32 + 8), 12), "x           ");
}

TEST_F(Samples, InstancesAppearVanishAndRepeat) {
  CSample s(0);
  ASSERT_EQ(s.ProcessRawSampleDescription(kDescription), S_OK);
  ASSERT_EQ(s.ConvertNamesToNumbers(tree.get(), names.get()), S_OK);
  Cycle(s);
  EXPECT_EQ(RowNames(s), (std::vector<std::string>{"Idle", "x"}));
  // x is moved to the front, new is inserted after it, and Idle, now unmatched, is removed.
  Instances({{"x", 100, 1}, {"new", 100, 1}}, 1000);
  Cycle(s);
  EXPECT_EQ(RowNames(s), (std::vector<std::string>{"x", "new"}));
  std::vector<uint8_t> buf(64);
  s.Ennunciate(buf.data(), long(buf.size()), 1);
  int32_t busyNew;
  // Offset 32 is the busy column of the second row, "new".
  memcpy(&busyNew, buf.data() + 32, 4);
  EXPECT_EQ(busyNew, 0) << "a new instance's rate reads 0 on its first cycle";
  // Two instances with the same name each take their own row, because a matched row is marked
  // seen.
  Instances({{"dup", 0, 1}, {"dup", 0, 2}}, 2000);
  Cycle(s);
  EXPECT_EQ(RowNames(s), (std::vector<std::string>{"dup", "dup"}));
  s.Vanish();
  EXPECT_EQ(s.RowCount(), 0u);
}

// "fewer lengths than columns" gives two words in string 1 where c = 2 needs three. "more names
// than columns" has k = 2 above c = 1. "pseudo column past the row" places 4 bytes at offset 6 in
// an 8-byte row.
TEST_F(Samples, Descriptions) {
  struct Row {
    const char* name;
    std::vector<const char*> strings;
    HRESULT parse;
  } rows[] = {
      {"the example", {kDescription[0], kDescription[1], kDescription[2], kDescription[3], kDescription[4],
                       kDescription[5], kDescription[6], kDescription[7]}, S_OK},
      {"two names with blanks", {"2 a 1 Process(2 Working Set , Name )", "16 4 4", "0 4", "1 1", "2 2", "", "", ""}, S_OK},
      {"no counter columns", {"", "", "", "", "", "", "", ""}, S_OK},
      {"fewer lengths than columns", {"2 a 1 Process(2 a,b)", "16 4", "0 4", "1 1", "2 2", "", "", ""}, E_FAIL},
      {"more names than columns", {"1 a 1 Process(2 a,b)", "16 4", "0", "1", "2", "", "", ""}, E_FAIL},
      {"column past the row", {"1 a 1 Process(1 a)", "8 4", "6", "1", "2", "", "", ""}, E_FAIL},
      {"pseudo column past the row", {"1 a 1 Process(1 a)", "8 4", "0", "1", "2", "1 _ROW_)", "4", "6"}, E_FAIL},
      {"no parenthesis", {"1 a 1 Process", "8 4", "0", "1", "2", "", "", ""}, E_FAIL},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CSample s(0);
    EXPECT_EQ(s.ProcessRawSampleDescription(r.strings.data()), r.parse);
  }
  CSample dead(0);
  // Nothing is not in the tree, so conversion reports E_ACCESSDENIED.
  const char* unknown[8] = {"1 a 1 Nothing(1 a)", "8 4", "0", "1", "2", "", "", ""};
  ASSERT_EQ(dead.ProcessRawSampleDescription(unknown), S_OK);
  EXPECT_EQ(dead.ConvertNamesToNumbers(tree.get(), names.get()), E_ACCESSDENIED);
  CSample disabled(0);
  // The third word is 0: conversion succeeds, but GetObjectNumber reports 0.
  const char* off[8] = {"1 a 0 Process(1 Working Set)", "8 4", "0", "1", "2", "", "", ""};
  ASSERT_EQ(disabled.ProcessRawSampleDescription(off), S_OK);
  ASSERT_EQ(disabled.ConvertNamesToNumbers(tree.get(), names.get()), S_OK);
  EXPECT_EQ(disabled.GetObjectNumber(), 0u) << "enabled word 0";
}

// Each row writes a settings file with the trigger switch, the threshold and a log file name. Two
// cycles produce 50%, which is expected to hit a threshold of 40 but not one of 50, and with the
// switch off no log file is expected.
TEST_F(Samples, TriggerLog) {
  std::string ini = GetWindowsDirectoryPath() + "\\perfpoll.ini";
  struct Row {
    const char* name;
    const char* high;
    int on;
    bool file;
    bool hit;
  } rows[] = {
      {"above the threshold", "40", 1, true, true},
      {"at the threshold", "50", 1, true, false},
      {"switched off", "40", 0, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CCounter::ResetDebugVariables();
    std::error_code ec;
    // Removes the previous row's log; the error_code form does not throw when the file is absent.
    std::filesystem::remove(root.Drive('C') / "pp.log", ec);
    vxtest::WriteFile(ResolvePath(ini), std::string("[counter]\r\nPercentMessageTriggersOn=") + std::to_string(r.on) +
                                            "\r\nPercentMessageTriggerHigh=" + r.high +
                                            "\r\n[logfile]\r\nLogFileName=C:\\pp.log\r\n");
    CSample s(0);
    ASSERT_EQ(s.ProcessRawSampleDescription(kDescription), S_OK);
    ASSERT_EQ(s.ConvertNamesToNumbers(tree.get(), names.get()), S_OK);
    Instances({{"Idle", 1000, 7}}, 0);
    Cycle(s);
    Instances({{"Idle", 1500, 7}}, 1000);
    Cycle(s);
    CCounter::ResetDebugVariables();
    bool exists = std::filesystem::exists(root.Drive('C') / "pp.log");
    EXPECT_EQ(exists, r.file);
    if (exists) {
      std::string log = vxtest::ReadFile(root.Drive('C') / "pp.log");
      EXPECT_NE(log.find("PERFPOLL LOG FILE BEGINS"), std::string::npos);
      EXPECT_EQ(log.find("Trigger Hit:50.000000 Object:Process Counterid:6 Inst:Idle") != std::string::npos, r.hit) << log;
    }
  }
}

}  // namespace
