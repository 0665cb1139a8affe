/*
 * Unit tests of VXBTreeOnDisk and VXBTreeOnDiskIterator, each run against a store in its own
 * temporary directory. They cover slot sizing, persistence across reopen, in-place versus moving
 * updates, refused input, key building and breaking, prefix deletes, iteration order and its
 * independence from store calls made between steps, one iterator per process, sharing across
 * threads, file modes, the presentation guard and trace output. The StoreTest fixture opens the
 * store at <dir>/store with 10 and the separator " and supplies helpers that read a record, find
 * its slot size and find its handle.
 */
#include "pkgstore/vxbtree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"
#include "runtime/daduva/iexception.h"
#include "runtime/yrs/ras1.h"

namespace {

using vxtest::TempDir;

class StoreTest : public ::testing::Test {
 protected:
  std::string base() const { return dir / "store"; }
  std::unique_ptr<VXBTreeOnDisk> open() { return std::make_unique<VXBTreeOnDisk>(base().c_str(), 10, "\""); }

  static std::string Read(VXBTreeOnDisk& s, const char* key) {
    char buf[1024];
    int n = sizeof buf;
    if (!s.readRec(key, buf, n)) return "<none>";
    return std::string(buf, size_t(n));
  }
  // Takes two lookups: getRecInfo turns the key into a handle, then _getRecInfo turns the handle
  // into its slot size. Gives -1 when either fails, so a refused add shows as -1.
  static int Slot(VXBTreeOnDisk& s, const char* key) {
    VXRecHandle h = 0;
    int size = 0, slot = 0, rec = 0;
    if (!s.getRecInfo(key, h, size) || !s._getRecInfo(h, slot, rec)) return -1;
    return slot;
  }
  // Gives 0 for an absent key. Tests compare handles to tell whether a record stayed in its slot
  // or moved.
  static VXRecHandle Handle(VXBTreeOnDisk& s, const char* key) {
    VXRecHandle h = 0;
    return s.findRec(key, h) ? h : 0;
  }

  TempDir dir;
};

TEST_F(StoreTest, SlotSizesFollowTheRecordSize) {
  // Slot sizes are multiples of 16 up to 1024. For example, 11 bytes take a 16-byte slot and 12
  // bytes a 32-byte one. 1021 bytes get size 0, so the add is refused and Slot gives -1.
  struct Case { int n, slot; } cases[] = {{0, 16},    {11, 16},   {12, 32},   {27, 32},   {28, 48},
                                           {1000, 1008}, {1003, 1008}, {1004, 1024}, {1020, 1024}, {1021, 0}};
  auto s = open();
  // Long enough for the largest case; each add passes only c.n bytes of it.
  std::string data(1021, 'x');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(VXBTreeOnDisk::_slotSize(c.n), c.slot);
    std::string key = "K\"" + std::to_string(c.n);
    EXPECT_EQ(s->addRec(key.c_str(), data.c_str(), c.n), c.slot ? 1 : 0);
    EXPECT_EQ(Slot(*s, key.c_str()), c.slot ? c.slot : -1);
  }
}

TEST_F(StoreTest, RecordsSurviveReopenAndAreStoredAsText) {
  {
    auto s = open();
    ASSERT_TRUE(s->isOpen());
    // The two-part form joins top and app with the separator, so this stores under A"x, as the
    // read below shows.
    EXPECT_EQ(s->addRec("A", "x", "hello", 5), 1);
    EXPECT_EQ(s->addRec("A\"y", "ab\0cd", 5), 1);  // bytes after the NUL are stored as NULs
  }
  auto s = open();
  EXPECT_EQ(Read(*s, "A\"x"), "hello");
  EXPECT_EQ(Read(*s, "A\"y"), std::string("ab\0\0\0", 5));
  // With a buffer smaller than the record, readRec still succeeds, fills 3 bytes and sets n to 3.
  char small[3];
  int n = sizeof small;
  EXPECT_TRUE(s->readRec("A", "x", small, n));
  EXPECT_EQ(std::string(small, size_t(n)), "hel");
  EXPECT_EQ(Read(*s, "A\"z"), "<none>");
}

