// Lists, ordered arrays and the case functions.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "agent/messaging/internal/ygtballoc.h"
#include "agent/messaging/ygtbulck.h"
#include "agent/messaging/ygtbulst.h"
#include "agent/messaging/ygtbuoar.h"
#include "agent/messaging/ygtbustr.h"
#include "runtime/yrs/ras1.h"

namespace {

// Values are small integers; the destroy function records them.
std::vector<intptr_t>* g_destroyed = nullptr;
// Appends each destroyed value, so tests check both which values were destroyed and in what order.
void Record(void* v) { g_destroyed->push_back(reinterpret_cast<intptr_t>(v)); }
void* V(intptr_t i) { return reinterpret_cast<void*>(i); }

// The iterator ends on return; when it is the list's only one, that completes pending removals.
std::vector<intptr_t> Walk(LinkedList& list) {
  std::vector<intptr_t> out;
  LinkedListIter it(&list);
  while (void* v = it.Next()) out.push_back(reinterpret_cast<intptr_t>(v));
  return out;
}

class Lists : public ::testing::Test {
 protected:
  void SetUp() override { g_destroyed = &destroyed; }
  void TearDown() override { g_destroyed = nullptr; }
  std::vector<intptr_t> destroyed;
};

TEST_F(Lists, InsertionOrders) {
  struct Case {
    const char* name;
    std::vector<std::pair<char, intptr_t>> ops;  // 'a' AddEntry, 'p' AppendEntry, 'r' RemoveEntry
    std::vector<intptr_t> walk;
  } cases[] = {
      {"add puts first", {{'a', 1}, {'a', 2}}, {2, 1}},
      {"append puts last", {{'p', 1}, {'p', 2}}, {1, 2}},
      {"mixed", {{'p', 1}, {'a', 2}, {'p', 3}, {'a', 4}}, {4, 2, 1, 3}},
      {"remove of a twice-held value takes the one nearer the head", {{'p', 7}, {'p', 8}, {'p', 7}, {'r', 7}}, {8, 7}},
      {"remove of the head", {{'p', 1}, {'p', 2}, {'r', 1}}, {2}},
      {"remove of the only element", {{'p', 1}, {'r', 1}}, {}},
  };
  // Trace of "mixed": p1 gives 1; a2 puts 2 before it; p3 goes to the tail, 2,1,3; a4 heads it,
  // 4,2,1,3. In the twice-held case the first 7 from the head goes, leaving 8,7.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinkedList list(nullptr, nullptr);
    for (auto [op, v] : c.ops) {
      int status = op == 'a' ? list.AddEntry(V(v)) : op == 'p' ? list.AppendEntry(V(v)) : list.RemoveEntry(V(v));
      EXPECT_EQ(status, 0) << op << v;
    }
    EXPECT_EQ(Walk(list), c.walk);
    // The count kept by insert and remove must equal the number of live elements a walk finds.
    EXPECT_EQ(list.NumEntries(), c.walk.size());
    EXPECT_EQ(list.First(), c.walk.empty() ? nullptr : V(c.walk[0]));
  }
}

