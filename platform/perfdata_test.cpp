// Performance data through the registry: titles, data blocks in the published layout, the
// short-buffer protocol, the perflib and processor keys, the /proc provider and a fixture
// saved into a root.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "platform/volume.h"
#include "platform/perfdata.h"
#include "platform/perfdata_fixture.h"
#include "platform/perfdata_proc.h"
#include "platform/process_memory.h"
#include "platform/registry.h"
#include "tests/support/test_root.h"

using namespace platform;

namespace {

template <typename T>
T At(const std::string& b, size_t off) {
  T v{};
  EXPECT_LE(off + sizeof v, b.size());
  if (off + sizeof v <= b.size()) std::memcpy(&v, b.data() + off, sizeof v);
  return v;
}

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

std::string Query(const char* what) {
  DWORD size = 0, type = 0;
  EXPECT_EQ(RegQueryValueEx(HKEY_PERFORMANCE_DATA, what, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  std::string buf(size, '\0');
  EXPECT_EQ(RegQueryValueEx(HKEY_PERFORMANCE_DATA, what, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size),
            ERROR_SUCCESS);
  buf.resize(size);
  return buf;
}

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
  size_t def2 = obj + 64 + 40;
  EXPECT_EQ(At<DWORD>(b, def2 + 4), 784u);
  EXPECT_EQ(At<DWORD>(b, def2 + 32), 4u);  // CounterSize
  // The second instance: its name in UTF-16, then its counter block.
  size_t inst = obj + At<DWORD>(b, obj + 4);
  inst += At<DWORD>(b, inst) + At<DWORD>(b, inst + At<DWORD>(b, inst));
  EXPECT_EQ(At<DWORD>(b, inst + 20), 6u);  // "db" + NUL, in bytes
  EXPECT_EQ(std::memcmp(b.data() + inst + At<DWORD>(b, inst + 16), u"db", 6), 0);
  size_t counters = inst + At<DWORD>(b, inst);
  EXPECT_EQ(At<uint64_t>(b, counters + At<DWORD>(b, obj + 64 + 36)), 0x1122334455ull);
  EXPECT_EQ(At<DWORD>(b, counters + At<DWORD>(b, def2 + 36)), 42u);
  EXPECT_EQ(obj + At<DWORD>(b, obj), b.size());

  std::string both = Query("230 232");
  EXPECT_EQ(At<DWORD>(both, 28), 2u);
  EXPECT_EQ(At<DWORD>(Query("Global"), 28), 2u);
  EXPECT_EQ(At<DWORD>(Query("999"), 28), 0u);
}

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
  EXPECT_EQ(RegQueryValueEx(HKEY_PERFORMANCE_DATA, "no such", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  fx.SetCollectError(ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(RegQueryValueEx(HKEY_PERFORMANCE_DATA, "230", nullptr, nullptr, nullptr, &size), ERROR_NOT_ENOUGH_MEMORY);
}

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

TEST(PerfData, SavedFixtureServesOtherProcessesOfTheRoot) {
  vxtest::TestRoot root;
  FixturePerfProvider fx = SmallFixture();
  ASSERT_EQ(fx.SaveToRoot(root.path()), ERROR_SUCCESS);
  auto saved = LoadSavedPerfProvider(root.path());
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->ProcessorCount(), 3u);
  EXPECT_EQ(saved->Titles().size(), 3u);
  std::string b = Query("230");  // no provider installed: the root's fixture answers
  EXPECT_EQ(At<DWORD>(b, 28), 2u);
  fx.SetRawBlock("garbage");
  ASSERT_EQ(fx.SaveToRoot(root.path()), ERROR_SUCCESS);
  EXPECT_EQ(Query("230"), "garbage");
}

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
  size_t thread = process + At<DWORD>(b, process);
  ASSERT_EQ(At<DWORD>(b, thread + 12), PERF_TITLE_THREAD);
  LONG n = At<LONG>(b, thread + 40);
  EXPECT_GE(n, 4);
  // ID Thread is the fourth counter.
  DWORD idOffset = At<DWORD>(b, thread + 64 + 3 * 40 + 36);
  std::vector<pid_t> seen;
  size_t inst = thread + At<DWORD>(b, thread + 4);
  for (LONG k = 0; k < n; ++k) {
    size_t cb = inst + At<DWORD>(b, inst);
    seen.push_back(pid_t(At<DWORD>(b, cb + idOffset)));
    EXPECT_EQ(At<DWORD>(b, inst + 8), 1u);  // parent: the process instance after Idle
    inst = cb + At<DWORD>(b, cb);
  }
  for (pid_t t : tids) EXPECT_NE(std::find(seen.begin(), seen.end(), t), seen.end()) << t;
}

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