TEST_F(StoreTest, UpdateRewritesInPlaceWhenTheSlotFitsAndMovesOtherwise) {
  auto s = open();
  // 10 bytes take a 16-byte slot. The handle is kept so that an equal handle later shows the
  // record did not move.
  ASSERT_EQ(s->addRec("k\"a", "0123456789", 10), 1);
  VXRecHandle first = Handle(*s, "k\"a");
  EXPECT_EQ(Slot(*s, "k\"a"), 16);

  ASSERT_EQ(s->updateRec("k\"a", "abcdefghijkl", 12), 1);  // 12 + 4 fits 16
  EXPECT_EQ(Handle(*s, "k\"a"), first);
  EXPECT_EQ(Read(*s, "k\"a"), "abcdefghijkl");

  ASSERT_EQ(s->updateRec("k\"a", "abcdefghijklm", 13), 1);  // moves to a 32-byte slot
  VXRecHandle moved = Handle(*s, "k\"a");
  EXPECT_NE(moved, first);
  EXPECT_EQ(Slot(*s, "k\"a"), 32);
  EXPECT_EQ(Read(*s, "k\"a"), "abcdefghijklm");

  ASSERT_EQ(s->updateRec("k\"a", "xy", 2), 1);  // shorter: keeps the larger slot
  EXPECT_EQ(Handle(*s, "k\"a"), moved);
  EXPECT_EQ(Slot(*s, "k\"a"), 32);
  EXPECT_EQ(Read(*s, "k\"a"), "xy");

  // The old 16-byte slot was given back once the record had moved.
  ASSERT_EQ(s->addRec("k\"b", "short", 5), 1);
  EXPECT_EQ(Handle(*s, "k\"b"), first);
  EXPECT_EQ(Read(*s, "k\"a"), "xy");

  EXPECT_EQ(s->updateRec("k\"new", "fresh", 5), 1);  // a new key is added
  EXPECT_EQ(Read(*s, "k\"new"), "fresh");
}

TEST_F(StoreTest, AddOfAnExistingKeyFailsAndGivesItsSlotBack) {
  auto s = open();
  ASSERT_EQ(s->addRec("k\"a", "one", 3), 1);
  // A second add of the same key returns 0 and leaves the first value in place.
  EXPECT_EQ(s->addRec("k\"a", "two", 3), 0);
  EXPECT_EQ(Read(*s, "k\"a"), "one");
  ASSERT_EQ(s->addRec("k\"b", "three", 5), 1);
  ASSERT_EQ(s->addRec("k\"c", "four", 4), 1);
  // Slots are handed out in file order; the failed add's slot is the one k"b got: next to
  // k"a's 16-byte slot, past k"b's block header (8 bytes) and key label (16 bytes).
  EXPECT_LT(Handle(*s, "k\"b"), Handle(*s, "k\"c"));
  EXPECT_EQ(Handle(*s, "k\"b") - Handle(*s, "k\"a"), 16u + 8u + 16u);
}

TEST_F(StoreTest, RefusesWhatItCannotStore) {
  auto s = open();
  std::string big(1021, 'x');
  // 1021 bytes is past the largest slot, so both add and update refuse it.
  EXPECT_EQ(s->addRec("k\"a", big.c_str(), 1021), 0);
  EXPECT_EQ(s->updateRec("k\"a", big.c_str(), 1021), 0);
  // A null key, null data, a negative length and a 300-character key are each refused with 0.
  EXPECT_EQ(s->addRec(nullptr, "x", 1), 0);
  EXPECT_EQ(s->addRec("k\"a", nullptr, 1), 0);
  EXPECT_EQ(s->addRec("k\"a", "x", -1), 0);
  std::string longKey(300, 'k');
  EXPECT_EQ(s->addRec(longKey.c_str(), "x", 1), 0);

  // Builds a base path of exactly kMaxBase characters (the directory, a slash and enough 'b's).
  // Such a base does not open; one character shorter does.
  std::string tooLong = dir.str() + "/" + std::string(VXBTreeOnDisk::kMaxBase - dir.str().size() - 1, 'b');
  ASSERT_EQ(tooLong.size(), size_t(VXBTreeOnDisk::kMaxBase));
  VXBTreeOnDisk closed(tooLong.c_str(), 10, "\"");
  EXPECT_FALSE(closed.isOpen());
  EXPECT_EQ(closed.addRec("k\"a", "x", 1), 0);
  // A store that never opened still refuses adds but answers flushBuffer with 1.
  EXPECT_EQ(closed.flushBuffer(), 1);
  VXBTreeOnDisk opens(tooLong.substr(0, tooLong.size() - 1).c_str(), 10, "\"");
  EXPECT_TRUE(opens.isOpen());
}