TEST_F(Lists, RemovalWhileIteratorsWalkIsPendingUntilTheLastEnds) {
  LinkedList list(Record);
  for (intptr_t i = 1; i <= 4; ++i) list.AppendEntry(V(i));
  {
    LinkedListIter outer(&list);
    EXPECT_EQ(outer.Next(), V(1));
    EXPECT_EQ(outer.Next(), V(2));
    {
      // A second iterator: removals by either stay pending until both end.
      LinkedListIter inner(&list);
      EXPECT_EQ(inner.Next(), V(1));
      EXPECT_EQ(inner.Remove(), 0);          // 1, pending
      EXPECT_EQ(outer.Remove(), 0);          // 2, pending
      EXPECT_EQ(outer.Remove(), 0);          // again: nothing more happens
      EXPECT_EQ(list.NumEntries(), 2);       // drops at once
      EXPECT_EQ(inner.Removed(), 1);
      EXPECT_EQ(inner.Next(), V(3));         // pending elements are skipped
      // The head's removal is pending: RemoveFirst gives it again and changes nothing.
      EXPECT_EQ(list.First(), V(1));
      EXPECT_EQ(list.RemoveFirst(), V(1));
      EXPECT_EQ(list.NumEntries(), 2);
      // OnList and RemoveEntry skip flagged elements, so 1 is not found and removing 2 again
      // reports 2.
      EXPECT_EQ(list.OnList(V(1)), 0);
      EXPECT_EQ(list.RemoveEntry(V(2)), 2);
    }
    EXPECT_TRUE(destroyed.empty());          // outer still lives
    EXPECT_EQ(outer.Next(), V(3));           // the walk goes on past the removed current
    EXPECT_EQ(outer.Next(), V(4));
    EXPECT_EQ(outer.Next(), nullptr);
    EXPECT_EQ(outer.Next(), V(3));           // and starts over at the (new) head
  }
  // outer was the last iterator: its end swept the ring from head 1, destroying 1 then 2.
  EXPECT_EQ(destroyed, (std::vector<intptr_t>{1, 2}));
  EXPECT_EQ(Walk(list), (std::vector<intptr_t>{3, 4}));
  LinkedListIter idle(&list);
  EXPECT_EQ(idle.Remove(), 2);               // no current element
  EXPECT_EQ(idle.Current(), nullptr);
}

TEST_F(Lists, PendingRemovalOfEveryElementEmptiesTheRing) {
  LinkedList list(Record);
  for (intptr_t i = 1; i <= 3; ++i) list.AppendEntry(V(i));
  {
    // Every element gets flagged, so Clear then finds only flagged ones and changes nothing.
    LinkedListIter it(&list);
    while (it.Next()) it.Remove();
    list.Clear();
  }
  // The sweep has count 0 and mark 3, so three steps free 1, 2 and then 3, which, alone in its
  // ring by then, empties it.
  EXPECT_EQ(destroyed.size(), 3u);
  EXPECT_EQ(list.NumEntries(), 0);
  EXPECT_EQ(list.First(), nullptr);
  // An emptied list takes new entries as a fresh one does.
  EXPECT_EQ(list.AppendEntry(V(9)), 0);
  EXPECT_EQ(Walk(list), (std::vector<intptr_t>{9}));
}

TEST_F(Lists, ResetAndCopiedIteratorsBalanceTheCount) {
  LinkedList list(Record);
  list.AppendEntry(V(1));
  list.AppendEntry(V(2));
  {
    LinkedListIter it(&list);
    it.Next();
    it.Next();
    // The next Next starts over at the head.
    it.Reset();
    EXPECT_EQ(it.Next(), V(1));
    // copy starts at it's place, 1, and registers a second iterator.
    LinkedListIter copy(it);
    EXPECT_EQ(copy.Next(), V(2));
    copy.Remove();
  }
  // Both iterators ended: the removal completed, so the count of iterators came back to 0.
  EXPECT_EQ(destroyed, (std::vector<intptr_t>{2}));
  // No iterator remains, so RemoveFirst frees and destroys 1 at once.
  list.RemoveFirst();
  EXPECT_EQ(destroyed, (std::vector<intptr_t>{2, 1}));
}

TEST_F(Lists, DestroyedUnderLiveIteratorsFreesEveryElementAtEveryLevel) {
  for (const char* level : {"ERROR", "NONE", "ALL"}) {
    SCOPED_TRACE(level);
    destroyed.clear();
    yrs::SetTraceLevel(level);
    yrs::TraceCapture trace;
    // On the heap, so the list can be deleted while an iterator is still registered.
    auto* list = new LinkedList(Record);
    list->AppendEntry(V(1));
    list->AppendEntry(V(2));
    auto* it = new LinkedListIter(list);
    it->Next();
    it->Remove();
    // The destructor logs, zeroes the iterator count and clears, freeing the pending 1 and the
    // live 2.
    delete list;
    EXPECT_EQ(destroyed.size(), 2u);
    EXPECT_EQ(trace.Contains("with 1 iterators still using it."), std::string(level) != "NONE");
    ::operator delete(it);  // its list is gone; only its storage goes
  }
  yrs::SetTraceLevel("ERROR");
}

