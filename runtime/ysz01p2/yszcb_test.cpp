/*
 * Exercises the on-disk key index through its C-style calls, using a file in a fresh temporary
 * directory for each test. Tests create or reopen the index, change keys, then close and reopen it
 * to check what the log on disk gives back. The fixture's helpers build an index from key/offset
 * pairs, read the cursor's key, and list every key as "key=offset" by walking yszcbhd and then
 * yszcbnxt. One test spoils the file's bytes directly to check how opening tells damage from a
 * torn last entry.
 */
#include "runtime/ysz01p2/yszcb.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace {

class IndexTest : public ::testing::Test {
 protected:
  IndexTest() {
    dir = m_tmp.str();
    path = dir + "/t.idx";
  }

  // yszcbcrt refuses a path that already holds data, so a test that creates twice must remove the
  // file first.
  YSZCB_HANDLE Create(std::vector<std::pair<std::string, uint32_t>> keys) {
    YSZCB_HANDLE ix = yszcbcrt(path.c_str(), 0, 512);
    EXPECT_NE(ix, nullptr);
    for (auto& [k, off] : keys) EXPECT_EQ(yszcbins(ix, k.data(), int(k.size()), off, 0), YSZCB_OK);
    return ix;
  }
  static std::string Key(YSZCB_HANDLE ix) {
    char buf[256];
    return yszcbkey(ix, buf, sizeof buf) == YSZCB_OK ? buf : "<none>";
  }
  // All moves the cursor and leaves it past the last key, so tests that use the cursor afterwards
  // must place it again.
  static std::vector<std::string> All(YSZCB_HANDLE ix) {
    std::vector<std::string> out;
    uint32_t off;
    if (yszcbhd(ix, &off) != YSZCB_OK) return out;
    do out.push_back(Key(ix) + "=" + std::to_string(off));
    while (yszcbnxt(ix, &off) == YSZCB_OK);
    return out;
  }

  vxtest::TempDir m_tmp;
  std::string dir, path;
};

