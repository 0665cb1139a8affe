#include "runtime/rwtools/rwfilemgr.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class FileManagerTest : public ::testing::Test {
 protected:
  FileManagerTest() {
    dir = m_tmp.str();
    path = dir + "/t.dat";
  }

  static void Put(RWFileManager& fm, RWoffset at, const std::string& s) {
    ASSERT_TRUE(fm.SeekTo(at));
    ASSERT_TRUE(fm.Write(s.data(), s.size()));
  }
  static std::string Get(RWFileManager& fm, RWoffset at, size_t n) {
    std::string s(n, '\0');
    return fm.SeekTo(at) && fm.Read(s.data(), n) ? s : "<none>";
  }

  vxtest::TempDir m_tmp;
  std::string dir, path;
};

TEST_F(FileManagerTest, FreedSpaceIsReusedAndSplit) {
  RWFileManager fm(path.c_str());
  RWoffset a = fm.allocate(1024), b = fm.allocate(16);
  ASSERT_NE(a, 0);
  ASSERT_NE(b, 0);
  EXPECT_GE(b, a + 1024);
  Put(fm, b, "kept");
  EXPECT_TRUE(fm.deallocate(a));
  EXPECT_FALSE(fm.deallocate(a));      // twice
  EXPECT_FALSE(fm.deallocate(a + 4));  // not a block
  EXPECT_EQ(fm.allocate(16), a);       // best fit takes the front of the free block
  EXPECT_EQ(fm.allocate(16), a + 16 + 8);
  EXPECT_EQ(fm.blockSize(a), 16u);
  EXPECT_EQ(fm.allocate(0), 0);
  EXPECT_EQ(Get(fm, b, 4), "kept");
}

TEST_F(FileManagerTest, ReopenRebuildsTheFreeListAndMergesNeighbours) {
  RWoffset a, b, c;
  {
    RWFileManager fm(path.c_str());
    a = fm.allocate(16);
    b = fm.allocate(16);
    c = fm.allocate(32);
    Put(fm, c, "live record");
    fm.deallocate(a);
    fm.deallocate(b);
  }
  RWFileManager fm(path.c_str());
  EXPECT_EQ(fm.blockSize(c), 32u);
  EXPECT_EQ(fm.blockSize(a), 0u);
  EXPECT_EQ(fm.allocate(40), a);  // both free blocks and the header between them
  RWoffset d = fm.allocate(16);
  EXPECT_GT(d, c);                // nothing left before c
  EXPECT_EQ(Get(fm, c, 11), "live record");
}

TEST_F(FileManagerTest, ForeignOrDamagedFilesRaise) {
  vxtest::WriteFile(path, "some other file of any length");
  EXPECT_THROW(RWFileManager fm(path.c_str()), RWFileErr);
  std::filesystem::remove(path);
  {
    RWFileManager fm(path.c_str());
    fm.allocate(16);
  }
  {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(16 + 4);
    f.write("XXXX", 4);  // the first block's tag
  }
  EXPECT_THROW(RWFileManager fm(path.c_str()), RWFileErr);
  EXPECT_THROW(RWFileManager fm(dir.c_str()), RWFileErr);
  EXPECT_THROW(RWFileManager fm(""), RWFileErr);
}

// A labelled block tells its label after a reopen, and whether its last write completed.
TEST_F(FileManagerTest, LabelledBlocksTellTheirLabelAndWhetherTheyAreWhole) {
  RWoffset a, b, c;
  {
    RWFileManager fm(path.c_str());
    ASSERT_TRUE(fm.labelled());
    a = fm.allocate(32, "first", 5, "key-a");
    b = fm.allocate(32, "second", 6, "key-b");
    c = fm.allocate(16, "plain", 5);
    ASSERT_TRUE(a && b && c);
    EXPECT_GE(fm.blockSize(a), 32u);
    EXPECT_TRUE(fm.rewrite(a, "interim", 7));            // the label read back
    EXPECT_TRUE(fm.rewrite(a, "changed", 7, "key-a"));   // the label given
    EXPECT_FALSE(fm.rewrite(a, std::string(40, 'x').data(), 40));  // beyond the block
  }
  // One byte of b's data changes behind the manager's back.
  std::string data = vxtest::ReadFile(path);
  data[size_t(b) + 2] ^= 0x20;
  vxtest::WriteFile(path, data);

  RWFileManager fm(path.c_str());
  std::string label;
  bool whole = false;
  ASSERT_TRUE(fm.label(a, &label, &whole));
  EXPECT_EQ(label, "key-a");
  EXPECT_TRUE(whole);
  EXPECT_EQ(Get(fm, a, 7), "changed");
  EXPECT_EQ(fm.labelHash(a), RWFileManager::LabelHash("key-a"));
  ASSERT_TRUE(fm.label(b, &label, &whole));
  EXPECT_EQ(label, "key-b");
  EXPECT_FALSE(whole);
  EXPECT_FALSE(fm.label(c, &label, &whole));
  EXPECT_EQ(fm.labelHash(c), 0u);
  EXPECT_EQ(fm.usedOffsets(), (std::vector<RWoffset>{a, b, c}));

  // Freed, the block takes another label (or none).
  EXPECT_TRUE(fm.deallocate(a));
  RWoffset d = fm.allocate(16, "x", 1, "k");
  ASSERT_NE(d, 0);
  ASSERT_TRUE(fm.label(d, &label, &whole));
  EXPECT_EQ(label, "k");
}