TEST_F(Lists, NoElementLeavesTheListUnchanged) {
  LinkedList list(nullptr, nullptr);
  list.AppendEntry(V(1));
  std::vector<void*> held;
  // Exhaust the element pool's free list, then make the next chunk impossible.
  {
    agtbase::internal::ScopedAllocFailure fail("MemPool");
    for (;;) {
      // Once the pool has nothing, the noexcept operator new yields null and no element is built.
      LinkedListElem* e = new LinkedListElem(V(0), nullptr);
      if (!e) break;
      held.push_back(e);
    }
    // Both inserts get null from new and report 1 without touching the list.
    EXPECT_EQ(list.AddEntry(V(2)), 1);
    EXPECT_EQ(list.AppendEntry(V(3)), 1);
  }
  EXPECT_EQ(Walk(list), (std::vector<intptr_t>{1}));
  // Each held element is a ring of one, so its destructor unlinks nothing else and delete returns
  // it to the pool.
  for (void* e : held) delete static_cast<LinkedListElem*>(e);
}

TEST_F(Lists, ListWithALockOfItsCallerAndCopies) {
  VXAGF_Lock lock;
  LinkedList list(&lock, Record);
  list.AppendEntry(V(1));
  list.AppendEntry(V(2));
  {
    LinkedList copy(list);
    EXPECT_EQ(Walk(copy), (std::vector<intptr_t>{1, 2}));
    // The copy has no destroy function, so freeing its element calls no Record.
    copy.RemoveFirst();
  }
  EXPECT_TRUE(destroyed.empty());  // the copy destroys no value of the original
  EXPECT_EQ(Walk(list), (std::vector<intptr_t>{1, 2}));
}

// Threads adding, removing and iterating one list.
TEST_F(Lists, ThreadsShareOneList) {
  std::atomic<int> destroyedCount{0};
  // Static, so the capture-less lambda, converted to the destroy function pointer, can reach the
  // counter.
  static std::atomic<int>* counter;
  counter = &destroyedCount;
  {
    LinkedList list([](void*) { counter->fetch_add(1); });
    constexpr int kThreads = 4, kRounds = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&list, t] {
        for (int i = 0; i < kRounds; ++i) {
          // Values run from 1 to 8000, unique across threads.
          intptr_t v = t * kRounds + i + 1;
          list.AppendEntry(V(v));
          if (i % 3 == 0) {
            LinkedListIter it(&list);
            int seen = 0;
            while (void* x = it.Next()) {
              // Multiples of 7 are flagged while walks live; another thread may then fail
              // RemoveEntry on them or get a flagged head back from RemoveFirst.
              if (reinterpret_cast<intptr_t>(x) % 7 == 0) it.Remove();
              // Caps each walk at 51 values.
              if (++seen > 50) break;
            }
          }
          if (i % 2 == 0) list.RemoveEntry(V(v));
          else list.RemoveFirst();
        }
      });
    }
    for (auto& t : threads) t.join();
    // With every iterator gone, all pending removals were swept, so the count matches a walk.
    EXPECT_EQ(list.NumEntries(), Walk(list).size());
  }
  // Each of the 8000 values is destroyed once, whether removed, swept or cleared by the list's
  // destructor.
  EXPECT_EQ(destroyedCount.load(), 4 * 2000);
}

