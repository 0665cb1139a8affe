/*
 * Tests the export-progress file through the global configuration manager. Each test points
 * VXAGF_HIST_DIR at a fresh directory, seeds or reads ywpexp.cfg as raw bytes, then drives
 * initConfigurationMgr, the record calls and termConfigurationMgr. The byte builders below lay out
 * records the way the manager reads and writes them, so a change to record offsets must be made in
 * both places. Fault environments inject crashes into saves to check that the file on disk is
 * either the old one or the new one, whole.
 */
#include "warehouse/foundation/ywpxcnfg.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/fault_env.h"
#include "platform/file.h"
#include "tests/support/test_root.h"
#include "runtime/yrs/ras1.h"
#include "tests/support/files.h"

namespace {

// Lays out one record: its total length at offset 0, type at 12, key from 16 to 84 (68 bytes,
// NUL-padded by the zero fill), sub-record length at 84 and the sub-record from 88; a 24-byte
// type-2 body ends exactly at 112.
std::string Record(int type, const std::string& key, const std::string& sub, uint32_t length = 112) {
  std::string r(length, '\0');
  memcpy(r.data(), &length, 4);
  memcpy(r.data() + 12, &type, 4);
  memcpy(r.data() + 16, key.data(), key.size());
  uint32_t sl = static_cast<uint32_t>(sub.size());
  memcpy(r.data() + 84, &sl, 4);
  memcpy(r.data() + 88, sub.data(), sub.size());
  return r;
}
// Type-1 body: 16 time characters plus a terminating NUL, the 17 bytes of HistoryConfig1.
std::string Type1(const char* t) { return std::string(t, 16) + std::string(1, '\0'); }
// Type-2 body laid out like HistoryConfig2: count at 0, 16 time characters at 4, then four zero
// pad bytes.
std::string Type2(uint32_t n, const char* t) {
  std::string s(24, '\0');
  memcpy(s.data(), &n, 4);
  memcpy(s.data() + 4, t, 16);
  return s;
}

class ProgressFile : public ::testing::Test {
 protected:
  // Each test gets its own history directory, which the manager finds through VXAGF_HIST_DIR.
  void SetUp() override {
    m_dir = m_root.path() / "hist";
    std::filesystem::create_directories(m_dir);
    setenv("VXAGF_HIST_DIR", m_dir.c_str(), 1);
  }
  // Runs even when a test stops early on a failed ASSERT, so the manager is ended before the next
  // test starts.
  void TearDown() override {
    termConfigurationMgr();
    unsetenv("VXAGF_HIST_DIR");
  }
  // Prefixes a zeroed 156-byte header, so only the records carry data.
  void Write(const std::string& records) {
    vxtest::WriteFile(m_dir / "ywpexp.cfg", std::string(156, '\0') + records);
  }
  std::string Read() {
    return vxtest::ReadFile(m_dir / "ywpexp.cfg");
  }
  // The status is discarded; callers test only the returned pointer.
  const HistoryConfig2* T2(const char* key) {
    int st;
    return static_cast<const HistoryConfig2*>(TheConfigurationMgr->locateConfigRecord(2, key, &st));
  }
  const HistoryConfig1* T1(const char* key) {
    int st;
    return static_cast<const HistoryConfig1*>(TheConfigurationMgr->locateConfigRecord(1, key, &st));
  }
  vxtest::TestRoot m_root;
  std::filesystem::path m_dir;
};

TEST_F(ProgressFile, MissingFileIsEmptyAndFirstSaveWritesTheLayout) {
  ASSERT_EQ(initConfigurationMgr(), 0);
  EXPECT_EQ(TheConfigurationMgr->recordCount(), 0u);
  HistoryConfig2 d{};
  d.startNum = 3;
  memcpy(d.startTime, "1231114221320000", 16);
  ASSERT_EQ(TheConfigurationMgr->replaceConfigRecord(2, "CPU_Usage", &d, 24, true, true), 0);
  std::string f = Read();
  // One 156-byte header followed by one 112-byte record.
  ASSERT_EQ(f.size(), 156u + 112u);
  uint32_t v;
  // After one record is saved, the header word at offset 4 reads 101 and the word at offset 8
  // reads 1.
  memcpy(&v, f.data() + 4, 4);
  EXPECT_EQ(v, 101u);
  memcpy(&v, f.data() + 8, 4);
  EXPECT_EQ(v, 1u);
  EXPECT_EQ(f.substr(156, 112), Record(2, "CPU_Usage", Type2(3, "1231114221320000")));
  // With addIfMissing false, an absent key is refused with 67.
  EXPECT_EQ(TheConfigurationMgr->replaceConfigRecord(1, "Nothing", &d, 17, false, false), 67);
}

TEST_F(ProgressFile, ReconcileMakesBothTypesAgree) {
  // Seven records for five keys: OnlyOne lacks a type 2, Later1's type 1 is newer than its type 2,
  // Later2's type 2 is newer than its type 1, and cpu and CPU are separate keys.
  Write(Record(1, "OnlyOne", Type1("1231114000000000")) + Record(1, "Later1", Type1("1231114220000000")) +
        Record(2, "Later1", Type2(9, "1231114210000000")) + Record(2, "Later2", Type2(4, "1231114230000000")) +
        Record(1, "Later2", Type1("1231114200000000")) + Record(1, "cpu", Type1("1231114000000000")) +
        Record(1, "CPU", Type1("1231114110000000")));
  ASSERT_EQ(initConfigurationMgr(), 0);
  ASSERT_NE(T2("OnlyOne"), nullptr);
  // A type 2 made on load copies the type-1 time and starts its count at 0.
  EXPECT_EQ(T2("OnlyOne")->startNum, 0u);
  EXPECT_EQ(std::string(T2("OnlyOne")->startTime, 16), "1231114000000000");
  // When type 1 is later, type 2 takes its time and its count goes back to 0.
  EXPECT_EQ(std::string(T2("Later1")->startTime, 16), "1231114220000000");
  EXPECT_EQ(T2("Later1")->startNum, 0u);
  // When type 2 is later, type 1 takes its time and type 2 keeps its count of 4.
  EXPECT_EQ(std::string(T1("Later2")->startTime, 16), "1231114230000000");
  EXPECT_EQ(T2("Later2")->startNum, 4u);
  EXPECT_EQ(std::string(T2("cpu")->startTime, 16), "1231114000000000") << "keys differ by case";
  EXPECT_EQ(std::string(T2("CPU")->startTime, 16), "1231114110000000");
  termConfigurationMgr();
  ASSERT_EQ(initConfigurationMgr(), 0);
  // Five keys, each now holding both types, give 10 records after a reload.
  EXPECT_EQ(TheConfigurationMgr->recordCount(), 10u) << "the reconciled file was saved";
}

TEST_F(ProgressFile, DuplicatesLongRecordsAndBadRecords) {
  std::string longRecord = Record(1, "Long", Type1("1231114000000000"), 5000);
  // A 68-byte key fills the whole key field and leaves no terminating NUL; the count of 4 below
  // shows that this record is dropped.
  std::string badKey = Record(1, std::string(68, 'k'), Type1("1231114000000000"));
  Write(Record(1, "Dup", Type1("1231114000000000")) + Record(1, "Dup", Type1("1231114999999000")) + longRecord +
        badKey);
  yrs::TraceCapture quiet;
  ASSERT_EQ(initConfigurationMgr(), 0);
  EXPECT_EQ(std::string(T1("Dup")->startTime, 16), "1231114000000000") << "the first one read is kept";
  EXPECT_NE(T1("Long"), nullptr);
  EXPECT_EQ(TheConfigurationMgr->recordCount(), 4u) << "Dup and Long, each with a made type 2";
  termConfigurationMgr();
  // A record cut to 50 bytes makes the whole load fail with 66, and lookups afterwards return null
  // with that same status.
  Write(Record(1, "Short", Type1("1231114000000000")).substr(0, 50));
  EXPECT_EQ(initConfigurationMgr(), 66);
  int st = 0;
  EXPECT_EQ(TheConfigurationMgr->locateConfigRecord(1, "Short", &st), nullptr);
  EXPECT_EQ(st, 66);
}

TEST_F(ProgressFile, InterruptedSaveKeepsThePreviousFile) {
  ASSERT_EQ(initConfigurationMgr(), 0);
  HistoryConfig1 d{};
  memcpy(d.startTime, "1231114000000000", 16);
  ASSERT_EQ(TheConfigurationMgr->replaceConfigRecord(1, "A", &d, 17, true, true), 0);
  std::string before = Read();
  memcpy(d.startTime, "1231114999999000", 16);
  platform::FaultEnv faults(platform::CurrentEnv());
  // Fails the first save at the step before its rename, so the save returns 66 while the earlier
  // file stays in place.
  faults.CrashBeforeRename(1);
  {
    platform::UseEnv use(faults);
    EXPECT_EQ(TheConfigurationMgr->replaceConfigRecord(1, "A", &d, 17, true, true), 66);
  }
  EXPECT_EQ(Read(), before) << "the old progress is whole";
  termConfigurationMgr();
  EXPECT_EQ(initConfigurationMgr(), 0) << "and the next run loads it";
  EXPECT_EQ(std::string(T1("A")->startTime, 16), "1231114000000000");
}

// A crash at every step of a save leaves the old or the new progress file, whole.
TEST_F(ProgressFile, CrashAtEveryStepOfASaveLeavesOldOrNew) {
  ASSERT_EQ(initConfigurationMgr(), 0);
  HistoryConfig1 d{};
  memcpy(d.startTime, "1231114000000000", 16);
  ASSERT_EQ(TheConfigurationMgr->replaceConfigRecord(1, "A", &d, 17, true, true), 0);
  const std::string before = Read();
  memcpy(d.startTime, "1231114999999000", 16);
  platform::FaultEnv faults(platform::CurrentEnv());
  std::string after;
  // Moves the crash one write later on each pass until a save completes; every crashed pass must
  // leave the earlier bytes, and the first clean pass must leave new ones.
  for (long step = 1; step < 100; ++step) {
    faults.CrashAtWrite(step);
    int rc;
    {
      platform::UseEnv use(faults);
      rc = TheConfigurationMgr->replaceConfigRecord(1, "A", &d, 17, true, true);
    }
    std::string now = Read();
    if (!faults.Crashed()) {
      EXPECT_EQ(rc, 0);
      after = now;
      break;
    }
    EXPECT_EQ(now, before) << "crash at step " << step;
  }
  ASSERT_FALSE(after.empty());
  EXPECT_NE(after, before);
  termConfigurationMgr();
  EXPECT_EQ(initConfigurationMgr(), 0);
  EXPECT_EQ(std::string(T1("A")->startTime, 16), "1231114999999000");
}

}  // namespace