TEST_F(FileManagerTest, ALabelledBlockCutShortIsNotWhole) {
  RWoffset a;
  {
    RWFileManager fm(path.c_str());
    ASSERT_NE(fm.allocate(16, "before", 6, "k0"), 0);
    a = fm.allocate(64, std::string(60, 'y').data(), 60, "k1");
  }
  std::filesystem::resize_file(path, std::filesystem::file_size(path) - 10);
  RWFileManager fm(path.c_str());
  std::string label;
  bool whole = true;
  ASSERT_TRUE(fm.label(a, &label, &whole));
  EXPECT_FALSE(whole);
}

// Files of the first version take no labels and work as before.
TEST_F(FileManagerTest, FilesOfTheFirstVersionTakeNoLabels) {
  RWoffset a;
  {
    RWFileManager fm(path.c_str());
    a = fm.allocate(16, "old", 3);
  }
  std::string data = vxtest::ReadFile(path);
  data[8] = 1;  // the version
  vxtest::WriteFile(path, data);
  RWoffset b;
  {
    RWFileManager fm(path.c_str());
    EXPECT_FALSE(fm.labelled());
    b = fm.allocate(16, "new", 3, "ignored");
    ASSERT_NE(b, 0);
    EXPECT_FALSE(fm.label(b, nullptr, nullptr));
    EXPECT_EQ(b - a, 16 + 8);
  }
  RWFileManager fm(path.c_str());
  EXPECT_FALSE(fm.labelled());
  EXPECT_EQ(Get(fm, b, 3), "new");
  data = vxtest::ReadFile(path);
  data[8] = 9;
  vxtest::WriteFile(path, data);
  EXPECT_THROW(RWFileManager again(path.c_str()), RWFileErr);
}

// New blocks go through a shared view of the file's tail, over zeros the file is grown by:
// the file as a process that died now would leave it opens with every block, and closing
// cuts the zeros off. Zeros followed by anything else are damage.
TEST_F(FileManagerTest, ZerosAheadOfTheLastBlockEndTheWalk) {
  std::vector<RWoffset> at;
  {
    RWFileManager fm(path.c_str());
    for (int i = 0; i < 3; ++i) at.push_back(fm.allocate(32, "data", 4, "key" + std::to_string(i)));
    ASSERT_GT(std::filesystem::file_size(path), size_t(at.back()) + 32);  // the zeros ahead
    RWFileManager seen(path.c_str());                                   // as left by a kill
    EXPECT_EQ(seen.usedOffsets(), at);
    EXPECT_EQ(Get(seen, at[2], 4), "data");
    RWoffset next = seen.allocate(16, "more", 4, "key3");
    EXPECT_EQ(next, at[2] + 32 + 8 + 16);  // right after the last block
  }
  EXPECT_EQ(std::filesystem::file_size(path), size_t(at[2] + 32));
  // A block whose bytes were stored but not its header (the process died between): gone.
  std::string data = vxtest::ReadFile(path);
  vxtest::WriteFile(path, data + std::string(8, '\0') + std::string(100, 'b') + std::string(4096, '\0'));
  {
    RWFileManager fm(path.c_str());
    EXPECT_EQ(fm.usedOffsets(), at);
    RWoffset next = fm.allocate(16, "c", 1, "k");
    EXPECT_EQ(Get(fm, next + 16, 8), std::string(8, '\0'));  // the bytes left there were wiped
  }
  data = vxtest::ReadFile(path);
  vxtest::WriteFile(path, data + std::string(4096, '\0') + "x");
  EXPECT_THROW(RWFileManager fm(path.c_str()), RWFileErr);
}

}  // namespace
