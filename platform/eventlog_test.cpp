/*
 * Tests the event log end to end through the public calls. It checks the exact bytes written to
 * the file and that ReadEventLog gives the same records back. It covers case-insensitive source
 * names, refused handles and names, remote computers, the MaxSize limit, and concurrent writers in
 * several processes and threads. Each test builds its own vxtest::TestRoot, so the files start
 * empty.
 */
#include "platform/eventlog.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/root.h"
#include "tests/support/files.h"
#include "tests/support/test_root.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

TEST(EventLogTest, RecordsAreReadableLinesAndReadBack) {
  vxtest::TestRoot root;
  // A fixed clock makes every timestamp in the expected file text the same known value.
  FakeClock clock(0, 1700000000);  // 2023-11-14 22:13:20 UTC
  ScopedClock use(clock);
  void* h = RegisterEventSource(nullptr, "Varnix Warehouse Proxy");
  ASSERT_NE(h, nullptr);
  const char* three[] = {"whpsrv.cpp", "120", "tab\there\nand a line"};
  ASSERT_TRUE(ReportEvent(h, EVENTLOG_ERROR_TYPE, 0, 13, nullptr, 3, 0, three, nullptr));
  const char* one[] = {"summary"};
  // Type 3 is not in the name table, so it is written as "3". The category 2 and a large event id
  // check that the full DWORD range survives.
  ASSERT_TRUE(ReportEvent(h, 3, 2, 0xC0000011u, nullptr, 1, 0, one, nullptr));
  const unsigned char data[] = {0x00, 0xff, 0x10};
  // With no strings and 3 bytes of data, the line ends with the hex field "00ff10".
  ASSERT_TRUE(ReportEvent(h, EVENTLOG_INFORMATION_TYPE, 0, 10, nullptr, 0, sizeof data, nullptr, data));
  ASSERT_TRUE(DeregisterEventSource(h));

  // The first two lines have an empty data field, which shows as two tabs in a row. The tab and
  // newline inside the third string are stored escaped.
  EXPECT_EQ(vxtest::ReadFile(root.path() / "eventlog/Varnix Warehouse Proxy.log"),
            "2023-11-14 22:13:20\tError\t13\t0\t\twhpsrv.cpp\t120\ttab\\there\\nand a line\n"
            "2023-11-14 22:13:20\t3\t3221225489\t2\t\tsummary\n"
            "2023-11-14 22:13:20\tInformation\t10\t0\t00ff10\n");

  std::vector<EventRecord> records;
  // The upper-case name still finds the file written under the mixed-case spelling.
  ASSERT_EQ(ReadEventLog("VARNIX WAREHOUSE PROXY", records), ERROR_SUCCESS);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].time, 1700000000);
  EXPECT_EQ(records[0].type, EVENTLOG_ERROR_TYPE);
  EXPECT_EQ(records[0].eventId, 13u);
  EXPECT_EQ(records[0].strings, (std::vector<std::string>{"whpsrv.cpp", "120", "tab\there\nand a line"}));
  EXPECT_EQ(records[1].type, 3);
  EXPECT_EQ(records[1].eventId, 0xC0000011u);
  EXPECT_EQ(records[1].category, 2);
  // The std::string length constructor keeps the leading zero byte, which a C-string literal would
  // end at.
  EXPECT_EQ(records[2].data, std::string("\x00\xff\x10", 3));
  EXPECT_TRUE(records[2].strings.empty());
}

