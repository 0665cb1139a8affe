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

// Keys under the prefix whose records read back (as `value`, when given).
int Readable(VXBTreeOnDisk& s, const char* prefix = "T\"", const char* value = "value") {
  int n = 0;
  for (VXBTreeOnDiskIterator it(&s, prefix); it();) {
    int len = 0;
    const char* v = it.value(len);
    n += v && len > 0 && (!value || std::string(v, size_t(len)) == value);
  }
  return n;
}

// Rewrites the closed store's index file (read-only while closed).
void Spoil(const std::string& idx, const std::function<void(std::string&)>& spoil) {
  std::filesystem::permissions(idx, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  std::string data = vxtest::ReadFile(idx);
  spoil(data);
  vxtest::WriteFile(idx, data);
}

// Each record's slot carries its key, so the keys a damaged index lost come back from the
// data file, and the open says so.
TEST(StoreDamageTest, DamagedIndexIsRebuiltFromTheDataFileAndSaysSo) {
  struct Case {
    const char* name;
    std::function<void(std::string&)> spoil;
    long regions, rebuilt;
    bool recreated, reported;
  } cases[] = {
      {"byte changed in the middle", [](std::string& d) { d[EntryAt(50) + 18] ^= 0x01; }, 1, 1, false, true},
      {"last entry changed", [](std::string& d) { d[EntryAt(kRecords - 1) + 12] ^= 0x40; }, 1, 1, false, true},
      // Indistinguishable from entries a killed writer had not written yet.
      {"cut to half", [](std::string& d) { d.resize(d.size() / 2); }, 0, kRecords - 49, false, false},
      {"emptied", [](std::string& d) { d.clear(); }, 0, kRecords, true, true},
      // What a writer killed while it wrote its last key leaves: not damage.
      {"last entry cut short", [](std::string& d) { d.resize(d.size() - 3); }, 0, 1, false, false},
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
    {
      VXBTreeOnDisk s(base.c_str(), 10, "\"");
      ASSERT_TRUE(s.isOpen());
      EXPECT_EQ(Readable(s), kRecords);
      const VXBTreeOpenReport& r = s.openReport();
      EXPECT_EQ(r.damagedRegions, c.regions);
      EXPECT_EQ(r.keysRebuilt, c.rebuilt);
      EXPECT_EQ(r.keysLost, 0);
      EXPECT_EQ(r.unnamedRecords, 0);
      EXPECT_EQ(r.indexRecreated, c.recreated);
      EXPECT_EQ(r.damaged(), c.reported);
      EXPECT_TRUE(capture.Contains("rebuilt from the data file"));
      EXPECT_EQ(capture.Contains("is damaged"), c.regions > 0);
      // The store goes on working: a new record and the old ones survive the next open.
      EXPECT_EQ(s.addRec("U\"new", "fresh", 5), 1);
    }
    VXBTreeOnDisk s(base.c_str(), 10, "\"");
    EXPECT_EQ(Readable(s), kRecords);
    EXPECT_EQ(s.openReport().keysRebuilt, 0);
    VXRecHandle h;
    EXPECT_EQ(s.findRec("U\"new", h), 1);
  }
}

// A store of the earlier format (its data file holds no keys) opens and works; keys its
// index loses cannot come back, and the open says so.
TEST(StoreDamageTest, AStoreOfTheEarlierFormatWorksAndReportsWhatItCannotRebuild) {
  TempDir dir;
  std::string base = (dir / "old").string();
  for (const char* ext : {".idx", ".dat"})
    vxtest::WriteFile(base + ext, vxtest::ReadFile(vxtest::TestData(std::string("oldformat") + ext)));
  auto expect = [](VXBTreeOnDisk& s, const char* key, const std::string& value) {
    char buf[1024];
    int n = sizeof buf;
    EXPECT_EQ(s.readRec(key, buf, n), 1) << key;
    EXPECT_EQ(std::string(buf, size_t(std::max(n, 0))), value) << key;
  };
  {
    VXBTreeOnDisk s(base.c_str(), 10, "\"");
    ASSERT_TRUE(s.isOpen());
    EXPECT_FALSE(s.openReport().damaged());
    expect(s, "TOP/00\"rec", "value 0 of the earlier format");
    expect(s, "TOP/03\"rec", "a longer value that moved out of its first slot into a bigger one");
    expect(s, "TOP/04\"rec", "short");
    VXRecHandle h;
    EXPECT_EQ(s.findRec("TOP/07\"rec", h), 0);
    EXPECT_EQ(s.addRec("TOP/20\"rec", "added now", 9), 1);
    EXPECT_EQ(s.updateRec("TOP/05\"rec", std::string(200, 'g').c_str(), 200), 1);
    EXPECT_EQ(s.deleteRec("TOP/06\"rec"), 1);
  }
  {
    VXBTreeOnDisk s(base.c_str(), 10, "\"");
    EXPECT_FALSE(s.openReport().damaged());
    expect(s, "TOP/20\"rec", "added now");
    expect(s, "TOP/05\"rec", std::string(200, 'g'));
    expect(s, "TOP/19\"rec", "value 19 of the earlier format");
    EXPECT_EQ(Readable(s, "TOP/", nullptr), 19);
  }
  Spoil(base + ".idx", [](std::string& d) { d.clear(); });
  yrs::SetTraceLevel("ERROR");
  yrs::TraceCapture capture;
  VXBTreeOnDisk s(base.c_str(), 10, "\"");
  EXPECT_EQ(s.openReport().keysRebuilt, 0);
  EXPECT_EQ(s.openReport().keysLost, 19);
  EXPECT_TRUE(s.openReport().damaged());
  EXPECT_TRUE(capture.Contains("named by no key of BTree"));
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
