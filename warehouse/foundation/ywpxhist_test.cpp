/*
 * Tests for the history source, built on the HistoryTest fixture's helpers: WriteMeta and
 * WriteRows create the metafile and the history file, Export runs one export and reports its
 * status, row counts and text, and Ts builds 16-character timestamps. They cover how paths are
 * built and bad names refused, how the metafile is parsed, filtering and resuming by timestamp and
 * row counter, trimming to the last day, and recovery from a failed export, a failed copy or a
 * crash at any write. They also cover the export limit, an agent appending while exports run, and
 * the null source.
 */
#include "warehouse/foundation/ywpxhist.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "platform/eventlog.h"
#include "platform/fault_env.h"
#include "runtime/yrs/ras1.h"
#include "warehouse/foundation/histfixture.h"
#include "warehouse/foundation/ywpxcol.h"
#include "warehouse/foundation/ywpxfila.h"
#include "warehouse/foundation/ywpxparm.h"

namespace histtest {
namespace {

// Row i gets timestamp start plus i*msStep milliseconds, counter 0 and value firstValue+i; with
// msStep 10, row 150 is at 1500 ms, so Ts(start + 1, 500).
std::vector<Row> Rows(int count, int64_t start, int firstValue = 0, int msStep = 1) {
  std::vector<Row> rows;
  for (int i = 0; i < count; ++i) {
    int ms = i * msStep;
    rows.push_back({Ts(start + ms / 1000, ms % 1000), 0, firstValue + i});
  }
  return rows;
}

// The history folder comes from VXAGF_HIST_DIR and is joined with a backslash; by default the
// metafile adds ".hdr", the rename file adds ".old", and the lock name is the history name.
TEST_F(HistoryTest, PathsAndLockNameFollowTheHistoryFolder) {
  setenv("VXAGF_HIST_DIR", "C:\\hist", 1);
  VXHistorySource s(nullptr);
  ASSERT_EQ(s.specifyConnectionParameters("CPUTAB", nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(s.historyPath(), "C:\\hist\\CPUTAB");
  EXPECT_EQ(s.metaPath(), "C:\\hist\\CPUTAB.hdr");
  EXPECT_EQ(s.renamePath(), "C:\\hist\\CPUTAB.old");
  EXPECT_EQ(s.lockName(), "CPUTAB");
  VXHistorySource keep(nullptr);
  // The keep value is matched without regard to case, so "no" also leaves the rename path empty.
  ASSERT_EQ(keep.specifyConnectionParameters("CPUTAB", "meta.txt", "no", nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(keep.metaPath(), "C:\\hist\\meta.txt");
  EXPECT_EQ(keep.renamePath(), "");
  // A name that would leave the history folder is refused.
  VXHistorySource bad(nullptr);
  // Status 1 refuses a name that escapes the folder, and status 4 refuses a missing history name.
  EXPECT_EQ(bad.specifyConnectionParameters("..\\CPUTAB", nullptr, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(bad.specifyConnectionParameters(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 4);
}

// The row length is 24 because the largest offset + length is VALUE at 20 + 4; the schema finds
// the write-time and samples columns by name, and VALUE has the property "Value".
TEST_F(HistoryTest, MetafileGivesSchemaFiltersAndRowLength) {
  WriteMeta("CPUTAB.WRITETIME(char,0,16)\tCPUTAB.SAMPLES(int,16,4)\tCPUTAB.VALUE(long,20,4)\n");
  VXTextExporter exporter(nullptr);
  VXHistorySource s(nullptr);
  ASSERT_EQ(s.specifyConnectionParameters("CPUTAB", nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(s.startSession(&exporter, 1), 0);
  ColumnSchema* schema = s.getSchema();
  EXPECT_EQ(schema->getColumnCount(), 3);
  EXPECT_EQ(s.getRowLength(), 24);
  EXPECT_STREQ(s.getObjectName(), "CPU_Usage");
  ASSERT_NE(schema->getWriteTime(), nullptr);
  ASSERT_NE(schema->getSamples(), nullptr);
  EXPECT_STREQ(schema->getSamples()->property, "SAMPLES");
  EXPECT_STREQ(schema->findColumn("VALUE")->property, "Value");
  s.endSession();
}

// Each bad case gives status 25, and its message must appear both in the last error and in the
// trace; unqualified column names give 52, with no message checked.
TEST_F(HistoryTest, BadMetafilesAreRefusedWithAClearError) {
  initEventLog();
  struct Case {
    const char* meta;
    int status;
    const char* message;
  } cases[] = {
      {"CPUTAB.WRITETIME(char,0,16)\tCPUTAB.LOAD(float,16,4)", 25,
       "Invalid history metafile dtype:0, len:4, col:\"LOAD\", table:\"CPUTAB\""},
      {"CPUTAB.WRITETIME(char,0,16)\tCPUTAB.X(quux,16,4)", 25, "Invalid history metafile dtype:0"},
      {"CPUTAB.WRITETIME(char,0,16)\tCPUTAB.V(int,16,3)", 25, "Invalid history metafile dtype:0, len:3"},
      {"CPUTAB.WRITETIME(char,0,16)\tCPUTAB.V(long,16,8)", 25, "len:8"},
      {"CPUTAB.WRITETIME(char,0,10)\tCPUTAB.V(long,16,4)", 25, "not a 16-character timestamp"},
      {"CPUTAB.WRITETIME(char,0,16)\tCPUTAB.V(long,-8,4)", 25, "lies outside a row"},
      {"CPUTAB.WRITETIME(char,0,16)\tCPUTAB.V(long,65534,4)", 25, "lies outside a row"},
      {"CPUTAB.WRITETIME(char,0,16)\tgarbage", 25, "Unable to parse history metafile"},
      {"WRITETIME(char,0,16)\tVALUE(long,16,4)", 52, nullptr},
  };
  // Each case gets a new exporter, source and trace capture, so nothing carries over from the case
  // before.
  for (const auto& c : cases) {
    WriteMeta(c.meta);
    yrs::TraceCapture trace;
    VXTextExporter exporter(nullptr);
    VXHistorySource s(nullptr);
    ASSERT_EQ(s.specifyConnectionParameters("CPUTAB", nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(s.startSession(&exporter, 1), c.status) << c.meta;
    if (c.message) {
      const char* message = nullptr;
      s.getLastError(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &message);
      ASSERT_NE(message, nullptr) << c.meta;
      EXPECT_NE(std::string(message).find(c.message), std::string::npos) << message;
      EXPECT_TRUE(trace.Contains(c.message)) << c.meta;
    }
    s.endSession();
  }
  // With no metafile, startSession returns 26, and the failure must also reach the event log.
  std::filesystem::remove(File("CPUTAB.hdr"));
  VXTextExporter exporter(nullptr);
  VXHistorySource missing(nullptr);
  missing.specifyConnectionParameters("CPUTAB", nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(missing.startSession(&exporter, 1), 26);
  std::vector<platform::EventRecord> events;
  ASSERT_EQ(platform::ReadEventLog("Varnix Warehouse Proxy", events), 0u);
  bool reported = false;
  for (const auto& e : events)
    for (const auto& s : e.strings) reported |= s.find("Unable to open history metafile") != std::string::npos;
  EXPECT_TRUE(reported) << "the missing metafile is reported in the event log";
}

// Rows are told apart by timestamp and then by counter; each output line is timestamp, counter,
// value and "cpu0".
TEST_F(HistoryTest, ExportFiltersByTimeAndRowCounterAndResumesNextRun) {
  // Three rows in one second told apart by their counter, then two later rows.
  std::vector<Row> rows = {{Ts(kNow - 60), 10, 1}, {Ts(kNow - 60), 11, 2}, {Ts(kNow - 60), 12, 3},
                           {Ts(kNow - 30), 0, 4},  {Ts(kNow - 20), 0, 5}};
  WriteRows(rows);
  ExportResult first = Export();
  ASSERT_EQ(first.status, 0);
  EXPECT_EQ(first.rows, 5);
  auto lines = Lines(first.text);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], Ts(kNow - 60) + ",10,1,cpu0");

  // Next run, in a new process state: the progress is read back from the file.
  termConfigurationMgr();
  ASSERT_EQ(initConfigurationMgr(), 0);
  int st = 0;
  auto* r2 = static_cast<const HistoryConfig2*>(TheConfigurationMgr->locateConfigRecord(2, "CPU_Usage", &st));
  ASSERT_NE(r2, nullptr);
  EXPECT_EQ(std::string(r2->startTime, 16), Ts(kNow - 20));
  auto* r1 = static_cast<const HistoryConfig1*>(TheConfigurationMgr->locateConfigRecord(1, "CPU_Usage", &st));
  ASSERT_NE(r1, nullptr);
  EXPECT_EQ(std::string(r1->startTime, 16), Ts(kNow - 20));

  // The agent adds rows; only those are exported, none twice.
  WriteRows({{Ts(kNow - 10), 0, 6}, {Ts(kNow - 5), 0, 7}}, true);
  ExportResult second = Export();
  ASSERT_EQ(second.status, 0);
  EXPECT_EQ(second.rows, 2);
  EXPECT_EQ(Lines(second.text), (std::vector<std::string>{Ts(kNow - 10) + ",0,6,cpu0", Ts(kNow - 5) + ",0,7,cpu0"}));
  // With no rows newer than the progress, a third export writes nothing.
  ExportResult third = Export();
  EXPECT_EQ(third.rows, 0);
}

// After two rows in one second, record 2 holds the counter of the last row exported, 11.
TEST_F(HistoryTest, RowCounterResumesWithinOneSecond) {
  WriteRows({{Ts(kNow - 60), 10, 1}, {Ts(kNow - 60), 11, 2}});
  ASSERT_EQ(Export().rows, 2);
  int st;
  auto* r2 = static_cast<const HistoryConfig2*>(TheConfigurationMgr->locateConfigRecord(2, "CPU_Usage", &st));
  ASSERT_NE(r2, nullptr);
  EXPECT_EQ(r2->startNum, 11u);
  // A later row of the same second, with the next counter (milliseconds differ, 13 characters count).
  WriteRows({{Ts(kNow - 60, 500), 12, 3}}, true);
  ExportResult next = Export();
  EXPECT_EQ(next.rows, 1);
  EXPECT_EQ(Lines(next.text)[0], Ts(kNow - 60, 500) + ",12,3,cpu0");
}

// Ten rows two days old, three rows whose timestamps are corrupted, then five rows from the last
// hour.
TEST_F(HistoryTest, SuccessfulExportTrimsToTheLastDayAndDropsCorruptedRows) {
  std::vector<Row> rows;
  for (int i = 0; i < 10; ++i) rows.push_back({Ts(kNow - 2 * 86400 + i), 0, i});        // older than a day
  for (int i = 0; i < 3; ++i) rows.push_back({"1231114 22000000", 0, 100 + i});         // corrupted
  for (int i = 0; i < 5; ++i) rows.push_back({Ts(kNow - 3600 + i), 0, 200 + i});        // recent
  WriteRows(rows);
  // DETAIL tracing is needed here because the copy step's summary line is only captured at that
  // level.
  yrs::SetTraceLevel("ERROR DETAIL");
  yrs::TraceCapture trace;
  ExportResult r = Export();
  yrs::SetTraceLevel("ERROR");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.rows, 15);   // the old rows are still newer than no progress at all
  // After the trim only the five recent rows remain, so the file is 5 rows long and starts with
  // the oldest of them; the summary counts 18 rows read: 10 too old, 5 kept and 3 corrupted.
  EXPECT_EQ(r.corrupted, 3);
  std::string kept = ReadAll(File());
  ASSERT_EQ(kept.size(), 5u * kRowLength);
  EXPECT_EQ(kept.substr(0, 16), Ts(kNow - 3600));
  EXPECT_FALSE(std::filesystem::exists(File("CPUTAB.old")));
  EXPECT_TRUE(trace.Contains("18 read, 10 skipped, 5 written, 3 corrupted from"));
}

// failAt 5 makes the text exporter fail once five rows have been processed, so the export fails
// midway; the file, the progress and the lock must all be as they were before.
TEST_F(HistoryTest, FailedExportLeavesFileAndProgressAlone) {
  WriteRows(Rows(20, kNow - 100));
  std::string before = ReadAll(File());
  yrs::TraceCapture quiet;
  ExportResult r = Export(nullptr, nullptr, /*failAt=*/5);
  EXPECT_EQ(r.status, VXX_InternalError);
  EXPECT_EQ(r.rows, 0);
  EXPECT_EQ(ReadAll(File()), before);
  EXPECT_FALSE(std::filesystem::exists(File("CPUTAB.old")));
  int st;
  EXPECT_EQ(TheConfigurationMgr->locateConfigRecord(2, "CPU_Usage", &st), nullptr);
  // The lock was given back even though the loop stopped early.
  int status;
  // The lock can be taken from this thread only because the failed export released it.
  EXPECT_EQ(YWP_LockHistoryFile(0, "CPUTAB", &status), 0);
  EXPECT_EQ(YWP_UnlockHistoryFile(0, "CPUTAB", &status), 0);
  ExportResult again = Export();
  EXPECT_EQ(again.rows, 20) << "every row is still there for the next export";
}

// The fault hook is static, so it is cleared straight after the export, before any other test
// runs.
TEST_F(HistoryTest, FailedCopyPutsTheRowsBack) {
  std::vector<Row> rows = Rows(50, kNow - 100);
  WriteRows(rows);
  std::string before = ReadAll(File());
  VXHistorySource::setCopyFaultHook([](int row) { return row == 20; });
  yrs::TraceCapture quiet;
  ExportResult r = Export();
  VXHistorySource::setCopyFaultHook(nullptr);
  EXPECT_EQ(r.status, 0) << "the export itself succeeded";
  EXPECT_EQ(ReadAll(File()), before) << "no row is lost when the rewrite fails";
  EXPECT_FALSE(std::filesystem::exists(File("CPUTAB.old")));
  EXPECT_TRUE(quiet.Contains("restored untrimmed"));
}

// A crash at every step of an export and its trim: the history file is the old one or the
// trimmed one, whole, and the next export after the crash loses no row it still holds.
TEST_F(HistoryTest, CrashAtEveryStepOfATrimLeavesOldOrTrimmedFile) {
  // before holds all ten rows and trimmed only the last four, the only two states the file may be
  // left in.
  std::vector<Row> rows;
  for (int i = 0; i < 6; ++i) rows.push_back({Ts(kNow - 2 * 86400 + i), 0, i});  // trimmed away
  for (int i = 0; i < 4; ++i) rows.push_back({Ts(kNow - 3600 + i), 0, 100 + i});  // kept
  std::string before, trimmed;
  for (size_t i = 0; i < rows.size(); ++i) (i < 6 ? before : trimmed) += RowBytes(rows[i]);
  before += trimmed;
  yrs::TraceCapture quiet;
  platform::FaultEnv faults(platform::CurrentEnv());
  long step = 1;
  // Each pass resets the progress file, the rename file and the rows, then crashes at the step-th
  // write inside the UseEnv scope; the loop ends with the first export that finishes without
  // crashing, which must leave the trimmed file.
  for (;; ++step) {
    termConfigurationMgr();
    std::filesystem::remove(m_hist / "ywpexp.cfg");
    std::filesystem::remove(File("CPUTAB.old"));
    WriteRows(rows);
    faults.CrashAtWrite(step);
    {
      platform::UseEnv use(faults);
      Export();
    }
    std::string now = ReadAll(File());
    EXPECT_TRUE(now == before || now == trimmed) << "crash at step " << step << ": " << now.size() << " bytes";
    if (!faults.Crashed()) break;
  }
  EXPECT_GT(step, 3) << "the trim has several steps";
  EXPECT_EQ(ReadAll(File()), trimmed);
  EXPECT_FALSE(std::filesystem::exists(File("CPUTAB.old")));
}

// With rename "no", a row two days old stays in the file, yet progress record 1 is still written.
TEST_F(HistoryTest, RenameNoKeepsTheFileAndStillRecordsProgress) {
  WriteRows({{Ts(kNow - 2 * 86400), 0, 1}, {Ts(kNow - 10), 0, 2}});
  std::string before = ReadAll(File());
  ExportResult r = Export("no");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.rows, 2);
  EXPECT_EQ(ReadAll(File()), before);
  int st;
  EXPECT_NE(TheConfigurationMgr->locateConfigRecord(1, "CPU_Usage", &st), nullptr);
}

// Cutting 10 bytes off 100 rows leaves 99 whole rows and 22 stray bytes, so the fixture's row
// length is 32.
TEST_F(HistoryTest, PartialLastRowIsNotARow) {
  WriteRows(Rows(100, kNow - 1000));
  std::filesystem::resize_file(File(), 100 * kRowLength - 10);
  yrs::TraceCapture trace;
  ExportResult r = Export("no");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.rows, 99);
  EXPECT_TRUE(trace.Contains("ends with a partial row of 22 bytes"));
}

// With 1500 rows and a limit of 1001, the row that meets the limit is skipped, so 1000 rows are
// exported and the file is left untrimmed.
TEST_F(HistoryTest, ExportLimitHoldsAndTheNextExportContinues) {
  WriteRows(Rows(1500, kNow - 3000));
  yrs::TraceCapture trace;
  ExportResult r = Export();
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.rows, 1000);
  EXPECT_EQ(r.written, 1000);
  EXPECT_EQ(r.limit, 72);
  EXPECT_TRUE(trace.Contains("Export limit (1001) reached for CPUTAB"));
  EXPECT_EQ(std::filesystem::file_size(File()), 1500u * kRowLength) << "a limited export is not trimmed";
  ExportResult rest = Export();
  ASSERT_EQ(rest.status, 0);
  EXPECT_EQ(rest.rows, 500);
  EXPECT_EQ(rest.limit, 0);
  // The next export starts at row 1000, whose 1000 ms step puts it at kNow - 3000 + 1 with 0 ms.
  EXPECT_EQ(Lines(rest.text).front(), Ts(kNow - 3000 + 1) + ",0,1000,cpu0");
}

// The limit is raised so that all 100000 rows pass; at 10 ms per row, the last row, 99999, is at
// 999990 ms, that is second 999 and 990 ms.
TEST_F(HistoryTest, HundredThousandRowsEndToEnd) {
  SetLimit("200000");
  WriteRows(Rows(100000, kNow - 7200, 0, 10));
  ExportResult r = Export();
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.rows, 100000);
  auto lines = Lines(r.text);
  ASSERT_EQ(lines.size(), 100000u);
  EXPECT_EQ(lines.back(), Ts(kNow - 7200 + 999, 990) + ",0,99999,cpu0");
  // Every row is within the last day, so the trim keeps all of them.
  EXPECT_EQ(std::filesystem::file_size(File()), 100000u * kRowLength);
}

// The agent thread appends 2000 rows under the history-file lock while the main thread exports
// over and over; a final export after join collects the rest.
TEST_F(HistoryTest, AgentAppendsDuringExportsLoseNoRow) {
  SetLimit("1000000");
  WriteRows(Rows(100, kNow - 500));
  std::atomic<bool> done{false};
  const int kAppended = 2000;
  std::thread agent([&] {
    for (int i = 0; i < kAppended; ++i) {
      int st;
      ASSERT_EQ(YWP_LockHistoryFile(0, "CPUTAB", &st), 0);
      Row row{Ts(kNow - 400 + i / 1000, i % 1000), 0, 100 + i};
      vxtest::AppendFile(File(), RowBytes(row));
      ASSERT_EQ(YWP_UnlockHistoryFile(0, "CPUTAB", &st), 0);
      if (i % 100 == 0) std::this_thread::yield();
    }
    done = true;
  });
  std::multiset<std::string> exported;
  auto collect = [&] {
    ExportResult r = Export();
    ASSERT_EQ(r.status, 0);
    for (const auto& line : Lines(r.text)) exported.insert(line);
  };
  while (!done) collect();
  agent.join();
  collect();
  // The count shows that no row was lost, and the set that no row was exported twice.
  EXPECT_EQ(exported.size(), 100u + kAppended);
  std::set<std::string> unique(exported.begin(), exported.end());
  EXPECT_EQ(unique.size(), exported.size()) << "no row exported twice";
  EXPECT_EQ(std::filesystem::file_size(File()), (100u + kAppended) * kRowLength) << "every row still in the file";
}

// The null source ends the export with status 58 and zero rows, and prints a message about the
// attribute file.
TEST_F(HistoryTest, NullSourceEndsWithNoProperties) {
  VXTextExporter exporter(nullptr);
  VXNullSource source;
  source.initInstance();
  source.specifyConnectionParameters();
  testing::internal::CaptureStdout();
  int rows = 7;
  EXPECT_EQ(exporter.driveExport(&source, 1, &rows), 58);
  EXPECT_EQ(rows, 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("No Valid Property Names Found.  Attribute File Missing?\n"),
            std::string::npos);
  // Format 3 is refused with status 2 before the source is used.
  EXPECT_EQ(exporter.driveExport(&source, 3, &rows), 2) << "a bad format is refused first";
}

}  // namespace
}  // namespace histtest
