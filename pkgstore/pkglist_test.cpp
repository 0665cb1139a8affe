/*
 * Drives PkgList directly and through its C functions against profile files in a temporary
 * directory. Each test checks one behaviour: loading that skips incomplete entries, priority
 * ordering, upper-casing and cutting of names, three-character lookup, saving that keeps other
 * sections, and listing in the tx0 layout. The fixture's TearDown closes the process-wide list, so
 * each C-interface test starts with none open.
 */
#include "pkgstore/pkglist.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pkgstore/pkgstore.h"
#include "tests/support/temp_dir.h"
#include "tests/support/files.h"

namespace {

using vxtest::TempDir;

// Takes a snapshot of name and priority pairs in list order, so whole lists can be compared.
std::vector<std::pair<std::string, int>> Entries(const PkgList& l) {
  std::vector<std::pair<std::string, int>> out;
  for (int i = 0; i < l.count(); ++i) out.emplace_back(l.name(i), l.priority(i));
  return out;
}

class PkgListTest : public ::testing::Test {
 protected:
  // Closes the process-wide list after each test so an open list does not carry into the next one.
  void TearDown() override { VXIniMgmtClose(); }
  std::string ini() const { return dir / "pkg.ini"; }
  TempDir dir;
};

TEST_F(PkgListTest, LoadSkipsEntriesThatLackAKeyOrAName) {
  vxtest::WriteFile(ini(),
       "[Packages]\r\nCount=4\r\nName1=first.dll\r\nPriority1=2\r\nName2=second.dll\r\n"
       "Name3=third.dll\r\nPriority3=7\r\nName4=\r\nPriority4=1\r\n");
  PkgList l(ini().c_str());
  // Entry 2 lacks Priority2 and entry 4 has an empty name, so two entries remain, with priority 7
  // before 2.
  EXPECT_EQ(Entries(l), (std::vector<std::pair<std::string, int>>{{"THIRD.DLL", 7}, {"FIRST.DLL", 2}}));
  EXPECT_EQ(l.load(), 2);  // a second load does not double the list
  EXPECT_EQ(l.file().str(), ini());
}

TEST_F(PkgListTest, PriorityOrdering) {
  PkgList l(ini().c_str());
  for (auto [n, p] : std::vector<std::pair<const char*, int>>{{"a", 5}, {"b", 3}, {"c", 3}, {"d", 1}})
    ASSERT_NE(l.add(n, static_cast<unsigned char>(p)), -1);
  // e (priority 4) goes between a (5) and the 3s, at index 1. f (0) is then appended at 5, and g
  // (255) goes to the front.
  EXPECT_EQ(l.add("e", 4), 1);
  std::vector<int> prios;
  for (int i = 0; i < l.count(); ++i) prios.push_back(l.priority(i));
  EXPECT_EQ(prios, (std::vector<int>{5, 4, 3, 3, 1}));
  EXPECT_EQ(l.add("f", 0), 5);
  EXPECT_EQ(l.add("g", 255), 0);
}

TEST_F(PkgListTest, NamesAreUpperCasedAndCut) {
  PkgList l(ini().c_str());
  std::string longName(300, 'n');
  // The 300-character name is cut to 259, and find cuts its key the same way, so the add reports
  // index 0.
  EXPECT_EQ(l.add(longName.c_str(), 1), 0);  // found again by its own name
  EXPECT_EQ(std::string(l.name(0)), std::string(259, 'N'));
  // Priority 2 beats the earlier 1, so the new entry takes index 0.
  EXPECT_EQ(l.add("c:\\Dir\\Mixed.dll", 2), 0);
  EXPECT_STREQ(l.name(0), "C:\\DIR\\MIXED.DLL");
  EXPECT_EQ(l.name(5), nullptr);
}

TEST_F(PkgListTest, FindMatchesThreeCharacterCodesByFileName) {
  PkgList l(ini().c_str());
  ASSERT_NE(l.add("C:\\DIR\\ABCDEF.DLL", 9), -1);
  ASSERT_NE(l.add("D:\\X\\ABCXYZ.DLL", 8), -1);
  ASSERT_NE(l.add("AB.DLL", 7), -1);
  struct Case { const char* key; int index; } cases[] = {
      {"abc", 0},               // first three of the file-name part
      {"ABCD", -1},             // longer keys must equal a whole stored name
      {"c:\\dir\\abcdef.dll", 0},
      {"ab.dll", 2},
      {"AB", -1},
      {"ab.", -1},              // AB is shorter than three characters: no match
      {"xyz", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(l.find(c.key), c.index) << c.key;

  EXPECT_EQ(l.add("abc", 1), -1);  // already there by its code
  // A whole-name lookup misses it, so it is added, and with the lowest priority it goes last, at
  // 3.
  EXPECT_EQ(l.add("E:\\OTHER\\ABCDEF.EXE", 1), 3);  // a whole name of its own
  EXPECT_TRUE(PkgInfo("x\\ABCDEF.DLL", 1) == PkgInfo("y/abcdef.exe", 2));
  EXPECT_EQ(l.remove("abc"), 0);
  // The index is out of range, so it comes back unchanged and nothing is removed, leaving 3 of the
  // 4 entries.
  EXPECT_EQ(l.remove(7), 7);
  EXPECT_EQ(l.count(), 3);
}

TEST_F(PkgListTest, SaveWritesTheApplicationInListOrder) {
  // The comment and the other section must survive, while the Packages keys are rewritten in full
  // and Stale is dropped.
  vxtest::WriteFile(ini(), "; kept\r\n[Other]\r\nx=1\r\n[Packages]\r\nCount=1\r\nName1=OLD.DLL\r\nPriority1=1\r\nStale=1\r\n");
  {
    PkgList l(ini().c_str());
    l.add("new.dll", 9);
    l.save();
  }
  PkgList again(ini().c_str());
  EXPECT_EQ(Entries(again), (std::vector<std::pair<std::string, int>>{{"NEW.DLL", 9}, {"OLD.DLL", 1}}));
  std::string text = vxtest::ReadFile(ini());
  EXPECT_NE(text.find("; kept\r\n[Other]\r\nx=1\r\n"), std::string::npos);
  EXPECT_NE(text.find("Count=2\r\nName1=NEW.DLL\r\nPriority1=9\r\nName2=OLD.DLL\r\nPriority2=1\r\n"), std::string::npos);
  EXPECT_EQ(text.find("Stale"), std::string::npos);
}

TEST_F(PkgListTest, CInterface) {
  EXPECT_EQ(VXIniMgmtOpen(""), 0);
  EXPECT_EQ(VXIniMgmtOpen(nullptr), 0);
  EXPECT_EQ(addEntry("x.dll", 1), 0);  // no list open: nothing added
  EXPECT_EQ(delEntry("x.dll"), 0);

  ASSERT_EQ(VXIniMgmtOpen(ini().c_str()), 1);
  EXPECT_EQ(VXIniMgmtOpen((dir / "other.ini").c_str()), 1);  // the open list stays in use
  EXPECT_EQ(addEntry("C:\\P\\KUXAGENT.DLL", 3), 1);
  EXPECT_EQ(addEntry("C:\\P\\KUXTOOLS.DLL", 2), 1);
  EXPECT_EQ(addEntry("C:\\P\\KNTAGENT.DLL", 1), 1);
  // "kux" is refused because find already matches KUXAGENT by its code.
  EXPECT_EQ(addEntry("kux", 5), 0);
  EXPECT_EQ(delEntry("kux"), 2);  // a product code removes all its packages
  EXPECT_EQ(VXIniMgmtClose(), 1);
  // The ignored profile is never written.
  EXPECT_FALSE(std::filesystem::exists(dir / "other.ini"));

  PkgList saved(ini().c_str());
  EXPECT_EQ(Entries(saved), (std::vector<std::pair<std::string, int>>{{"C:\\P\\KNTAGENT.DLL", 1}}));

  ASSERT_EQ(VXIniMgmtOpen(ini().c_str()), 1);
  EXPECT_EQ(clearInifile(), 1);
  // Close saves the cleared list, so the file now holds Count 0.
  EXPECT_EQ(VXIniMgmtClose(), 1);
  EXPECT_EQ(PkgList(ini().c_str()).count(), 0);

  std::filesystem::create_directories(dir / "folder.ini");
  // A profile that is a directory makes the open throw, and the guard turns that into -1.
  EXPECT_EQ(VXIniMgmtOpen((dir / "folder.ini").c_str()), -1);
}

TEST_F(PkgListTest, ListingUsesTheTx0Layout) {
  std::string out = dir / "list.tx0";
  EXPECT_EQ(listEntries(ini().c_str(), out.c_str()), 0);
  // With no profile file, the listing holds only Count 0.
  EXPECT_EQ(vxtest::ReadFile(out), "\r\nTop [A]  [Packages]\r\n    Key  [A]  [Count]\r\n         Val  [A0]  [0]\r\n");

  vxtest::WriteFile(ini(), "[Packages]\r\nCount=2\r\nName1=A.DLL\r\nPriority1=4\r\nName2=B.DLL\r\nPriority2=200\r\n");
  EXPECT_EQ(listEntries(ini().c_str(), out.c_str()), 2);
  // Entries are listed in priority order, so B.DLL (200) becomes Name1 although it was Name2 in
  // the file.
  EXPECT_EQ(vxtest::ReadFile(out),
            "\r\nTop [A]  [Packages]\r\n"
            "    Key  [A]  [Count]\r\n         Val  [A0]  [2]\r\n"
            "    Key  [A]  [Name1]\r\n         Val  [A0]  [B.DLL]\r\n"
            "    Key  [A]  [Priority1]\r\n         Val  [A0]  [200]\r\n"
            "    Key  [A]  [Name2]\r\n         Val  [A0]  [A.DLL]\r\n"
            "    Key  [A]  [Priority2]\r\n         Val  [A0]  [4]\r\n");

  EXPECT_EQ(listEntries(ini().c_str(), ""), 0);
  // A missing output directory makes the rewrite fail and gives -1.
  EXPECT_EQ(listEntries(ini().c_str(), (dir / "no/such/out").c_str()), -1);
  // An empty profile lists no entries and returns 0.
  EXPECT_EQ(listEntries("", out.c_str()), 0);
}

TEST_F(PkgListTest, ListingAnOpenListKeepsItOpenWithItsChanges) {
  std::string out = dir / "list.tx0";
  ASSERT_EQ(VXIniMgmtOpen(ini().c_str()), 1);
  ASSERT_EQ(addEntry("added.dll", 3), 1);
  EXPECT_EQ(listEntries((dir / "ignored.ini").c_str(), out.c_str()), 1);  // the open list is the one listed
  EXPECT_NE(vxtest::ReadFile(out).find("[ADDED.DLL]"), std::string::npos);
  EXPECT_EQ(VXIniMgmtClose(), 1);
  // The entry added before listing was still saved at close.
  EXPECT_EQ(PkgList(ini().c_str()).find("added.dll"), 0);
}

}  // namespace