TEST(EventLogTest, SourcesHandlesAndErrors) {
  vxtest::TestRoot root;
  fs::path other = root.AddComputer("SERVER2");
  // One file per source, whatever the spelling.
  void* a = RegisterEventSource("", "MySource");
  void* b = RegisterEventSource(nullptr, "MYSOURCE");
  const char* s[] = {"x"};
  ASSERT_TRUE(ReportEvent(a, EVENTLOG_WARNING_TYPE, 0, 1, nullptr, 1, 0, s, nullptr));
  ASSERT_TRUE(ReportEvent(b, EVENTLOG_WARNING_TYPE, 0, 2, nullptr, 1, 0, s, nullptr));
  std::vector<EventRecord> records;
  ASSERT_EQ(ReadEventLog("mysource", records), ERROR_SUCCESS);
  EXPECT_EQ(records.size(), 2u);
  DeregisterEventSource(a);
  DeregisterEventSource(b);

  struct Case {
    const char* server;
    const char* source;
    DWORD error;
  } bad[] = {
      {nullptr, "..", ERROR_INVALID_PARAMETER},
      {nullptr, "a\\b", ERROR_INVALID_PARAMETER},
      {nullptr, nullptr, ERROR_INVALID_PARAMETER},
      {"\\\\GONE", "x", ERROR_BAD_NETPATH},
  };
  // Each bad name fails with a null handle and sets the expected last error. "\\\\GONE" is a
  // computer the root does not know.
  for (const auto& c : bad) {
    EXPECT_EQ(RegisterEventSource(c.server, c.source), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // A released handle is refused, not used.
  EXPECT_FALSE(ReportEvent(a, EVENTLOG_ERROR_TYPE, 0, 1, nullptr, 0, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(DeregisterEventSource(a));

  // The server name's letter case differs from the one given to AddComputer; the record must land
  // under that computer's root.
  void* remote = RegisterEventSource("\\\\server2", "Remote");
  ASSERT_NE(remote, nullptr);
  ASSERT_TRUE(ReportEvent(remote, EVENTLOG_ERROR_TYPE, 0, 5, nullptr, 1, 0, s, nullptr));
  DeregisterEventSource(remote);
  EXPECT_TRUE(fs::exists(other / "eventlog/Remote.log"));
  EXPECT_EQ(ReadEventLog("Remote", records, "SERVER2"), ERROR_SUCCESS);
  EXPECT_EQ(records.size(), 1u);
}

TEST(EventLogTest, FullLogRefusesReports) {
  vxtest::TestRoot root;
  // Each record is 72 bytes: a 19-byte time, "Error", "1", "0", an empty data field, a
  // 40-character string, five tabs and a newline. Two records take 144 bytes, and a third would
  // reach 216, past 200.
  SetRootSetting(root.path(), "eventlog", "MaxSize", "200");
  void* h = RegisterEventSource(nullptr, "Small");
  const char* s[] = {"0123456789012345678901234567890123456789"};
  int accepted = 0;
  for (int i = 0; i < 10; ++i) accepted += ReportEvent(h, EVENTLOG_ERROR_TYPE, 0, 1, nullptr, 1, 0, s, nullptr);
  EXPECT_EQ(accepted, 2);
  EXPECT_FALSE(ReportEvent(h, EVENTLOG_ERROR_TYPE, 0, 1, nullptr, 1, 0, s, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_LOG_FILE_FULL);
  DeregisterEventSource(h);
  EXPECT_LE(fs::file_size(root.path() / "eventlog/Small.log"), 200u);
}

// Four forked processes with four threads each write 250 records to one source, 4000 in all. Each
// record carries a unique "p-t-i" id and a 300-character pad.
TEST(EventLogTest, ProcessesAndThreadsNeverMixRecords) {
  vxtest::TestRoot root;
  constexpr int kProcs = 4, kThreads = 4, kEach = 250;
  const std::string pad(300, 'p');
  std::vector<pid_t> pids;
  for (int p = 0; p < kProcs; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Each child registers its own handle; handles from the parent are not used across the fork.
      void* h = RegisterEventSource(nullptr, "Busy");
      std::vector<std::thread> threads;
      bool ok = true;
      for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
          for (int i = 0; i < kEach; ++i) {
            std::string id = std::to_string(p) + "-" + std::to_string(t) + "-" + std::to_string(i);
            const char* s[] = {id.c_str(), pad.c_str()};
            if (!ReportEvent(h, EVENTLOG_INFORMATION_TYPE, 0, DWORD(i), nullptr, 2, 0, s, nullptr)) ok = false;
          }
        });
      }
      for (auto& th : threads) th.join();
      // _exit ends the child without running the parent's test-framework cleanup, and reports
      // failure through the exit status.
      _exit(ok ? 0 : 1);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<EventRecord> records;
  ASSERT_EQ(ReadEventLog("Busy", records), ERROR_SUCCESS);
  // Every record must parse, so no line was split or merged with another.
  ASSERT_EQ(records.size(), size_t(kProcs * kThreads * kEach));
  std::set<std::string> ids;
  for (const EventRecord& r : records) {
    ASSERT_EQ(r.strings.size(), 2u);
    // An intact pad shows that no other record's bytes were mixed into this one.
    EXPECT_EQ(r.strings[1], pad);
    ids.insert(r.strings[0]);
  }
  // All 4000 ids are distinct, so no record was lost and another duplicated in its place.
  EXPECT_EQ(ids.size(), records.size());
}

}  // namespace