TEST_F(StoreTest, KeysAreBuiltAndBrokenAtTheFirstSeparator) {
  auto s = open();
  EXPECT_EQ(s->buildKey("top", "app").str(), "top\"app");
  // A null top or app part gives an empty part beside the separator.
  EXPECT_EQ(s->buildKey(nullptr, "app").str(), "\"app");
  EXPECT_EQ(s->buildKey("top", nullptr).str(), "top\"");
  RWCString top, app;
  // Only the first separator splits; the rest, later separators included, stays in app.
  s->breakKey("a\"b\"c", top, app);
  EXPECT_EQ(top.str(), "a");
  EXPECT_EQ(app.str(), "b\"c");
  // With no separator the whole key goes to top and app is empty.
  s->breakKey("plain", top, app);
  EXPECT_EQ(top.str(), "plain");
  EXPECT_EQ(app.str(), "");
  // With an empty separator nothing is split.
  VXBTreeOnDisk none((dir / "other").c_str(), 10, "");
  none.breakKey("a\"b", top, app);
  EXPECT_EQ(top.str(), "a\"b");
}

TEST_F(StoreTest, DeleteAndDeleteAllByRawPrefix) {
  auto s = open();
  for (const char* k : {"AB\"1", "AB\"2", "ABC\"3", "AC\"4"}) ASSERT_EQ(s->addRec(k, "v", 1), 1);
  RWCString first;
  // findTopKey gives the first key that starts with the raw prefix.
  EXPECT_EQ(s->findTopKey("AB", first), 1);
  EXPECT_EQ(first.str(), "AB\"1");
  EXPECT_EQ(s->deleteRec("AB\"1"), 1);
  EXPECT_EQ(s->deleteRec("AB\"1"), 0);
  EXPECT_EQ(s->deleteAllRec("AB"), 1);  // the raw prefix takes ABC too
  EXPECT_EQ(s->findTopKey("AB", first), 0);
  EXPECT_EQ(Read(*s, "AC\"4"), "v");
  // A null prefix deletes nothing and returns 0.
  EXPECT_EQ(s->deleteAllRec(nullptr), 0);
}

// Collects the keys from the prefix `from`, or from the start when it is null, through the prefix
// `to` when given.
std::vector<std::string> Keys(VXBTreeOnDisk& s, const char* from, const char* to = nullptr) {
  std::vector<std::string> out;
  for (VXBTreeOnDiskIterator it(&s, from, to); it();) out.push_back(it.key());
  return out;
}

TEST_F(StoreTest, IteratorYieldsThePrefixRangeInByteOrder) {
  auto s = open();
  // Each record's value is its own key, so a value read through the iterator can be checked
  // against the key.
  for (const char* k : {"AC\"q", "AB\"y", "A\"1", "ABC\"z", "AB\"x", "AA\"0", "AB", "B\"b", "AB\xC3\"u"})
    ASSERT_EQ(s->addRec(k, k, int(strlen(k))), 1);
  // The prefix is raw bytes, so ABC"z is inside it. Bytes compare unsigned: '"' (0x22) sorts
  // before 'C' (0x43), and 0xC3 sorts last.
  EXPECT_EQ(Keys(*s, "AB"), (std::vector<std::string>{"AB", "AB\"x", "AB\"y", "ABC\"z", "AB\xC3\"u"}));
  // A second prefix extends the range through the keys that start with it, here AC"q.
  EXPECT_EQ(Keys(*s, "AB", "AC"), (std::vector<std::string>{"AB", "AB\"x", "AB\"y", "ABC\"z", "AB\xC3\"u", "AC\"q"}));
  EXPECT_EQ(Keys(*s, nullptr).size(), 9u);
  EXPECT_TRUE(Keys(*s, "Z").empty());

  // The prefix AB" selects only AB"x and AB"y.
  VXBTreeOnDiskIterator it(&s.operator*(), "AB\"");
  ASSERT_TRUE(it());
  int len = 0;
  const char* v = it.value(len);
  EXPECT_EQ(std::string(v, size_t(len)), "AB\"x");
  EXPECT_EQ(it.handle(), Handle(*s, "AB\"x"));
  // ++it steps on to AB"y. The next it() finds the range ended, and key, value and length then
  // read as null, null and 0.
  ASSERT_TRUE(++it);
  EXPECT_FALSE(it());
  EXPECT_EQ(it.key(), nullptr);
  EXPECT_EQ(it.value(len), nullptr);
  EXPECT_EQ(len, 0);
  it.reset();  // starts over at the first key of the range
  ASSERT_TRUE(it());
  EXPECT_STREQ(it.key(), "AB\"x");
}

