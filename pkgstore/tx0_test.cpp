/*
 * Checks the TX0 dump and load and the C maintenance interface against real stores in a temporary
 * folder per test. Stores are built directly with VXBTreeOnDisk and written or read through tx0 or
 * the C functions. The results are then compared byte for byte, read back record by record, or
 * checked through the counts Load returns. TearDown closes whatever maintenance store a test left
 * open.
 */
#include "pkgstore/tx0.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "pkgstore/pkgstore.h"
#include "tests/support/temp_dir.h"
#include "pkgstore/vxbtree.h"
#include "tests/support/files.h"

namespace {

using vxtest::TempDir;

std::string Read(VXBTreeOnDisk& s, const char* top, const char* app) {
  char buf[1024];
  int n = sizeof buf;
  if (!s.readRec(top, app, buf, n)) return "<none>";
  return std::string(buf, size_t(n));
}

// Loads `text` into a fresh store and gives the result.
tx0::LoadResult LoadText(VXBTreeOnDisk& s, const std::string& text) {
  // fmemopen reads the string as a file without writing one; mode r leaves the buffer unchanged
  // despite the const_cast.
  FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  tx0::LoadResult r = tx0::Load(f, s, false);
  fclose(f);
  return r;
}

class Tx0Test : public ::testing::Test {
 protected:
  void TearDown() override { VXBtreeMaintClose(); }
  TempDir dir;
};

TEST_F(Tx0Test, DumpWritesOneTopLinePerTopKeyAndSplitsLongValues) {
  VXBTreeOnDisk s((dir / "s").c_str(), 10, "\"");
  std::string v150(150, 'v');
  // Varied letters, so a piece written out of order would change the compared text.
  for (int i = 0; i < 150; ++i) v150[size_t(i)] = char('a' + i % 26);
  ASSERT_EQ(s.addRec("A", "x", "one", 4), 1);
  ASSERT_EQ(s.addRec("A", "y", v150.c_str(), 151), 1);
  ASSERT_EQ(s.addRec("B", "z", "", 1), 1);
  std::string out = dir / "out.tx0";
  FILE* f = fopen(out.c_str(), "wb");
  EXPECT_EQ(tx0::Dump(s, f, false), 3);
  fclose(f);
  EXPECT_EQ(vxtest::ReadFile(out),
            "\r\nTop [A]  [A]\r\n"
            "    Key  [A]  [x]\r\n"
            "         Val  [A0]  [one]\r\n"
            "    Key  [A]  [y]\r\n"
            "         Val  [A0]  [" + v150.substr(0, 70) + "]\r\n"
            "         Val  [A0]  [" + v150.substr(70, 70) + "]\r\n"
            "         Val  [A0]  [" + v150.substr(140) + "]\r\n"
            "\r\nTop [A]  [B]\r\n"
            "    Key  [A]  [z]\r\n"
            "         Val  [A0]  []\r\n");

  VXBTreeOnDisk back((dir / "back").c_str(), 10, "\"");
  f = fopen(out.c_str(), "rb");
  tx0::LoadResult r = tx0::Load(f, back, false);
  fclose(f);
  EXPECT_EQ(r.records, 3);
  EXPECT_EQ(r.badLines, 0);
  EXPECT_EQ(Read(back, "A", "y"), v150 + std::string(1, '\0'));  // stored with its NUL
}

TEST_F(Tx0Test, DumpLoadDumpIsByteIdentical) {
  std::string a = dir / "a", b = dir / "b";
  {
    VXBTreeOnDisk s(a.c_str(), 10, "\"");
    // Values around the 70-character piece size, the longest one a store takes (1019 plus its NUL,
    // as the bad-input test shows), markers and brackets inside a value, and blanks at its ends
    // that line trimming must not remove because they lie inside the brackets.
    const std::string values[] = {"",
                                  std::string(69, 'p'),
                                  std::string(70, 'q'),
                                  std::string(71, 'r'),
                                  std::string(140, 's'),
                                  std::string(1019, 't'),
                                  "with [A] and [A0]  [ inside]",
                                  "[starts with a bracket",
                                  "ends with ]",
                                  "  blanks around  "};
    int i = 0;
    for (const std::string& v : values) {
      // Every third record has an empty top key; the first of them sorts first, and Dump writes
      // its Top line anyway, which a byte-identical reload needs.
      std::string top = i % 3 ? "Top/" + std::to_string(i % 3) : "", app = "app" + std::to_string(i);
      ASSERT_EQ(s.updateRec(top.c_str(), app.c_str(), v.c_str(), int(v.size()) + 1), 1) << i;
      ++i;
    }
    // An empty application key and a 200-character one must round-trip as well.
    ASSERT_EQ(s.updateRec("T", "", "empty application key", 22), 1);
    std::string longKey(200, 'k');
    ASSERT_EQ(s.updateRec("L", longKey.c_str(), "long key", 9), 1);
  }
  ASSERT_EQ(VXBtreeMaintOpen(a.c_str()), 1);
  // The second open closes store a before opening b, so the load goes into b.
  ASSERT_EQ(dumpBtree((dir / "1.tx0").c_str()), 1);
  ASSERT_EQ(VXBtreeMaintOpen(b.c_str()), 1);
  ASSERT_EQ(updateBtree((dir / "1.tx0").c_str()), 1);
  ASSERT_EQ(dumpBtree((dir / "2.tx0").c_str()), 1);
  std::string first = vxtest::ReadFile(dir / "1.tx0");
  // Guards against two equal but near-empty dumps.
  EXPECT_GT(first.size(), 1500u);
  EXPECT_EQ(first, vxtest::ReadFile(dir / "2.tx0"));
}

TEST_F(Tx0Test, LoaderLineRules) {
  VXBTreeOnDisk s((dir / "s").c_str(), 10, "\"");
  // A Key before any Top line stores nothing; its lines count as not understood.
  tx0::LoadResult r = LoadText(s,
                               "    Key  [A]  [lost]\n"
                               "         Val  [A0]  [nothing]\n"
                               "\n"
                               "Top [A]  [T]\n"
                               "    Key  [A]  [k]\n"
                               "         Val  [A0]  [[A0]  [x]\n"
                               "   [A0]  [-continued]   \n"
                               "[A]  [-again]\r\n"
                               "    Key  [A]  [ends with ]]\n"
                               "Val  [A0]  [v[A]w]\n");
  EXPECT_EQ(Read(s, "", "lost"), "<none>");
  // The first Val text itself begins with [A0], the next two lines carry only a marker, and the CR
  // of CR LF is dropped, giving [A0]  [x-continued-again.
  EXPECT_EQ(Read(s, "T", "k"), std::string("[A0]  [x-continued-again") + '\0');
  // Only the last ']' of a key line is removed, and the unindented Val line still belongs to this
  // record.
  EXPECT_EQ(Read(s, "T", "ends with ]"), std::string("v[A]w") + '\0');
  EXPECT_EQ(r.records, 2);
  EXPECT_EQ(r.badLines, 2);  // the Val line outside a record, and the record without a top key
  EXPECT_EQ(r.refused, 0);
}

TEST_F(Tx0Test, BadInputIsCountedAndNeverCrashes) {
  VXBTreeOnDisk s((dir / "s").c_str(), 10, "\"");
  std::string tooLong(1020, 'x');  // with its NUL one byte above the limit
  std::string text = "garbage\n"
                     "Top without brackets\n"
                     "Top [A]  [T]\n"
                     "Key no marker [x]\n"
                     "    Key  [A]  [big]\n"
                     "         Val  [A0]  [" + tooLong + "]\n"
                     "    Key  [A]  [" + std::string(300, 'k') + "]\n"
                     "         Val  [A0]  [long key]\n"
                     "\x01\x02\xff binary\n"
                     "    Key  [A]  [ok]\n"
                     "         Val  [A0]  [fine]\n"
                     "Top [A]  [no closing bracket\n"
                     "    Key  [A]  [last]";
  tx0::LoadResult r = LoadText(s, text);
  // ok, big, the long key and last reach the store; garbage, the Top line without a marker, the
  // Key line without one and the binary line are the four bad lines.
  EXPECT_EQ(r.records, 4);
  EXPECT_EQ(r.refused, 2);  // too long a record, too long a key
  EXPECT_EQ(r.badLines, 4);
  EXPECT_EQ(Read(s, "T", "ok"), std::string("fine") + '\0');
  EXPECT_EQ(Read(s, "T", "big"), "<none>");
  // A Top text without its closing bracket is taken whole, and a Key with no Val line stores an
  // empty value, its NUL only, even on a last line without a newline.
  EXPECT_EQ(Read(s, "no closing bracket", "last"), std::string(1, '\0'));
  EXPECT_EQ(LoadText(s, "").records, 0);
}

TEST_F(Tx0Test, MaintenanceInterfaceChecksItsArguments) {
  std::filesystem::create_directories(dir / "a.d");
  // An empty path and one with an extension give 0, base names in a folder give 1, and a
  // 260-character name gives 0.
  struct Case { std::string path; int result; } cases[] = {
      {"", 0}, {dir / "x.idx", 0}, {dir / "a.d/store", 1}, {dir / "store", 1},
      {dir / std::string(260, 's'), 0}};  // too long a base name: the store stays closed
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(VXBtreeMaintOpen(c.path.c_str()), c.result);
  }
  EXPECT_EQ(VXBtreeMaintOpen(nullptr), 0);
  EXPECT_EQ(dumpBtree(""), 0);
  EXPECT_EQ(dumpBtree((dir / "no/such/dir/out").c_str()), 0);
  EXPECT_EQ(updateBtree((dir / "missing.tx0").c_str()), 0);
  EXPECT_EQ(dumpBtreeFp(nullptr, 0), 0);
  EXPECT_EQ(VXBtreeMaintClose(), 1);
  EXPECT_EQ(dumpBtree((dir / "out").c_str()), 0);  // no store open
  // With no store open, loading from stdin gives 0.
  EXPECT_EQ(updateBtreeFp(stdin, 0), 0);

