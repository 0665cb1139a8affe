// A store whose index file was damaged: what survives, and what opening reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/temp_dir.h"
#include "pkgstore/vxbtree.h"
#include "runtime/yrs/ras1.h"
#include "tests/support/files.h"

namespace {

using vxtest::TempDir;

constexpr int kRecords = 100;
constexpr size_t kEntry = 16 + 5;  // an index entry: header and a key such as T"042

std::string Key(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "T\"%03d", i);
  return buf;
}

size_t EntryAt(int i) { return 16 + kEntry * size_t(i); }

// Rewrites the closed store's index file (read-only while closed).
void Spoil(const std::string& idx, const std::function<void(std::string&)>& spoil) {
  std::filesystem::permissions(idx, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  std::string data = vxtest::ReadFile(idx);
  spoil(data);
  vxtest::WriteFile(idx, data);
}

TEST(StoreDamageTest, DamagedIndexKeepsWhatItCanAndSaysWhatIsLost) {
  struct Case {
    const char* name;
    std::function<void(std::string&)> spoil;
    int readable;
    long regions, keysLost;
    bool recreated, reported;
  } cases[] = {
      {"byte changed in the middle", [](std::string& d) { d[EntryAt(50) + 18] ^= 0x01; }, kRecords - 1, 1, 1, false,
       true},
      {"last entry changed", [](std::string& d) { d[EntryAt(kRecords - 1) + 12] ^= 0x40; }, kRecords - 1, 1, 1, false,
       true},
      {"cut to half", [](std::string& d) { d.resize(d.size() / 2); }, 49, 0, kRecords - 49, false, true},
      {"emptied", [](std::string& d) { d.clear(); }, 0, 0, kRecords, true, true},
      // What a writer killed while it wrote its last key leaves: not damage.
      {"last entry cut short", [](std::string& d) { d.resize(d.size() - 3); }, kRecords - 1, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string base = (dir / "store").string();
    {
      VXBTreeOnDisk s(base.c_str(), 10, "\"");
      for (int i = 0; i < kRecords; ++i) ASSERT_EQ(s.addRec(Key(i).c_str(), "value", 5), 1);
    }
    Spoil(base + ".idx", c.spoil);

    yrs::SetTraceLevel("ERROR");
    yrs::TraceCapture capture;
    VXBTreeOnDisk s(base.c_str(), 10, "\"");
    ASSERT_TRUE(s.isOpen());
    int readable = 0;
    for (int i = 0; i < kRecords; ++i) {
      char buf[16];
      int n = sizeof buf;
      readable += s.readRec(Key(i).c_str(), buf, n) == 1 && std::string(buf, size_t(n)) == "value";
    }
    EXPECT_EQ(readable, c.readable);
    const VXBTreeOpenReport& r = s.openReport();
    EXPECT_EQ(r.damagedRegions, c.regions);
    EXPECT_EQ(r.keysLost, c.keysLost);
    EXPECT_EQ(r.unnamedRecords, kRecords - readable);
    EXPECT_EQ(r.indexRecreated, c.recreated);
    EXPECT_EQ(r.damaged(), c.reported);
    EXPECT_EQ(capture.Contains("named by no key of BTree"), c.keysLost > 0);
    EXPECT_EQ(capture.Contains("is damaged"), c.regions > 0);
    // The store goes on working: a new record and the old ones survive the next open.
    EXPECT_EQ(s.addRec("U\"new", "fresh", 5), 1);
  }
}

// A delete entry lost with the damage would bring its key back on freed space.
TEST(StoreDamageTest, AKeyBroughtBackOnFreedSpaceIsRemoved) {
  TempDir dir;
  std::string base = (dir / "store").string();
  {
    VXBTreeOnDisk s(base.c_str(), 10, "\"");
    for (int i = 0; i < 10; ++i) ASSERT_EQ(s.addRec(Key(i).c_str(), "value", 5), 1);
    ASSERT_EQ(s.deleteRec(Key(5).c_str()), 1);
  }
  Spoil(base + ".idx", [](std::string& d) { d[EntryAt(10) + 17] ^= 0x01; });  // the delete entry
  yrs::TraceCapture capture;
  VXBTreeOnDisk s(base.c_str(), 10, "\"");
  EXPECT_EQ(s.openReport().damagedRegions, 1);
  EXPECT_EQ(s.openReport().keysOnFreeSpace, 1);
  EXPECT_EQ(s.openReport().keysLost, 0);
  VXRecHandle h;
  EXPECT_EQ(s.findRec(Key(5).c_str(), h), 0);
  EXPECT_EQ(s.findRec(Key(6).c_str(), h), 1);
  EXPECT_TRUE(capture.Contains("names no record"));
}

}  // namespace