TEST(OrderedArrays, SortedInsertionDuplicatesAndTheMark) {
  // Grows by 2 pairs: capacity 0 to 2 on the first add, 2 to 4 on the third.
  OrderedArray a(VXAGF_strcmp, 2);
  EXPECT_EQ(a.FindEntry((void*)"x"), nullptr);
  char c[] = "c", b[] = "b", aa[] = "a";
  EXPECT_EQ(a.AddEntry(c, V(3)), 0);
  EXPECT_EQ(a.AddEntry(aa, V(1)), 0);
  EXPECT_EQ(a.AddEntry(b, V(2)), 0);  // the storage grows by 2 a second time here
  EXPECT_EQ(a[0], V(1));
  EXPECT_EQ(a[1], V(2));
  EXPECT_EQ(a[2], V(3));
  // The mark rises once per change of count: three adds give 3; the refused duplicate below leaves
  // it.
  EXPECT_EQ(a.Mark(), 3u);
  char dup[] = "b";
  EXPECT_EQ(a.AddEntry(dup, V(9)), 3);
  // Keys are matched by the compare function, not by address: the literal "b" finds the pair added
  // under the array b.
  EXPECT_EQ(a[(void*)"b"], V(2));
  EXPECT_EQ(a.Count(), 3);
  EXPECT_EQ(a.RemoveEntry((void*)"z"), 2);
  EXPECT_EQ(a.RemoveEntry((void*)"a"), 0);
  EXPECT_EQ(a[0], V(2));
  // The removal shifts "b" to index 0 and is the fourth change.
  EXPECT_EQ(a.Mark(), 4u);
  OrderedArray copy(VXAGF_strcmp, 50);
  // copy takes a's capacity 4, mark 4 and growth 2 in place of its own 50.
  copy = a;
  a.RemoveEntry((void*)"b");
  EXPECT_EQ(copy.FindEntry((void*)"b"), V(2));  // storage of its own
}

TEST(OrderedArrays, StorageThatCannotGrowRefusesAndKeepsEverything) {
  OrderedArray a(VXAGF_strcmp, 1);
  char k1[] = "k1", k2[] = "k2";
  EXPECT_EQ(a.AddEntry(k1, V(1)), 0);
  {
    agtbase::internal::ScopedAllocFailure fail("OrderedArray");
    // Growth fails, so AddEntry returns 1 and the count and mark stay.
    EXPECT_EQ(a.AddEntry(k2, V(2)), 1);
  }
  EXPECT_EQ(a.Count(), 1);
  EXPECT_EQ(a.Mark(), 1u);
  EXPECT_EQ(a.FindEntry(k1), V(1));
  EXPECT_EQ(a.AddEntry(k2, V(2)), 0);
  // With growBy 0, Grow never adds room, so the first add already fails with 1.
  OrderedArray none(VXAGF_strcmp, 0);
  EXPECT_EQ(none.AddEntry(k1, V(1)), 1);
}

TEST(CaseFunctions, MapOnlyAsciiLettersWhateverTheLocale) {
  struct Case {
    const char *a, *b;
    int sign;
  } cases[] = {{"abc", "ABC", 0}, {"ab", "abc", -1}, {"abd", "ABC", 1}, {"", "", 0}, {"\xe9", "\xc9", 1}};
  // Only ASCII letters are folded: "abd" against "ABC" differs at d and C, giving 1; the two high
  // bytes of the last case stay unfolded and compare by value.
  for (const Case& c : cases) {
    int r = AGF_CaseCompare(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " " << c.b;
  }
  // The result is the difference of mapped bytes at the first mismatch: the terminator 0 against
  // 'c' mapped to 'C', so letters fold to upper case.
  EXPECT_EQ(AGF_CaseCompare("ab", "abc"), 0 - 'C');
  char s[] = "Mixed-Case_9\xe9";
  // Letters change; digits, '-', '_' and the high byte do not.
  EXPECT_STREQ(AGF_ConvertToUpper(s), "MIXED-CASE_9\xe9");
  EXPECT_STREQ(AGF_ConvertToLower(s), "mixed-case_9\xe9");
  // VXAGF_strcmp does not fold: 'B' (66) is below 'a' (97).
  EXPECT_LT(VXAGF_strcmp("B", "a"), 0);
}

}  // namespace