  // An error raised inside (the data file is a folder) comes back as -1.
  std::filesystem::create_directories(dir / "bad.dat");
  EXPECT_EQ(VXBtreeMaintOpen((dir / "bad").c_str()), -1);
}

TEST_F(Tx0Test, ASecondOpenClosesTheFirstStore) {
  std::string a = dir / "a";
  ASSERT_EQ(VXBtreeMaintOpen(a.c_str()), 1);
  vxtest::WriteFile(dir / "in.tx0", "\nTop [A]  [T]\n    Key  [A]  [k]\n         Val  [A0]  [v]\n");
  FILE* in = fopen((dir / "in.tx0").c_str(), "rb");
  ASSERT_EQ(updateBtreeFp(in, 1), 1);  // closes the file
  struct stat st {};
  ASSERT_EQ(stat((a + ".idx").c_str(), &st), 0);
  // 0200 is the owner's write bit, set while the store is open.
  EXPECT_NE(st.st_mode & 0200, 0u);
  ASSERT_EQ(VXBtreeMaintOpen((dir / "b").c_str()), 1);
  ASSERT_EQ(stat((a + ".idx").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);  // closed: read-only again
  // Reopening makes the files writable again and finds the loaded record.
  VXBTreeOnDisk reopened(a.c_str(), 10, "\"");
  EXPECT_EQ(Read(reopened, "T", "k"), std::string("v") + '\0');
}

}  // namespace