TEST_F(IndexTest, FindPlacesTheCursor) {
  YSZCB_HANDLE ix = Create({{"d", 4}, {"b", 2}, {"f", 6}, {"dd", 44}});
  struct Case { std::string key; int result; std::string at; uint32_t offset; } cases[] = {
      {"d", YSZCB_FOUND, "d", 4},    {"c", YSZCB_NOTFOUND, "d", 4}, {"de", YSZCB_NOTFOUND, "f", 6},
      {"", YSZCB_NOTFOUND, "b", 2},  {"g", YSZCB_EOI, "<none>", 0}, {"\xff", YSZCB_EOI, "<none>", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    uint32_t off = 0;
    EXPECT_EQ(yszcbfnd(ix, c.key.data(), int(c.key.size()), &off), c.result);
    EXPECT_EQ(Key(ix), c.at);
    // On EOI the offset is not written, so it is only compared for positive results.
    if (c.result > 0) {
      EXPECT_EQ(off, c.offset);
    }
  }
  EXPECT_EQ(All(ix), (std::vector<std::string>{"b=2", "d=4", "dd=44", "f=6"}));
  char small[2];
  yszcbhd(ix, nullptr);
  // A 2-byte buffer holds "b" and its NUL; after two steps the cursor is on "dd", which needs 3.
  EXPECT_EQ(yszcbkey(ix, small, 2), YSZCB_OK);  // "b" and its NUL
  yszcbnxt(ix, nullptr);
  yszcbnxt(ix, nullptr);
  EXPECT_EQ(yszcbkey(ix, small, 2), YSZCB_ERROR);  // "dd" does not fit
  yszcbclo(ix);
}

TEST_F(IndexTest, ChangesAndTheirRefusals) {
  YSZCB_HANDLE ix = Create({{"a", 1}, {"b", 2}});
  // A duplicate insert answers 0, not an error, and keeps the offset 1 that the delete below
  // matches.
  EXPECT_EQ(yszcbins(ix, "a", 1, 9, 0), 0);
  EXPECT_EQ(yszcbins(ix, "", 0, 9, 0), YSZCB_ERROR);
  std::string big(256, 'k');
  // 256 bytes is one past YSZCB_MAXKEY; 255 is accepted.
  EXPECT_EQ(yszcbins(ix, big.data(), 256, 9, 0), YSZCB_ERROR);
  EXPECT_EQ(yszcbins(ix, big.data(), 255, 9, 0), YSZCB_OK);
  EXPECT_EQ(yszcbdel(ix, "a", 1, 7), 0);  // wrong offset
  EXPECT_EQ(yszcbdel(ix, "a", 1, 1), YSZCB_OK);
  EXPECT_EQ(yszcbdel(ix, "a", 1, 1), 0);
  EXPECT_EQ(yszcbmod(ix, "b", 1, 3, "b", 1, 5, 0), 0);  // wrong old offset
  EXPECT_EQ(yszcbmod(ix, "b", 1, 2, "b", 1, 5, 0), YSZCB_OK);
  // The rename is logged as one move entry; the count of 2 is "c" and the long key.
  EXPECT_EQ(yszcbmod(ix, "b", 1, 5, "c", 1, 6, 0), YSZCB_OK);
  EXPECT_EQ(yszcbcnt(ix), 2);
  yszcbclo(ix);
  ix = yszcbopn(path.c_str(), 2, 0);
  ASSERT_NE(ix, nullptr);
  EXPECT_EQ(All(ix), (std::vector<std::string>{"c=6", big.substr(0, 255) + "=9"}));
  yszcbclo(ix);
}

TEST_F(IndexTest, MarkSurvivesOtherCursorMovesAndTheDeletionOfItsKey) {
  YSZCB_HANDLE ix = Create({{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}});
  uint32_t off = 0;
  ASSERT_EQ(yszcbfnd(ix, "b", 1, &off), YSZCB_FOUND);
  ASSERT_EQ(yszcbmrk(ix), YSZCB_OK);
  // Moving the cursor elsewhere leaves the mark on "b".
  yszcbfnd(ix, "d", 1, &off);
  ASSERT_EQ(yszcbfmk(ix, &off), YSZCB_OK);
  EXPECT_EQ(Key(ix), "b");
  EXPECT_EQ(yszcbnxt(ix, &off), YSZCB_OK);
  EXPECT_EQ(Key(ix), "c");

  yszcbmrk(ix);                            // at c
  // Deleting the cursor's own key moves the cursor onto "d" and flags it as sitting just before
  // it, so the following yszcbnxt takes "d" itself instead of skipping to the key after.
  EXPECT_EQ(yszcbdel(ix, "c", 1, 3), 1);   // the cursor's own key goes
  EXPECT_EQ(yszcbnxt(ix, &off), YSZCB_OK);  // lands on the next key, skipping none
  EXPECT_EQ(Key(ix), "d");
  // The marked "c" is gone, so the cursor goes just before the next greater key "d". Key already
  // reads "d", yet the next yszcbnxt stays on it.
  ASSERT_EQ(yszcbfmk(ix, &off), YSZCB_OK);  // the marked key is gone: just before d
  EXPECT_EQ(Key(ix), "d");
  EXPECT_EQ(off, 4u);
  EXPECT_EQ(yszcbnxt(ix, &off), YSZCB_OK);
  EXPECT_EQ(Key(ix), "d");
  EXPECT_EQ(yszcbnxt(ix, &off), YSZCB_EOI);
  yszcbclo(ix);
}

TEST_F(IndexTest, AHalfWrittenLastEntryIsDroppedOnOpen) {
  YSZCB_HANDLE ix = Create({{"a", 1}, {"b", 2}});
  yszcbclo(ix);
  auto size = std::filesystem::file_size(path);
  // The cut leaves b's entry shorter than its header says, so opening drops it as torn and cuts
  // the file back to the end of a's entry; "c" is then written where b's fragment was.
  std::filesystem::resize_file(path, size - 3);  // the entry of b cut short
  ix = yszcbopn(path.c_str(), 2, 0);
  ASSERT_NE(ix, nullptr);
  EXPECT_EQ(All(ix), (std::vector<std::string>{"a=1"}));
  EXPECT_EQ(yszcbins(ix, "c", 1, 3, 0), YSZCB_OK);
  yszcbclo(ix);
  ix = yszcbopn(path.c_str(), 2, 0);
  EXPECT_EQ(All(ix), (std::vector<std::string>{"a=1", "c=3"}));
  yszcbclo(ix);
}

// Damage is told from a torn last entry: the entries after it are read, nothing is cut
// away, and yszcbdmg says so.
TEST_F(IndexTest, DamagedEntriesAreSkippedAndReportedTornTailsDropped) {
  constexpr int kKeys = 20;
  // With kEntry 19, entryAt(i) is 16 + 19 × i; for example, entryAt(10) is 206. Offset 6 is the
  // key-length field, 12 the offset field, and 16..18 the key. Every one of these is covered by
  // the checksum, which sits in the first four bytes.
  constexpr size_t kEntry = 16 + 3;  // header and a 3-byte key
  auto entryAt = [](int i) { return 16 + kEntry * size_t(i); };
  struct Case {
    const char* name;
    std::function<void(std::string&)> spoil;
    std::vector<int> lost;  // keys no longer found
    long regions;
    bool torn;
    bool sizeKept;
  } cases[] = {
      {"byte changed in the middle", [&](std::string& d) { d[entryAt(10) + 17] ^= 0x20; }, {10}, 1, false, true},
      {"length field changed in the middle", [&](std::string& d) { d[entryAt(5) + 6] = 0x7F; }, {5}, 1, false, true},
      {"two damaged stretches", [&](std::string& d) { d[entryAt(3)] ^= 1; d[entryAt(12) + 12] ^= 1; }, {3, 12}, 2,
       false, true},
      {"last entry changed", [&](std::string& d) { d[entryAt(kKeys - 1) + 16] ^= 1; }, {kKeys - 1}, 1, false, true},
      {"last entry cut short", [&](std::string& d) { d.resize(d.size() - 2); }, {kKeys - 1}, 0, true, false},
      {"cut to half", [&](std::string& d) { d.resize(entryAt(kKeys / 2) + 7); },
       {10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path);
    std::vector<std::pair<std::string, uint32_t>> keys;
    // Keys "k00" to "k19" are all 3 bytes, so every entry is kEntry long and their byte order
    // matches i; each key's offset is its own i.
    for (int i = 0; i < kKeys; ++i) keys.push_back({"k" + std::string(i < 10 ? "0" : "") + std::to_string(i), uint32_t(i)});
    yszcbclo(Create(keys));
    std::string data = vxtest::ReadFile(path);
    c.spoil(data);
    vxtest::WriteFile(path, data);

    YSZCB_HANDLE ix = yszcbopn(path.c_str(), 2, 0);
    ASSERT_NE(ix, nullptr);
    std::vector<std::string> expected;
    for (int i = 0; i < kKeys; ++i) {
      if (std::find(c.lost.begin(), c.lost.end(), i) == c.lost.end())
        expected.push_back(keys[size_t(i)].first + "=" + std::to_string(i));
    }
    EXPECT_EQ(All(ix), expected);
    YszcbDamage d;
    EXPECT_EQ(yszcbdmg(ix, &d), c.regions ? 1 : 0);
    EXPECT_EQ(d.damagedRegions, c.regions);
    EXPECT_EQ(d.tornTail, c.torn);
    if (c.regions) {
      EXPECT_GT(d.damagedBytes, 0u);
    }
    // Damage stays in the file; only a torn tail is cut off.
    EXPECT_EQ(std::filesystem::file_size(path) == data.size(), c.sizeKept);

    // What is written afterwards survives the next open beside everything that was read.
    EXPECT_EQ(yszcbins(ix, "new", 3, 99, 0), YSZCB_OK);
    yszcbclo(ix);
    ix = yszcbopn(path.c_str(), 2, 0);
    ASSERT_NE(ix, nullptr);
    expected.push_back("new=99");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(All(ix), expected);
    EXPECT_EQ(yszcbdmg(ix, &d), c.regions ? 1 : 0);
    yszcbclo(ix);
  }
}

// A created index is at least 16 bytes, so yszcbcrt refuses it. The 19-byte text is also too long
// to create over, and opening rejects it because its first 8 bytes are not the index's magic.
TEST_F(IndexTest, CreateNeverOverwritesAnIndexOrOtherData) {
  yszcbclo(Create({{"a", 1}}));
  EXPECT_EQ(yszcbcrt(path.c_str(), 0, 512), nullptr);
  std::string other = dir + "/other";
  FILE* f = fopen(other.c_str(), "w");
  fputs("not an index at all", f);
  fclose(f);
  EXPECT_EQ(yszcbopn(other.c_str(), 2, 0), nullptr);
  EXPECT_EQ(yszcbcrt(other.c_str(), 0, 512), nullptr);
  EXPECT_EQ(yszcbopn((dir + "/missing").c_str(), 2, 0), nullptr);
}

TEST_F(IndexTest, ALogOfSupersededEntriesIsCompacted) {
  YSZCB_HANDLE ix = Create({{"a", 0}, {"b", 0}});
  // Two inserts and 5000 moves leave 5002 entries for 2 keys, well above the threshold of 2 × 2 +
  // 1024. yszcbfls therefore rewrites the log from about 85,050 bytes to 16 + 2 × 17 = 50.
  for (uint32_t i = 1; i <= 5000; ++i) ASSERT_EQ(yszcbmod(ix, "a", 1, i - 1, "a", 1, i, 0), YSZCB_OK);
  auto before = std::filesystem::file_size(path);
  EXPECT_EQ(yszcbfls(ix), YSZCB_OK);
  EXPECT_LT(std::filesystem::file_size(path), before / 100);
  EXPECT_EQ(yszcbins(ix, "c", 1, 7, 0), YSZCB_OK);  // writing goes on in the new file
  yszcbclo(ix);
  ix = yszcbopn(path.c_str(), 2, 0);
  EXPECT_EQ(All(ix), (std::vector<std::string>{"a=5000", "b=0", "c=7"}));
  yszcbclo(ix);
}

// With gathered writes a change is in the file only once its block is written: another
// handle on the file sees nothing before that.
TEST_F(IndexTest, GatheredEntriesReachTheFileInBlocks) {
  // An empty index: the file holds only its 16-byte header until entries are written.
  YSZCB_HANDLE ix = Create({});
  ASSERT_EQ(yszcbdly(ix, 1 << 16), YSZCB_OK);
  for (const char* k : {"b", "a", "c"}) ASSERT_EQ(yszcbins(ix, k, 1, 16, 0), YSZCB_OK);
  ASSERT_EQ(yszcbdel(ix, "c", 1, 16), YSZCB_OK);
  auto onDisk = [&] {
    // A read-only handle (mode 0) sees only what has reached the file.
    YSZCB_HANDLE ro = yszcbopn(path.c_str(), 0, 0);
    EXPECT_NE(ro, nullptr);
    auto all = All(ro);
    yszcbclo(ro);
    return all;
  };
  EXPECT_TRUE(onDisk().empty());
  EXPECT_EQ(All(ix), (std::vector<std::string>{"a=16", "b=16"}));
  // The four gathered entries, including the delete of "c", go out in one write.
  ASSERT_EQ(yszcbwrt(ix), YSZCB_OK);
  EXPECT_EQ(onDisk(), (std::vector<std::string>{"a=16", "b=16"}));

  // A small block: each entry that would overflow it writes the ones before.
  ASSERT_EQ(yszcbdly(ix, 40), YSZCB_OK);
  // With a 40-byte block, "d" waits at 17 bytes and "e" brings it to 34. "f" would make 51, so "d"
  // and "e" are written first and "f" waits.
  for (const char* k : {"d", "e", "f"}) ASSERT_EQ(yszcbins(ix, k, 1, 32, 0), YSZCB_OK);
  EXPECT_EQ(onDisk().size(), 4u);  // d and e (17 bytes each) filled a block; f waits
  // Closing writes the waiting "f", so a fifth key appears on disk.
  ASSERT_EQ(yszcbclo(ix), YSZCB_OK);
  EXPECT_EQ(onDisk().size(), 5u);
}

}  // namespace