TEST_F(StoreTest, IteratorIsUndisturbedByStoreOperationsBetweenSteps) {
  auto s = open();
  for (const char* k : {"AB\"1", "AB\"2", "AB\"3", "AB\"5", "AC\"1", "AA\"1"}) ASSERT_EQ(s->addRec(k, "v", 1), 1);
  std::vector<std::string> seen;
  VXBTreeOnDiskIterator it(s.get(), "AB");
  ASSERT_TRUE(it());
  seen.push_back(it.key());
  // Moves the index cursor elsewhere, changes records around and inside the range.
  EXPECT_EQ(Read(*s, "AC\"1"), "v");
  EXPECT_EQ(s->addRec("AB\"4", "v", 1), 1);
  EXPECT_EQ(s->updateRec("AA\"1", std::string(40, 'm').c_str(), 40), 1);
  RWCString k;
  s->findTopKey("AC", k);
  ASSERT_TRUE(it());
  seen.push_back(it.key());
  EXPECT_EQ(s->deleteRec("AB\"2"), 1);  // the current key goes away
  ASSERT_TRUE(it());
  seen.push_back(it.key());
  while (it()) seen.push_back(it.key());
  // The step after the current key was deleted lands on the next key, and AB"4, added mid-walk,
  // turns up in its place.
  EXPECT_EQ(seen, (std::vector<std::string>{"AB\"1", "AB\"2", "AB\"3", "AB\"4", "AB\"5"}));
}

TEST_F(StoreTest, NextTopSkipsToTheNextTopKey) {
  auto s = open();
  for (const char* k : {"A\"1", "A\"2", "AB\"1", "AB\"2", "ABC\"1", "B\"1", "B\"2"}) ASSERT_EQ(s->addRec(k, "v", 1), 1);
  std::vector<std::string> tops;
  VXBTreeOnDiskIterator it(s.get());
  EXPECT_FALSE(it.nextTop());  // only after a step
  while (it()) {
    tops.push_back(it.key());
    // After nextTop, the loop's next it() yields the first key of the following top part. A, AB
    // and ABC count as separate tops though they share leading bytes.
    it.nextTop();
  }
  EXPECT_EQ(tops, (std::vector<std::string>{"A\"1", "AB\"1", "ABC\"1", "B\"1"}));
}

TEST_F(StoreTest, OneIteratorAtATimePerProcess) {
  auto s = open();
  ASSERT_EQ(s->addRec("A\"1", "v", 1), 1);
  std::atomic<bool> second{false};
  std::thread other;
  {
    VXBTreeOnDiskIterator first(s.get());
    // While `first` lives, this thread's iterator constructor blocks. After 100 ms `second` is
    // still false, and leaving the scope destroys `first` and lets it through.
    other = std::thread([&] {
      VXBTreeOnDiskIterator it(s.get());
      second = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(second.load());
  }
  other.join();
  EXPECT_TRUE(second.load());
  // An iterator over no store yields nothing.
  VXBTreeOnDiskIterator none(nullptr);
  EXPECT_FALSE(none());
}

TEST_F(StoreTest, ThreadsShareOneStore) {
  auto s = open();
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  // Each writer updates 50 keys of its own, with sizes from 1 to 200 bytes so records grow, shrink
  // and move, and reads each one back. A fifth thread walks the whole store 20 times meanwhile.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        std::string key = "T" + std::to_string(t) + "\"" + std::to_string(i % 50);
        std::string v(size_t(1 + (i * 13) % 200), char('a' + t));
        if (!s->updateRec(key.c_str(), v.c_str(), int(v.size()))) ++failures;
        if (Read(*s, key.c_str()) != v) ++failures;
      }
    });
  }
  threads.emplace_back([&] {
    for (int round = 0; round < 20; ++round) {
      std::string previous;
      for (VXBTreeOnDiskIterator it(s.get()); it();) {
        if (std::string(it.key()) <= previous) ++failures;  // strictly ascending, never repeated
        previous = it.key();
      }
    }
  });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  // 4 writers times 50 keys each is 200 keys.
  EXPECT_EQ(Keys(*s, nullptr).size(), 200u);
}

