// Performance data through the registry: titles, data blocks in the published layout, the
// short-buffer protocol, the perflib and processor keys, the /proc provider and a fixture
// saved into a root.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/internal/perfdata_block_writer.h"
#include "platform/internal/perfdata_proc_text.h"
#include "platform/volume.h"
#include "platform/perfdata.h"
#include "platform/perfdata_fixture.h"
#include "platform/perfdata_proc.h"
#include "platform/process_memory.h"
#include "platform/registry.h"
#include "tests/support/test_root.h"

using namespace platform;

namespace {

// Copies a T out of the block at byte offset off with memcpy, so unaligned offsets are fine. An
// offset that would run past the end records a failure and returns a value-initialized T instead
// of reading outside the string.
template <typename T>
T At(const std::string& b, size_t off) {
  T v{};
  EXPECT_LE(off + sizeof v, b.size());
  if (off + sizeof v <= b.size()) std::memcpy(&v, b.data() + off, sizeof v);
  return v;
}

// The numbers the tests below rely on come from this fixture: titles 6, 230 and 784, three
// processors, block PerfTime 777, and object 230 with PerfTime 5000. Its two counters are an
// 8-byte 100ns timer and a 4-byte raw count. It has the instances Idle and db, and there is also
// object 232 without instances.
FixturePerfProvider SmallFixture() {
  FixturePerfProvider fx;
  fx.AddTitle(230, "Process");
  fx.AddTitle(6, "% Processor Time");
  fx.AddTitle(784, "ID Process");
  fx.SetProcessorCount(3);
  fx.Times().perfTime = 777;
  fx.Times().perfFreq = 10000000;
  fx.Times().systemName = "HOST1";
  PerfObjectData& p = fx.AddObject(230, 5000, 10000000);
  p.counters = {{6, PERF_100NSEC_TIMER, 8}, {784, PERF_COUNTER_RAWCOUNT, 4}};
  p.instances.push_back({"Idle", PERF_NO_UNIQUE_ID, 0, 0, {1200, 0}});
  p.instances.push_back({"db", PERF_NO_UNIQUE_ID, 0, 0, {0x1122334455ull, 42}});
  fx.AddObject(232, 1, 1).noInstances = true;
  return fx;
}

// Uses the two-call protocol: a null buffer asks for the size, then a buffer of that size is
// filled. The string is trimmed to the size the second call reports.
std::string Query(const char* what) {
  DWORD size = 0, type = 0;
  EXPECT_EQ(RegQueryValueEx(HKEY_PERFORMANCE_DATA, what, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  std::string buf(size, '\0');
  EXPECT_EQ(RegQueryValueEx(HKEY_PERFORMANCE_DATA, what, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size),
            ERROR_SUCCESS);
  buf.resize(size);
  return buf;
}

// AddTitle was called for 230, 6, 784, yet the text lists 6, 230, 784. The titles therefore come
// out sorted by index, as index and name strings closed by an extra NUL.
TEST(PerfData, CounterTitlesAreIndexNamePairsInIndexOrder) {
  vxtest::TestRoot root;
  FixturePerfProvider fx = SmallFixture();
  ScopedPerfDataProvider use(fx);
  DWORD type = 0;
  DWORD size = 0;
  ASSERT_EQ(RegQueryValueEx(HKEY_PERFORMANCE_DATA, "Counter 009", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_MULTI_SZ);
  std::string text = Query("Counter 009");
  using namespace std::string_literals;
  EXPECT_EQ(text, "6\0% Processor Time\0" "230\0Process\0" "784\0ID Process\0\0"s);
  EXPECT_EQ(PerfTitlesFromMultiSz(text).size(), 3u);
}

// The offsets follow the published structures. The data block has TotalByteLength at 20,
// HeaderLength at 24, NumObjectTypes at 28 and PerfTime at 56. The object starts at HeaderLength
// with TotalByteLength at 0 and DefinitionLength at 4. Its 40-byte counter definitions begin 64
// bytes in, and each holds its title index at 4, its size at 32 and its offset at 36.
TEST(PerfData, BlockHasThePublishedLayout) {
  vxtest::TestRoot root;
  FixturePerfProvider fx = SmallFixture();
  ScopedPerfDataProvider use(fx);
  std::string b = Query("230");
  ASSERT_GE(b.size(), sizeof(PERF_DATA_BLOCK));
  EXPECT_EQ(std::memcmp(b.data(), u"PERF", 8), 0);
  EXPECT_EQ(At<DWORD>(b, 20), b.size());  // TotalByteLength
  EXPECT_EQ(At<DWORD>(b, 28), 1u);        // NumObjectTypes: only the object asked for
  EXPECT_EQ(At<int64_t>(b, 56), 777);     // PerfTime
  DWORD header = At<DWORD>(b, 24);
  EXPECT_EQ(header % 8, 0u);
  size_t obj = header;
  EXPECT_EQ(At<DWORD>(b, obj + 12), 230u);  // ObjectNameTitleIndex
  EXPECT_EQ(At<DWORD>(b, obj + 32), 2u);    // NumCounters
  EXPECT_EQ(At<LONG>(b, obj + 40), 2);      // NumInstances
  EXPECT_EQ(At<int64_t>(b, obj + 48), 5000);
  // The second counter definition comes after the 64-byte object header and one 40-byte
  // definition.
  size_t def2 = obj + 64 + 40;
  EXPECT_EQ(At<DWORD>(b, def2 + 4), 784u);
  EXPECT_EQ(At<DWORD>(b, def2 + 32), 4u);  // CounterSize
  // The second instance: its name in UTF-16, then its counter block.
  size_t inst = obj + At<DWORD>(b, obj + 4);
  // The first instance sits at obj plus DefinitionLength. Its ByteLength leads to its counter
  // block, whose first DWORD is the block's own length, so adding both steps over Idle to db.
  inst += At<DWORD>(b, inst) + At<DWORD>(b, inst + At<DWORD>(b, inst));
  EXPECT_EQ(At<DWORD>(b, inst + 20), 6u);  // "db" + NUL, in bytes
  EXPECT_EQ(std::memcmp(b.data() + inst + At<DWORD>(b, inst + 16), u"db", 6), 0);
  size_t counters = inst + At<DWORD>(b, inst);
  // The 8-byte counter is read at the counter block plus the first definition's CounterOffset, and
  // its value above 32 bits must come back whole.
  EXPECT_EQ(At<uint64_t>(b, counters + At<DWORD>(b, obj + 64 + 36)), 0x1122334455ull);
  EXPECT_EQ(At<DWORD>(b, counters + At<DWORD>(b, def2 + 36)), 42u);
  // The object's TotalByteLength reaches exactly to the end of the block, so nothing follows the
  // single object.
  EXPECT_EQ(obj + At<DWORD>(b, obj), b.size());

  // A blank-separated list selects several objects, and "Global" gives both of the fixture's
  // objects. An unknown index still succeeds, because Query asserts success, but the block holds
  // zero objects.
  std::string both = Query("230 232");
  EXPECT_EQ(At<DWORD>(both, 28), 2u);
  EXPECT_EQ(At<DWORD>(Query("Global"), 28), 2u);
  EXPECT_EQ(At<DWORD>(Query("999"), 28), 0u);
}

// The 16-byte buffer is too small, so the call gives ERROR_MORE_DATA. The object's PerfTime then
// changes to 9999, yet the retry still reads 5000, so the retry is served from the snapshot taken
// by the failed call. Only a new query sees 9999.
TEST(PerfData, ShortBufferGivesMoreDataAndTheRetryTheSameSnapshot) {
  vxtest::TestRoot root;
  FixturePerfProvider fx = SmallFixture();
  ScopedPerfDataProvider use(fx);
  std::string buf(16, '\0');
  DWORD size = DWORD(buf.size());
  EXPECT_EQ(RegQueryValueEx(HKEY_PERFORMANCE_DATA, "230", nullptr, nullptr, reinterpret_cast<BYTE*>(buf.data()),
                            &size),
            ERROR_MORE_DATA);
  fx.Objects()[0].perfTime = 9999;  // a later snapshot would differ
  buf.resize(4096);
  size = DWORD(buf.size());
  ASSERT_EQ(RegQueryValueEx(HKEY_PERFORMANCE_DATA, "230", nullptr, nullptr, reinterpret_cast<BYTE*>(buf.data()),
                            &size),
            ERROR_SUCCESS);
  EXPECT_EQ(At<int64_t>(buf, At<DWORD>(buf, 24) + 48), 5000);
  EXPECT_EQ(At<int64_t>(Query("230"), At<DWORD>(buf, 24) + 48), 9999);
  // An unknown value name gives ERROR_FILE_NOT_FOUND, and an error set on the provider's
  // collection is passed through unchanged.
  EXPECT_EQ(RegQueryValueEx(HKEY_PERFORMANCE_DATA, "no such", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  fx.SetCollectError(ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(RegQueryValueEx(HKEY_PERFORMANCE_DATA, "230", nullptr, nullptr, nullptr, &size), ERROR_NOT_ENOUGH_MEMORY);
}

// Processor key 7 exists before the provider is installed. Afterwards the subkeys are exactly 0, 1
// and 2, matching SetProcessorCount(3), so extra keys are removed. Last Counter equals the highest
// title index, 784. The keys open by lower-case paths, so the lookups ignore case.
TEST(PerfData, PerflibAndProcessorKeysAgreeWithTheProvider) {
  vxtest::TestRoot root;
  RegKey stale;
  ASSERT_EQ(stale.Create(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\7"), ERROR_SUCCESS);
  stale.Close();
  FixturePerfProvider fx = SmallFixture();
  ScopedPerfDataProvider use(fx);
  RegKey perflib;
  ASSERT_EQ(perflib.Open(HKEY_LOCAL_MACHINE, "software\\microsoft\\windows nt\\currentversion\\perflib"),
            ERROR_SUCCESS);
  DWORD last = 0;
  EXPECT_EQ(perflib.QueryDword("Last Counter", last), ERROR_SUCCESS);
  EXPECT_EQ(last, 784u);
  RegKey cpus;
  ASSERT_EQ(cpus.Open(HKEY_LOCAL_MACHINE, "hardware\\description\\system\\CentralProcessor"), ERROR_SUCCESS);
  std::vector<std::string> names;
  cpus.SubKeyNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"0", "1", "2"}));
}

// SaveToRoot writes the fixture into the root, and LoadSavedPerfProvider reads the same processor
// count and titles back.
TEST(PerfData, SavedFixtureServesOtherProcessesOfTheRoot) {
  vxtest::TestRoot root;
  FixturePerfProvider fx = SmallFixture();
  ASSERT_EQ(fx.SaveToRoot(root.path()), ERROR_SUCCESS);
  auto saved = LoadSavedPerfProvider(root.path());
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->ProcessorCount(), 3u);
  EXPECT_EQ(saved->Titles().size(), 3u);
  // Here the saved answer to "230" holds two object types.
  std::string b = Query("230");  // no provider installed: the root's fixture answers
  EXPECT_EQ(At<DWORD>(b, 28), 2u);
  // A raw block replaces the built one, and the saved raw bytes are returned exactly as they were
  // set.
  fx.SetRawBlock("garbage");
  ASSERT_EQ(fx.SaveToRoot(root.path()), ERROR_SUCCESS);
  EXPECT_EQ(Query("230"), "garbage");
}

// Three threads record their kernel thread ids and stay alive until the collection has been taken.
// Each of them must then appear as an instance of the Thread object.
TEST(PerfData, ProcProviderListsTheThreadsOfThisProcess) {
  std::atomic<bool> stop{false};
  std::atomic<int> started{0};
  std::vector<std::thread> workers;
  std::vector<pid_t> tids(3);
  for (int i = 0; i < 3; ++i) {
    workers.emplace_back([&, i] {
      tids[i] = pid_t(::syscall(SYS_gettid));
      ++started;
      while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  }
  while (started < 3) std::this_thread::yield();
  ProcPerfProvider procfs({::getpid()});
  std::string b;
  ASSERT_EQ(procfs.Collect({PERF_TITLE_PROCESS, PERF_TITLE_THREAD}, false, b), ERROR_SUCCESS);
  stop = true;
  for (auto& t : workers) t.join();

  ASSERT_EQ(At<DWORD>(b, 28), 2u);
  size_t process = At<DWORD>(b, 24);
  EXPECT_EQ(At<LONG>(b, process + 40), 2);  // Idle and this process
  // The Thread object follows the Process object, at its TotalByteLength.
  size_t thread = process + At<DWORD>(b, process);
  ASSERT_EQ(At<DWORD>(b, thread + 12), PERF_TITLE_THREAD);
  LONG n = At<LONG>(b, thread + 40);
  EXPECT_GE(n, 4);
  // ID Thread is the fourth counter.
  DWORD idOffset = At<DWORD>(b, thread + 64 + 3 * 40 + 36);
  std::vector<pid_t> seen;
  size_t inst = thread + At<DWORD>(b, thread + 4);
  for (LONG k = 0; k < n; ++k) {
    // Each instance's ByteLength leads to its counter block, and the block's own length leads on
    // to the next instance.
    size_t cb = inst + At<DWORD>(b, inst);
    seen.push_back(pid_t(At<DWORD>(b, cb + idOffset)));
    EXPECT_EQ(At<DWORD>(b, inst + 8), 1u);  // parent: the process instance after Idle
    inst = cb + At<DWORD>(b, cb);
  }
  for (pid_t t : tids) EXPECT_NE(std::find(seen.begin(), seen.end(), t), seen.end()) << t;
}

// The writer starts from a string three times the fresh block's size, filled with 0xAB bytes.
// Equality with the fresh block shows that the result is cut to the new size and that no earlier
// byte survives, padding included.
TEST(PerfData, BlockWrittenOverAnEarlierOneEqualsAFreshOne) {
  FixturePerfProvider fx = SmallFixture();
  std::string fresh = BuildPerfDataBlock(fx.Objects(), fx.Times());
  std::string reused(fresh.size() * 3, '\xAB');  // an earlier, larger block
  internal::PerfBlockWriter w;
  w.Begin(reused, fx.Times().systemName);
  for (const PerfObjectData& o : fx.Objects()) {
    w.BeginObject(o.titleIndex, o.perfTime, o.perfFreq, o.counters);
    // Objects without instances get their values once through SetNoInstanceValues, and their
    // instance list is skipped.
    if (o.noInstances) w.SetNoInstanceValues(o.values);
    for (const PerfInstanceData& i : o.instances)
      if (!o.noInstances) w.AddInstance(i.name, i.uniqueId, i.parentObject, i.parentInstance, i.values);
    w.EndObject();
  }
  w.Finish(fx.Times());
  EXPECT_EQ(reused, fresh);
}

// Each row is one stat line with the expected ok flag, name and four figures. rss is counted in
// pages.
struct StatRow {
  const char* name;
  const char* text;
  bool ok;
  const char* comm;
  uint64_t utime, stime, start, rss;
};

// Fields 3 to 24 of a stat line after its name: utime 14, stime 15, starttime 22, rss 24.
#define VX_STAT_TAIL " S 1 2 3 0 -1 4194560 10 0 0 0 111 222 0 0 20 0 1 0 333 9000 444 18446744073709551615 1 1"

// The row with blanks and parentheses shows that the name runs up to the last ')'. The line that
// ends before rss still yields its earlier figures, but with ok false and rss 0. A line without
// parentheses yields nothing.
const StatRow kStatRows[] = {
    {"Plain", "42 (bash)" VX_STAT_TAIL "\n", true, "bash", 111, 222, 333, 444},
    {"NameWithBlanksAndParentheses", "42 (a) (b c))" VX_STAT_TAIL "\n", true, "a) (b c)", 111, 222, 333, 444},
    {"EndsBeforeRss", "42 (x) S 1 2 3 0 -1 4194560 10 0 0 0 111 222 0 0 20 0 1 0 333 9000", false, "x", 111, 222, 333, 0},
    {"NoName", "42 bash S 1 2 3", false, "", 0, 0, 0, 0},
    {"Empty", "", false, "", 0, 0, 0, 0},
};

class ProcStatLines : public ::testing::TestWithParam<StatRow> {};

TEST_P(ProcStatLines, GiveTheirFields) {
  const StatRow& r = GetParam();
  internal::ProcStat s = internal::ParseProcStat(r.text);
  EXPECT_EQ(s.ok, r.ok);
  EXPECT_EQ(s.comm, r.comm);
  EXPECT_EQ(s.utime, r.utime);
  EXPECT_EQ(s.stime, r.stime);
  EXPECT_EQ(s.start, r.start);
  EXPECT_EQ(s.rssPages, r.rss);
}

// Each parameterized test is named after its row.
INSTANTIATE_TEST_SUITE_P(PerfData, ProcStatLines, ::testing::ValuesIn(kStatRows),
                         [](const ::testing::TestParamInfo<StatRow>& info) { return std::string(info.param.name); });

// ParseStatusNumber gives the number after the key and 0 when the key is missing. ParseCpuIdle
// takes the fourth number of the "cpu" line, 40 here. It fails and leaves idle untouched when
// there are fewer numbers or no cpu line. ParseProcId accepts only positive decimals that fit:
// empty, "self", "0", "12a" and an overflowing value are all refused.
TEST(PerfData, StatusAndCpuTextsGiveTheirFigures) {
  const char* status = "Name:\tbash\nVmPeak:\t  9000 kB\nVmHWM:\t    5120 kB\nVmRSS:\t  4096 kB\n";
  EXPECT_EQ(internal::ParseStatusNumber(status, "VmHWM:"), 5120u);
  EXPECT_EQ(internal::ParseStatusNumber("Name:\tkthreadd\n", "VmHWM:"), 0u);
  uint64_t idle = 7;
  EXPECT_TRUE(internal::ParseCpuIdle("cpu  10 20 30 40 50\ncpu0 1 2 3 4\n", idle));
  EXPECT_EQ(idle, 40u);
  idle = 7;
  EXPECT_FALSE(internal::ParseCpuIdle("cpu  10 20 30\n", idle));
  EXPECT_FALSE(internal::ParseCpuIdle("intr 10 20 30 40\n", idle));
  EXPECT_EQ(idle, 7u);
  int id = 0;
  EXPECT_TRUE(internal::ParseProcId("4711", id));
  EXPECT_EQ(id, 4711);
  for (const char* name : {"", "self", "0", "12a", "99999999999"}) EXPECT_FALSE(internal::ParseProcId(name, id)) << name;
}

// The descriptors this process has open, and which of them read /proc/<pid>/ files.
struct OpenFiles {
  // count covers every descriptor of this process. procFiles holds the descriptors whose link
  // target begins with /proc/<pid>/.
  size_t count = 0;
  std::vector<int> procFiles;
};

// The pid only chooses which targets go into procFiles; count covers all of this process's
// descriptors whatever the pid is. A link that cannot be read gives an empty target and is not
// listed.
OpenFiles ListOpenFiles(pid_t pid) {
  OpenFiles out;
  std::string prefix = "/proc/" + std::to_string(pid) + "/";
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++out.count;
    std::error_code ec;
    std::string target = std::filesystem::read_symlink(e.path(), ec).string();
    if (target.rfind(prefix, 0) == 0) out.procFiles.push_back(std::stoi(e.path().filename().string()));
  }
  return out;
}

// The Process instances of a block: name and ID Process.
std::vector<std::pair<std::string, DWORD>> ProcessInstances(const std::string& b) {
  std::vector<std::pair<std::string, DWORD>> out;
  // With no object in the block there is nothing to walk.
  if (At<DWORD>(b, 28) == 0) return out;
  size_t obj = At<DWORD>(b, 24);
  DWORD idOffset = At<DWORD>(b, obj + 64 + 2 * 40 + 36);  // ID Process is the third counter
  size_t inst = obj + At<DWORD>(b, obj + 4);
  for (LONG k = 0; k < At<LONG>(b, obj + 40); ++k) {
    std::string name;
    // Each UTF-16 unit is narrowed to one char, so only ASCII names come back unchanged.
    for (size_t c = inst + At<DWORD>(b, inst + 16); At<char16_t>(b, c) != 0; c += 2) name += char(At<char16_t>(b, c));
    size_t cb = inst + At<DWORD>(b, inst);
    out.emplace_back(name, At<DWORD>(b, cb + idOffset));
    inst = cb + At<DWORD>(b, cb);
  }
  return out;
}

// Sets the soft descriptor limit for one test.
class ScopedFileLimit {
 public:
  // The request is clamped to the hard limit. ok is true only when setrlimit succeeded and the
  // clamped value still equals the request, so a hard limit below it reports failure and the test
  // skips.
  explicit ScopedFileLimit(rlim_t soft) {
    ::getrlimit(RLIMIT_NOFILE, &m_old);
    rlimit l = m_old;
    l.rlim_cur = std::min(soft, m_old.rlim_max);
    m_ok = ::setrlimit(RLIMIT_NOFILE, &l) == 0 && l.rlim_cur == soft;
  }
  // The old limits are restored even when ok is false, since setrlimit may still have applied the
  // clamped value.
  ~ScopedFileLimit() { ::setrlimit(RLIMIT_NOFILE, &m_old); }
  bool ok() const { return m_ok; }

 private:
  rlimit m_old{};
  bool m_ok = false;
};

// Raising the limit to 8192 lets the provider place its kept descriptors at FD_SETSIZE or above.
// The forked child gives a second live process whose files can be watched while it runs and after
// it ends.
TEST(PerfData, ProcProviderKeepsFilesOfLiveProcessesOnlyAndAboveTheSelectRange) {
  ScopedFileLimit limit(8192);
  if (!limit.ok()) GTEST_SKIP() << "the descriptor limit cannot be raised to 8192";
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child only sleeps until SIGKILL from Reap.
    for (;;) ::pause();
  }
  // Now kills and waits for the child once; setting pid to 0 makes later calls do nothing. The
  // destructor also reaps it when an ASSERT leaves the test early.
  struct Reap {
    pid_t pid;
    void Now() {
      if (pid <= 0) return;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      pid = 0;
    }
    ~Reap() { Now(); }
  } reap{child};
  size_t before = ListOpenFiles(child).count;
  std::string b;
  {
    ProcPerfProvider procfs({child, ::getpid()});
    ASSERT_EQ(procfs.Collect({PERF_TITLE_PROCESS}, false, b), ERROR_SUCCESS);
    // The instance order is Idle first, then the pids in the order given, so [1] is the child and
    // [2] is this process.
    ASSERT_EQ(ProcessInstances(b).size(), 3u);  // Idle, the child, this process
    EXPECT_EQ(ProcessInstances(b)[1].second, DWORD(child));
    OpenFiles kept = ListOpenFiles(child);
    EXPECT_EQ(kept.procFiles.size(), 2u);  // the child's stat and status
    // Every kept descriptor lies at FD_SETSIZE or above.
    for (int fd : kept.procFiles) EXPECT_GE(fd, FD_SETSIZE);

    // The kept files give the current text: this process under a new name.
    char name[32] = {};
    ::prctl(PR_GET_NAME, name);
    ::prctl(PR_SET_NAME, "vxrenamed");
    ASSERT_EQ(procfs.Collect({PERF_TITLE_PROCESS}, false, b), ERROR_SUCCESS);
    ::prctl(PR_SET_NAME, name);
    ASSERT_EQ(ProcessInstances(b).size(), 3u);
    EXPECT_EQ(ProcessInstances(b)[2].first, "vxrenamed");

    // A process that has ended is no longer listed, and its files are closed.
    reap.Now();
    ASSERT_EQ(procfs.Collect({PERF_TITLE_PROCESS}, false, b), ERROR_SUCCESS);
    ASSERT_EQ(ProcessInstances(b).size(), 2u);
    EXPECT_EQ(ProcessInstances(b)[1].second, DWORD(::getpid()));
    EXPECT_TRUE(ListOpenFiles(child).procFiles.empty());
  }
  EXPECT_EQ(ListOpenFiles(child).count, before);  // the provider closed this process's files too
}

// With the soft limit at FD_SETSIZE, no descriptor can reach the range the provider keeps its
// files in. Two collections must then leave the descriptor count where it started.
TEST(PerfData, ProcProviderKeepsNoFilesUnderALowDescriptorLimit) {
  ScopedFileLimit limit(FD_SETSIZE);
  if (!limit.ok()) GTEST_SKIP() << "the descriptor limit cannot be set";
  size_t before = ListOpenFiles(::getpid()).count;
  ProcPerfProvider procfs({::getpid()});
  std::string b;
  ASSERT_EQ(procfs.Collect({PERF_TITLE_PROCESS, PERF_TITLE_THREAD}, false, b), ERROR_SUCCESS);
  ASSERT_EQ(procfs.Collect({PERF_TITLE_PROCESS, PERF_TITLE_THREAD}, false, b), ERROR_SUCCESS);
  EXPECT_EQ(ProcessInstances(b).size(), 2u);
  EXPECT_EQ(ListOpenFiles(::getpid()).count, before);
}

// The drive folder's total is checked against f_blocks × f_frsize. A missing folder must fail with
// ERROR_PATH_NOT_FOUND.
TEST(DiskFreeSpace, MatchesStatvfsOfTheDriveFolder) {
  vxtest::TestRoot root;
  root.Drive('C');
  uint64_t avail = 0, total = 0, free = 0;
  ASSERT_TRUE(GetDiskFreeSpaceEx("C:\\", &avail, &total, &free));
  struct statvfs v {};
  ASSERT_EQ(::statvfs(root.Drive('C').c_str(), &v), 0);
  EXPECT_EQ(total, uint64_t(v.f_blocks) * v.f_frsize);
  EXPECT_LE(avail, free);
  EXPECT_FALSE(GetDiskFreeSpaceEx("C:\\no\\such\\folder", &avail, &total, &free));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

// Two pages are mapped and the second is unmapped, so "abcd" fills the last four bytes before a
// hole. A read inside the page is whole. A read crossing into the hole gives ERROR_PARTIAL_COPY
// with 4 bytes copied. A read starting in the hole gives ERROR_NOACCESS, and an empty handle gives
// ERROR_INVALID_HANDLE.
TEST(ProcessMemory, ReadsWholeOrFailsWithTheWindowsCode) {
  long page = ::sysconf(_SC_PAGESIZE);
  char* mem = static_cast<char*>(::mmap(nullptr, size_t(page) * 2, PROT_READ | PROT_WRITE,
                                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(mem, MAP_FAILED);
  ::munmap(mem + page, size_t(page));
  std::memcpy(mem + page - 4, "abcd", 4);
  ProcessHandle self;
  ASSERT_EQ(OpenProcess(PROCESS_VM_READ, TRUE, DWORD(::getpid()), self), ERROR_SUCCESS);
  char buf[16] = {};
  size_t got = 0;
  uint64_t tail = reinterpret_cast<uintptr_t>(mem + page - 4);
  EXPECT_EQ(ReadProcessMemory(self, tail, buf, 4, &got), ERROR_SUCCESS);
  EXPECT_EQ(std::string(buf, 4), "abcd");
  EXPECT_EQ(ReadProcessMemory(self, tail, buf, 8, &got), ERROR_PARTIAL_COPY);
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(ReadProcessMemory(self, tail + 4, buf, 8, &got), ERROR_NOACCESS);
  EXPECT_EQ(ReadProcessMemory(ProcessHandle(), tail, buf, 4, &got), ERROR_INVALID_HANDLE);
  ::munmap(mem, size_t(page));
}

}  // namespace
