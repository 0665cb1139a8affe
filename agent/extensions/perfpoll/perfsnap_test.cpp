// The title database, snapshots and their views, and the object catalogue, on fixture blocks.
#include "agent/extensions/perfpoll/perfsnap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "agent/extensions/perfpoll/perfname.h"
#include "agent/extensions/perfpoll/perftree.h"
#include "platform/perfdata_fixture.h"
#include "tests/support/test_root.h"

using namespace platform;

namespace {

// Each test installs fx with a ScopedPerfDataProvider before reading. The fixture holds two
// objects: 230, with an 8-byte timer and a 4-byte raw count and two instances whose values are
// listed in counter order, and 238, with one counter and one instance.
class Reader : public ::testing::Test {
 protected:
  void SetUp() override {
    fx.AddTitle(230, "Process");
    fx.AddTitle(6, "% Processor Time");
    fx.AddTitle(180, "Working Set");
    fx.AddTitle(238, "Processor");
    fx.AddTitle(2, "System");
    PerfObjectData& proc = fx.AddObject(230, 5000, 10000000);
    proc.counters = {{6, PERF_100NSEC_TIMER, 8}, {180, PERF_COUNTER_RAWCOUNT, 4}};
    proc.instances.push_back({"Idle", -1, 0, 0, {1200, 7}});
    proc.instances.push_back({"agent\xC3\xA9", -1, 0, 0, {3400, 9}});
    PerfObjectData& cpu = fx.AddObject(238);
    cpu.counters = {{6, PERF_100NSEC_TIMER, 8}};
    cpu.instances.push_back({"0", -1, 0, 0, {55}});
  }
  vxtest::TestRoot root;
  FixturePerfProvider fx;
};

// The highest registered title is 238, so LastCounter is 238. Index 231 has no title, and 5000
// lies beyond the last counter, so both give null.
TEST_F(Reader, TitleDatabase) {
  ScopedPerfDataProvider use(fx);
  CPerfName names(nullptr);
  ASSERT_TRUE(names.HasText());
  EXPECT_EQ(names.LastCounter(), 238u);
  EXPECT_STREQ(names.GetNameFromIndex(230), "Process");
  EXPECT_EQ(names.GetNameFromIndex(231), nullptr);
  EXPECT_EQ(names.GetNameFromIndex(5000), nullptr);
  // A fill limited below the highest index stops there.
  EXPECT_EQ(names.LoadPerfString("Counter 009", 100), 0);
  EXPECT_STREQ(names.GetNameFromIndex(6), "% Processor Time");
  // 180 lies above the fill limit of 100, so after the limited load it has no title, while 6 still
  // has one.
  EXPECT_EQ(names.GetNameFromIndex(180), nullptr);
  // A named computer that cannot be reached leaves the database without text rather than failing
  // construction.
  CPerfName remote("NOSUCHHOST");
  EXPECT_FALSE(remote.HasText()) << "an unreachable computer gives no titles";
}

// The request "230 238" asks for both objects, which come back in that order. Each instance yields
// the timer counter, then the raw count, then null, so the counter cursor follows definition
// order.
TEST_F(Reader, ObjectsInstancesAndCounters) {
  ScopedPerfDataProvider use(fx);
  CPerfName names(nullptr);
  CPerfSnapshot snap(&names, nullptr, 0, 0);
  ASSERT_TRUE(snap.TakeSnapshot("230 238"));
  ASSERT_EQ(snap.GetNumObjectTypes(), 2u);
  CPerfObjectList objects(&snap, &names);
  std::unique_ptr<CPerfObject> o(objects.GetFirstPerfObject());
  ASSERT_TRUE(o);
  EXPECT_EQ(o->GetObjectTypeNumber(), 230u);
  std::vector<std::string> seen;
  for (std::unique_ptr<CPerfObjectInstance> i(o->GetFirstObjectInstance()); i; i.reset(o->GetNextObjectInstance())) {
    char name[64];
    ASSERT_TRUE(i->GetObjectInstanceName(name, sizeof name));
    std::unique_ptr<CPerfCounter> c(i->GetFirstCounter());
    ASSERT_TRUE(c);
    uint64_t v = 0;
    uint32_t type = 0;
    EXPECT_TRUE(c->GetData(&v, 8, &type));
    EXPECT_EQ(type, PERF_100NSEC_TIMER);
    std::unique_ptr<CPerfCounter> ws(i->GetNextCounter());
    ASSERT_TRUE(ws);
    uint32_t w = 0;
    EXPECT_TRUE(ws->GetData(&w, 4, nullptr));
    EXPECT_EQ(i->GetNextCounter(), nullptr);
    seen.push_back(std::string(name) + "=" + std::to_string(v) + "," + std::to_string(w));
  }
  // Instances are visited in the order they were pushed in SetUp, each pairing its timer value
  // with its working-set value.
  EXPECT_EQ(seen, (std::vector<std::string>{"Idle=1200,7", "agent\xC3\xA9=3400,9"}));
  o.reset(objects.GetNextPerfObject());
  ASSERT_TRUE(o);
  EXPECT_EQ(o->GetObjectTypeNumber(), 238u);
  EXPECT_EQ(objects.GetNextPerfObject(), nullptr);
}

// The name buffer holds 4 bytes, so the name does not fit: the call reports false and leaves the
// buffer as it was.
TEST_F(Reader, ShortNameBufferAndShortCounterBuffer) {
  ScopedPerfDataProvider use(fx);
  CPerfName names(nullptr);
  CPerfSnapshot snap(&names, nullptr, 0, 0);
  ASSERT_TRUE(snap.TakeSnapshot("230"));
  CPerfObjectList objects(&snap, &names);
  std::unique_ptr<CPerfObject> o(objects.GetFirstPerfObject());
  std::unique_ptr<CPerfObjectInstance> i(o->GetFirstObjectInstance());
  char name[4] = "xyz";
  EXPECT_FALSE(i->GetObjectInstanceName(name, sizeof name)) << "NameLength is 10 bytes";
  EXPECT_STREQ(name, "xyz") << "untouched";
  std::unique_ptr<CPerfCounter> c(i->GetFirstCounter());
  uint32_t low = 0;
  // Asking for 4 bytes of the 8-byte timer reports false but still copies the 4 bytes that fit; on
  // a little-endian machine these hold the low half, 1200.
  EXPECT_FALSE(c->GetData(&low, 4, nullptr));
  EXPECT_EQ(low, 1200u);
  // Counter numbers count from 0: number 1 is the second definition, 180, and 2 is past the two
  // counters, which gives 0.
  EXPECT_EQ(i->GetCounterIndexByNumber(1), 180u);
  EXPECT_EQ(i->GetCounterIndexByNumber(2), 0u);
}

// Sixty extra instances make the block large enough that the initial buffer and the step size can
// be set relative to it.
TEST_F(Reader, GrowthSteps) {
  for (int k = 0; k < 60; ++k) fx.Objects()[0].instances.push_back({"p" + std::to_string(k), -1, 0, 0, {1, 2}});
  ScopedPerfDataProvider use(fx);
  CPerfName names(nullptr);
  std::string block = BuildPerfDataBlock({fx.Objects()[0]}, fx.Times());
  // Sized so that the read needs exactly two steps.
  size_t initial = block.size() - 1500;
  CPerfSnapshot snap(&names, nullptr, initial, 1000);
  ASSERT_TRUE(snap.TakeSnapshot("230"));
  // Worked example: with a 5000-byte block, initial is 3500. One step of 1000 gives 4500, still
  // short, and a second gives 5500, so BufferSize is initial + 2000.
  EXPECT_EQ(snap.BufferSize(), initial + 2000);
}

TEST_F(Reader, MalformedBlocks) {
  ScopedPerfDataProvider use(fx);
  CPerfName names(nullptr);
  std::string good = BuildPerfDataBlock(fx.Objects(), fx.Times());
  // Copies the header out of a copy of the block, lets the row's lambda change one field, and
  // writes it back, so each row differs from the good block in one field only.
  auto header = [&](std::string b, auto change) {
    PERF_DATA_BLOCK h;
    memcpy(&h, b.data(), sizeof h);
    change(h);
    memcpy(b.data(), &h, sizeof h);
    return b;
  };
  // Each row gives whether TakeSnapshot succeeds and how many objects the snapshot then reports.
  // An inflated object count or total length is cut back to the two objects actually present; a
  // header length past the end leaves a valid snapshot with none; a missing signature or a block
  // shorter than a header fails outright.
  struct Row {
    const char* name;
    std::string block;
    bool ok;
    uint32_t objects;
  } rows[] = {
      {"good", good, true, 2},
      {"claims more objects than it holds", header(good, [](PERF_DATA_BLOCK& h) { h.NumObjectTypes = 9; }), true, 2},
      {"total length beyond the data", header(good, [](PERF_DATA_BLOCK& h) { h.TotalByteLength = 1u << 30; }), true, 2},
      {"cut in the second object", good.substr(0, good.size() - 8), true, 1},
      {"header length beyond the block", header(good, [](PERF_DATA_BLOCK& h) { h.HeaderLength = 1u << 30; }), true, 0},
      {"empty block", header(good, [](PERF_DATA_BLOCK& h) { h.NumObjectTypes = 0; }), true, 0},
      {"no signature", "XXXX" + good.substr(4), false, 0},
      {"shorter than a header", good.substr(0, 40), false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The raw block is replaced before each snapshot, so every row reads its own bytes and not the
    // fixture's objects.
    fx.SetRawBlock(r.block);
    CPerfSnapshot snap(&names, nullptr, 0, 0);
    EXPECT_EQ(snap.TakeSnapshot("Global"), r.ok);
    EXPECT_EQ(snap.GetNumObjectTypes(), r.objects);
    // Every walk stays inside the block.
    CPerfObjectList objects(&snap, &names);
    // The walk runs even for rows whose snapshot failed, so the views must also cope with a
    // snapshot that holds no data.
    for (std::unique_ptr<CPerfObject> o(objects.GetFirstPerfObject()); o; o.reset(objects.GetNextPerfObject()))
      for (std::unique_ptr<CPerfObjectInstance> i(o->GetFirstObjectInstance()); i; i.reset(o->GetNextObjectInstance()))
        for (std::unique_ptr<CPerfCounter> c(i->GetFirstCounter()); c; c.reset(i->GetNextCounter())) {
          uint64_t v;
          c->GetData(&v, 8, nullptr);
        }
  }
}

// Moves the first instance's name and the first counter's data far outside the object. The
// instance view must still exist, but the name read fails and the counter comes back with size 0.
TEST_F(Reader, InstanceOffsetsOutsideTheObjectAreRefused) {
  ScopedPerfDataProvider use(fx);
  CPerfName names(nullptr);
  std::string b = BuildPerfDataBlock({fx.Objects()[0]}, fx.Times());
  PERF_DATA_BLOCK h;
  memcpy(&h, b.data(), sizeof h);
  size_t obj = h.HeaderLength;
  PERF_OBJECT_TYPE o;
  memcpy(&o, b.data() + obj, sizeof o);
  // The first instance definition follows the object's definitions at DefinitionLength, while the
  // first counter definition starts at the object's HeaderLength.
  size_t inst = obj + o.DefinitionLength;
  PERF_INSTANCE_DEFINITION d;
  memcpy(&d, b.data() + inst, sizeof d);
  d.NameOffset = 1u << 20;  // far outside
  memcpy(b.data() + inst, &d, sizeof d);
  PERF_COUNTER_DEFINITION c;
  memcpy(&c, b.data() + obj + o.HeaderLength, sizeof c);
  c.CounterOffset = 1u << 20;
  memcpy(b.data() + obj + o.HeaderLength, &c, sizeof c);
  fx.SetRawBlock(b);
  CPerfSnapshot snap(&names, nullptr, 0, 0);
  ASSERT_TRUE(snap.TakeSnapshot("230"));
  CPerfObjectList objects(&snap, &names);
  std::unique_ptr<CPerfObject> obj0(objects.GetFirstPerfObject());
  std::unique_ptr<CPerfObjectInstance> i(obj0->GetFirstObjectInstance());
  ASSERT_TRUE(i);
  char name[64];
  EXPECT_FALSE(i->GetObjectInstanceName(name, sizeof name));
  std::unique_ptr<CPerfCounter> first(i->GetFirstCounter());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Size(), 0u) << "its data lies outside the counter block";
}

// The object is built without instances, and its NumInstances is then forced to 0. The walk should
// give exactly one view, marked NoInstance, whose counters are read from the object's counter
// block.
TEST_F(Reader, AnObjectReportingNoInstancesHasOneUnnamedView) {
  PerfObjectData& sys = fx.AddObject(2);
  sys.counters = {{6, PERF_COUNTER_RAWCOUNT, 4}};
  sys.noInstances = true;
  sys.values = {42};
  std::string b = BuildPerfDataBlock({sys}, fx.Times());
  PERF_DATA_BLOCK h;
  memcpy(&h, b.data(), sizeof h);
  PERF_OBJECT_TYPE o;
  memcpy(&o, b.data() + h.HeaderLength, sizeof o);
  o.NumInstances = 0;
  memcpy(b.data() + h.HeaderLength, &o, sizeof o);
  fx.SetRawBlock(b);
  ScopedPerfDataProvider use(fx);
  CPerfName names(nullptr);
  CPerfSnapshot snap(&names, nullptr, 0, 0);
  ASSERT_TRUE(snap.TakeSnapshot("2"));
  CPerfObjectList objects(&snap, &names);
  std::unique_ptr<CPerfObject> obj(objects.GetFirstPerfObject());
  std::unique_ptr<CPerfObjectInstance> i(obj->GetFirstObjectInstance());
  ASSERT_TRUE(i);
  EXPECT_TRUE(i->NoInstance());
  // The buffer starts as "x", so the empty string checked below shows that the call cleared it
  // even though it returned false.
  char name[8] = "x";
  EXPECT_FALSE(i->GetObjectInstanceName(name, sizeof name));
  EXPECT_STREQ(name, "");
  std::unique_ptr<CPerfCounter> c(i->GetFirstCounter());
  uint32_t v = 0;
  c->GetData(&v, 4, nullptr);
  EXPECT_EQ(v, 42u);
  EXPECT_EQ(obj->GetNextObjectInstance(), nullptr);
}

// The first snapshot holds only 230, giving one entry. Merging a Global snapshot adds 238 and 2
// after it, and merging the same snapshot again adds nothing.
TEST_F(Reader, CatalogueMerges) {
  PerfObjectData& sys = fx.AddObject(2);
  sys.counters = {{6, PERF_COUNTER_RAWCOUNT, 4}};
  sys.noInstances = true;
  sys.values = {1};
  ScopedPerfDataProvider use(fx);
  CPerfName names(nullptr);
  CPerfSnapshot first(&names, nullptr, 0, 0);
  ASSERT_TRUE(first.TakeSnapshot("230"));
  CPerfObjectTree tree(&names, &first);
  ASSERT_EQ(tree.Count(), 1u);
  CPerfSnapshot all(&names, nullptr, 0, 0);
  ASSERT_TRUE(all.TakeSnapshot("Global"));
  ASSERT_TRUE(tree.Add(&names, &all));
  // The new objects 238 then 2 are appended as 2, 238.
  std::vector<uint32_t> order;
  const char* name = nullptr;
  for (uint32_t o = tree.FirstObject(&name); o; o = tree.NextObject(&name)) order.push_back(o);
  EXPECT_EQ(order, (std::vector<uint32_t>{230, 2, 238}));
  ASSERT_TRUE(tree.Add(&names, &all));
  EXPECT_EQ(tree.Count(), 3u) << "known objects add nothing";
  // CounterCount(230) also moves the object cursor to 230 and resets the counter cursor, so
  // FirstCounter and NextCounter walk that entry's two counters.
  EXPECT_EQ(tree.CounterCount(230), 2u);
  EXPECT_EQ(tree.FirstCounter(&name), 6u);
  EXPECT_STREQ(name, "% Processor Time");
  EXPECT_EQ(tree.NextCounter(&name), 180u);
  EXPECT_EQ(tree.NextCounter(&name), 0u);
  EXPECT_EQ(name, nullptr);
  // 238 was appended last, at position 2; an unknown object gives -1.
  EXPECT_EQ(tree.LookupObject(238), 2);
  EXPECT_EQ(tree.LookupObject(999), -1);
  // The title lookup ignores case, so "processor" finds "Processor".
  EXPECT_EQ(tree.GetObjectIndexByName("processor"), 238u);
  EXPECT_EQ(tree.GetObjectIndexByName("nothing"), 0u);
}

}  // namespace