// Gives the permission bits, or 0 when stat fails.
mode_t Mode(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

TEST_F(StoreTest, FilesAreReadOnlyWhileClosedAndWritableWhileOpen) {
  // These equal the owner read and write bits, 0400 and 0200 in octal.
  EXPECT_EQ(MOD_READ, 0x100);
  EXPECT_EQ(MOD_WRITE, 0x80);
  {
    auto s = open();
    EXPECT_EQ(s->keyFileName().str(), base() + ".idx");
    EXPECT_EQ(Mode(base() + ".dat") & 0600, 0600u);
  }
  // Once closed, no one holds write permission on either file.
  EXPECT_EQ(Mode(base() + ".dat") & 0222, 0u);
  EXPECT_EQ(Mode(base() + ".idx") & 0222, 0u);
  EXPECT_NE(Mode(base() + ".idx") & 0400, 0u);  // still readable
  {
    auto s = open();
    EXPECT_EQ(Mode(base() + ".idx") & 0600, 0600u);
    EXPECT_EQ(s->addRec("k\"a", "v", 1), 1);
  }
  // ChangeFileMode returns 0 and makes the file writable again; for a missing file it returns -1.
  EXPECT_EQ(ChangeFileMode((base() + ".dat").c_str(), MOD_WRITE), 0);
  EXPECT_EQ(Mode(base() + ".dat") & 0600, 0600u);
  EXPECT_EQ(ChangeFileMode((dir / "missing").c_str(), MOD_WRITE), -1);
}

// A presentation check that turns down every record.
bool Reject(const char*) { return false; }

TEST_F(StoreTest, PresentationGuardRefusesOrRaisesForCorruptedRecords) {
  auto s = open();
  const char* guarded = "T/5/x/24\"Presentation";
  ASSERT_EQ(s->addRec(guarded, "good", 4), 1);
  vxbtree_internal::SetPresentationCheck(&Reject);
  // In this table a key is guarded when its app part is exactly Presentation or DefPresentation
  // and its top part has /5/ before 24. Reversed order, other case or a suffix leave the key
  // unguarded.
  struct Case { const char* key; bool guarded; } cases[] = {
      {"T/5/x/24\"Presentation", true}, {"a/5/24\"DefPresentation", true}, {"a/24/5/\"Presentation", false},
      {"a/5/24\"presentation", false},   {"a/5/24\"Presentation2", false}, {"plain\"Presentation", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(s->updateRec(c.key, "data", 4), c.guarded ? 0 : 1);
  }
  // Adds of a guarded key are refused too, as is the read below.
  EXPECT_EQ(s->addRec("Z/5/24\"Presentation", "data", 4), 0);
  char buf[16];
  int n = sizeof buf;
  EXPECT_EQ(s->readRec(guarded, buf, n), 0);

  // With _Fpers set to 1 the guard raises IAccessError instead of returning 0, and the error's
  // first location names readRec's signature.
  _Fpers = 1;
  EXPECT_THROW(s->addRec("Z/5/24\"Presentation", "data", 4), IAccessError);
  n = sizeof buf;
  try {
    s->readRec(guarded, buf, n);
    ADD_FAILURE() << "no error raised";
  } catch (const IAccessError& e) {
    ASSERT_GE(e.locationCount(), 1u);
    EXPECT_STREQ(e.locationAtIndex(0)->functionName(), "VXBTreeOnDisk::readRec(const char*,char*,int&)");
  }
  // Both globals are restored for later tests. The refused update left the record as "good".
  _Fpers = 0;
  vxbtree_internal::SetPresentationCheck(nullptr);
  n = sizeof buf;
  EXPECT_EQ(s->readRec(guarded, buf, n), 1);
  EXPECT_EQ(std::string(buf, size_t(n)), "good");
}

TEST_F(StoreTest, TraceLinesShowRecordDataByItsSize) {
  auto s = open();
  // Turns on detail class 0x01 of the VXBTREE unit, so record data is traced.
  yrs::SetTraceLevel("ERROR (UNIT:VXBTREE 0x01)");
  {
    yrs::TraceCapture capture;
    const char data[] = "abcdefgh";  // only the first 3 bytes are the record
    ASSERT_EQ(s->updateRec("k\"a", data, 3), 1);
    char buf[16];
    int n = sizeof buf;
    ASSERT_EQ(s->readRec("k\"a", buf, n), 1);
    EXPECT_TRUE(capture.Contains("Update Record Key(k\"a), Size(3), Data(abc)"));
    EXPECT_TRUE(capture.Contains("Key(k\"a), Size(3), Data(abc)"));
    // No trace line shows more than the 3 bytes the size gives.
    EXPECT_FALSE(capture.Contains("abcd"));
  }
  yrs::SetTraceLevel("");
}

}  // namespace
