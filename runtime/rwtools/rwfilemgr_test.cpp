#include "runtime/rwtools/rwfilemgr.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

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

}  // namespace
