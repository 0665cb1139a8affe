// The history reader against files the warehouse fixture writes, read by both readers.
#include <gtest/gtest.h>

#include <stddef.h>
#include <string.h>

#include <string>
#include <vector>

#include "agent/messaging/ygtbhist.h"
#include "tests/support/files.h"
#include "runtime/yrs/ras1.h"
#include "warehouse/foundation/histfixture.h"

namespace {

// The caller's row for the processor table.
struct CpuRow {
  // Holds the 16 timestamp characters with no terminator, so the timestamp check compares exactly
  // 16 bytes rather than a C string.
  char writeTime[16];
  uint32_t samples;
  int32_t value;
  char name[8];
};

// Only the name and row offset are set; length, recordOffset, timeColumn and type stay 0 until a
// parse fills them. snprintf cuts a name longer than 12 characters to fit the 13-byte field.
YGT_HistoryColumn Column(const char* name, int rowOffset) {
  YGT_HistoryColumn c{};
  snprintf(c.name, sizeof c.name, "%s", name);
  c.rowOffset = rowOffset;
  return c;
}

class HistoryReader : public histtest::HistoryTest {
 protected:
  void SetUp() override {
    HistoryTest::SetUp();
    // The list holds pointers to the fixture's own members, so a parse writes offsets, lengths and
    // types straight into writeTime, samples, value and name, which later checks read and change.
    for (auto* c : {&writeTime, &samples, &value, &name}) columns.AppendEntry(c);
    // Zeroing h leaves both FILE pointers null and recordLength 0, so TearDown's close finds no
    // open source in tests that never opened one.
    memset(&h, 0, sizeof h);
    h.columnList = &columns;
    snprintf(h.tableName, sizeof h.tableName, "CPUTAB");
    snprintf(h.sourceFileName, sizeof h.sourceFileName, "%s", File("CPUTAB").c_str());
    snprintf(h.metaFileName, sizeof h.metaFileName, "%s", File("CPUTAB.hdr").c_str());
  }
  void TearDown() override {
    YGT_CloseHistoryFiles(&h, YGT_HISTORY_SOURCE);
    HistoryTest::TearDown();
  }

  YGT_HistoryColumn writeTime = Column("WRITETIME", offsetof(CpuRow, writeTime));
  YGT_HistoryColumn samples = Column("SAMPLES", offsetof(CpuRow, samples));
  YGT_HistoryColumn value = Column("VALUE", offsetof(CpuRow, value));
  YGT_HistoryColumn name = Column("NAME", offsetof(CpuRow, name));
  // Rows are sizeof(CpuRow), 32 bytes (16 + 4 + 4 + 8), so each column's rowOffset plus its length
  // must stay within 32.
  YGT_HistoryColumnList columns{sizeof(CpuRow)};
  YGT_HistoryData h;
};

// The first entry carries a table prefix and the second none; recordLength comes out as the end of
// the last field, 32 + 16 = 48.
TEST_F(HistoryReader, ThePartsExampleLine) {
  YGT_HistoryColumn node = Column("ORIGINNODE", 0), time = Column("WRITETIME", 32);
  YGT_HistoryColumnList list(48);
  list.AppendEntry(&node);
  list.AppendEntry(&time);
  h.columnList = &list;
  // A tab separates entries and the newline ends the last one; a space in place of the tab is
  // refused, as a case in the malformed-metafile test shows.
  char line[] = "T.ORIGINNODE(char,0,32)\tWRITETIME(char,32,16)\n";
  ASSERT_EQ(YGT_parseMetaBuffer(line, &h), 0);
  EXPECT_EQ(node.recordOffset, 0);
  EXPECT_EQ(node.length, 32);
  EXPECT_EQ(node.type, YGT_HIST_CHAR);
  EXPECT_EQ(node.timeColumn, 0);
  EXPECT_EQ(time.recordOffset, 32);
  EXPECT_EQ(time.length, 16);
  EXPECT_EQ(time.timeColumn, 1);
  EXPECT_EQ(h.recordLength, 48);
  EXPECT_EQ(list.findColumn("WRITETIME"), &time);
  EXPECT_EQ(list.findColumn("writetime"), nullptr);
}

// The expected names show that the metafile name is upper-cased, that only the text up to the
// first point is dropped, and that a long name is cut to 12 characters before lookup. A wrongly
// cased or unknown keyword leaves type 0 instead of failing, and spaces around names and numbers
// are skipped.
TEST_F(HistoryReader, TypeKeywordsAndNames) {
  struct Case {
    const char* line;
    const char* column;
    int type;
  } cases[] = {
      {"X.VALUE(int,0,4)", "VALUE", YGT_HIST_INT},
      {"X.value(uint,0,4)", "VALUE", YGT_HIST_UINT},       // lower case in the metafile
      {"VALUE(double,0,8)", "VALUE", YGT_HIST_DOUBLE},
      {"X.Y.VALUE(ushort,0,2)", "Y.VALUE", YGT_HIST_USHORT},  // after the first point
      {"X.VERYLONGCOLUMNNAME(user defined,0,4)", "VERYLONGCOLU", YGT_HIST_USER_DEFINED},
      {"X.VALUE(bitstring,0,1)", "VALUE", YGT_HIST_BYTE},
      {"X.VALUE(Char,0,1)", "VALUE", YGT_HIST_STRUCT},    // compared exactly
      {" X.VALUE ( quux , 0 , 2 ) ", "VALUE", YGT_HIST_STRUCT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    YGT_HistoryColumn col = Column(c.column, 0);
    YGT_HistoryColumnList list(16);
    list.AppendEntry(&col);
    h.columnList = &list;
    std::string line = c.line;
    ASSERT_EQ(YGT_parseMetaBuffer(line.data(), &h), 0);
    // A column the parse did not match keeps length 0, so a positive length shows the name was
    // found.
    EXPECT_GT(col.length, 0);
    EXPECT_EQ(col.type, c.type);
  }
}

// Three whole rows plus 20 bytes of a fourth: the partial tail must not come back as a sample.
TEST_F(HistoryReader, ReadsWhatTheFixtureWroteAsTheExportSideDoes) {
  std::vector<histtest::Row> rows = {
      {histtest::Ts(histtest::kNow - 30, 123), 1, 10, "cpu0"},
      {histtest::Ts(histtest::kNow - 20, 456), 2, -20, "cpu1"},
      {histtest::Ts(histtest::kNow - 10, 789), 3, 30, "total"},
  };
  WriteRows(rows);
  {
    // A short last record, as an agent interrupted in the middle of a write leaves it.
    std::string partial = histtest::RowBytes(rows[0]).substr(0, 20);
    // Rewrites the history file with the partial record appended after the three full ones.
    vxtest::WriteFile(File(), histtest::ReadAll(File()) + partial);
  }
  ASSERT_EQ(YGT_SetupSampleMetafile(&h), 0);
  EXPECT_EQ(h.fpMetaFile, nullptr);  // closed again
  // The record buffer made from recordLength then holds exactly one fixture row.
  EXPECT_EQ(h.recordLength, histtest::kRowLength);
  ASSERT_EQ(YGT_OpenHistoryFiles(&h, YGT_HISTORY_SOURCE), 0);
  std::vector<char> record(h.recordLength);
  LinkedListIter it(&columns);
  for (const histtest::Row& r : rows) {
    CpuRow row;
    // Zeroing the row lets the name check stop at the first zero when the copied name is shorter
    // than 8 bytes.
    memset(&row, 0, sizeof row);
    ASSERT_EQ(YGT_ReadHistorySample(&h, &row, record.data(), &it), 0);
    EXPECT_EQ(std::string(row.writeTime, 16), r.time.substr(0, 11) + "00000");  // seconds zeroed
    EXPECT_EQ(row.samples, r.samples);
    EXPECT_EQ(row.value, r.value);
    EXPECT_EQ(std::string(row.name, strnlen(row.name, 8)), r.name);
  }
  CpuRow row;
  // The 20-byte tail is shorter than a record, so this read reports the end of the file instead of
  // a fourth row.
  EXPECT_EQ(YGT_ReadHistorySample(&h, &row, record.data(), &it), YGT_HIST_END);
  EXPECT_EQ(YGT_CloseHistoryFiles(&h, YGT_HISTORY_SOURCE), 0);
  EXPECT_EQ(h.fpSourceFile, nullptr);
  EXPECT_EQ(YGT_ReadHistoryRecord(&h, record.data()), YGT_HIST_BAD_ARGUMENT);  // the closed handle is not used

  // The export side reads the same file as three rows.
  histtest::ExportResult exported = Export("NO");
  EXPECT_EQ(exported.status, 0);
  // A fetch count of 3 shows the export side also ignores the partial record.
  EXPECT_EQ(exported.fetched, 3);
}

// Every case must return YGT_HIST_BAD_ARGUMENT, clear recordLength, leave the VALUE column
// untouched even when earlier entries on the line were valid, and trace the named message. The
// cases cover missing parentheses or commas, a wrong separator, non-decimal or oversized numbers,
// offsets before or past a record, a WRITETIME not 16 long, an empty name and no entries.
TEST_F(HistoryReader, MalformedMetafilesAreRefused) {
  struct Case {
    const char* line;
    const char* trace;
  } cases[] = {
      {"T.WRITETIME char,0,16", "Parse error, opening paren not found."},
      {"T.WRITETIME(char,0,16)\tT.VALUE(long", "Premature end of data. Comma not found."},
      {"T.WRITETIME(char,0,16)\tT.VALUE(long,16", "Premature end of data. Comma not found."},
      {"T.WRITETIME(char,0,16)\tT.VALUE(long,16,4", "Premature end of data. Closing paren not found."},
      {"T.WRITETIME(char,0,16) T.VALUE(long,16,4)", "Error, found unexpected char <54>"},
      {"T.WRITETIME(char,0,16)\tT.VALUE(long,x,4)", "offset or length is not a decimal number"},
      {"T.WRITETIME(char,0,16)\tT.VALUE(long,16,1234567890)", "offset or length is not a decimal number"},
      {"T.WRITETIME(char,0,16)\tT.VALUE(long,-4,4)", "lies outside a record"},
      {"T.WRITETIME(char,0,16)\tT.VALUE(long,65534,4)", "lies outside a record"},
      {"T.WRITETIME(char,0,10)\tT.VALUE(long,16,4)", "not a 16-character timestamp"},
      {"T.(char,0,16)", "column name missing or malformed"},
      {"\t \t\n", "no column entries"},
      {"", "no column entries"},
  };
  // The loop runs at a more detailed trace level so the messages checked below are written; the
  // level is set back after the loop.
  yrs::SetTraceLevel("ERROR DETAIL");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    yrs::TraceCapture trace;
    // A bytewise copy of the fixture's VALUE column, compared after the parse to prove nothing was
    // written on failure.
    YGT_HistoryColumn before = value;
    // Presetting 99 shows that a failed parse sets recordLength to 0 rather than leaving the old
    // value.
    h.recordLength = 99;
    std::string line = c.line;
    EXPECT_EQ(YGT_parseMetaBuffer(line.data(), &h), YGT_HIST_BAD_ARGUMENT);
    EXPECT_EQ(h.recordLength, 0);
    EXPECT_EQ(memcmp(&before, &value, sizeof value), 0);  // nothing set
    EXPECT_TRUE(trace.Contains(c.trace));
  }
  yrs::SetTraceLevel("ERROR");
}

// These refusals happen at read time: a row one byte narrower than CpuRow, which NAME at row
// offset 24 would overrun, and a VALUE record offset reaching past a record's end. Both return
// before any record is consumed, which the last read proves by still getting the first row.
TEST_F(HistoryReader, ColumnsPastTheRecordOrTheRowAreRefused) {
  WriteRows({{histtest::Ts(histtest::kNow), 7, 70, "cpu0"}});
  ASSERT_EQ(YGT_SetupSampleMetafile(&h), 0);
  ASSERT_EQ(YGT_OpenHistoryFiles(&h, YGT_HISTORY_SOURCE), 0);
  std::vector<char> record(h.recordLength);
  LinkedListIter it(&columns);
  CpuRow row{};
  yrs::TraceCapture trace;

  YGT_HistoryColumnList narrow(sizeof(CpuRow) - 1);  // the NAME column would pass its end
  for (auto* c : {&writeTime, &samples, &value, &name}) narrow.AppendEntry(c);
  h.columnList = &narrow;
  LinkedListIter narrowIt(&narrow);
  EXPECT_EQ(YGT_ReadHistorySample(&h, &row, record.data(), &narrowIt), YGT_HIST_BAD_ARGUMENT);
  EXPECT_TRUE(trace.Contains("Column NAME refused"));
  // The fixture's list holds the same column objects, so their parsed offsets carry over.
  h.columnList = &columns;

  // Two bytes before the end of a record, VALUE's field would run past the record.
  value.recordOffset = h.recordLength - 2;  // changed behind the reader's back
  EXPECT_EQ(YGT_ReadHistorySample(&h, &row, record.data(), &it), YGT_HIST_BAD_ARGUMENT);
  // Restores VALUE to 20, after WRITETIME (16) and SAMPLES (4), so the next read passes the check.
  value.recordOffset = 20;
  // Nothing was read by the refused calls: the first record is still next.
  ASSERT_EQ(YGT_ReadHistorySample(&h, &row, record.data(), &it), 0);
  EXPECT_EQ(row.samples, 7u);
}

// Kinds other than the two file constants are refused; opening a source not yet written gives 3001
// and a later close still returns 0. A missing or empty metafile gives 3001 with the metafile
// handle left null, and the print call traces the fields but refuses null.
TEST_F(HistoryReader, FileArgumentsAndErrors) {
  yrs::SetTraceLevel("ERROR STATE");
  yrs::TraceCapture trace;
  EXPECT_EQ(YGT_OpenHistoryFiles(&h, 3), YGT_HIST_BAD_ARGUMENT);
  EXPECT_TRUE(trace.Contains("Invalid input arg hist_file=<3>"));
  EXPECT_EQ(YGT_CloseHistoryFiles(&h, 0), YGT_HIST_BAD_ARGUMENT);
  EXPECT_EQ(YGT_OpenHistoryFiles(&h, YGT_HISTORY_SOURCE), YGT_HIST_FILE_ERROR);  // no rows written yet
  EXPECT_TRUE(trace.Contains("Error opening source file"));
  EXPECT_EQ(YGT_CloseHistoryFiles(&h, YGT_HISTORY_SOURCE), 0);
  std::filesystem::remove(File("CPUTAB.hdr"));
  EXPECT_EQ(YGT_SetupSampleMetafile(&h), YGT_HIST_FILE_ERROR);
  // An empty metafile exists but yields no line, so the read step fails rather than the parse.
  WriteMeta("");
  EXPECT_EQ(YGT_SetupSampleMetafile(&h), YGT_HIST_FILE_ERROR);
  EXPECT_TRUE(trace.Contains("Error occured reading file"));
  EXPECT_EQ(h.fpMetaFile, nullptr);
  EXPECT_EQ(Print_YGT_HistoryData(&h), 0);
  EXPECT_TRUE(trace.Contains("tablename=CPUTAB"));
  EXPECT_EQ(Print_YGT_HistoryData(nullptr), YGT_HIST_BAD_ARGUMENT);
  yrs::SetTraceLevel("ERROR");
}

}  // namespace

namespace {

// The fuzz target's kept inputs: each metafile line is refused or read, and a history file
// made of the same bytes is read to its end within the buffers.
TEST(HistoryReaderCorpus, KeptFuzzInputs) {
  // Each kept fuzz input goes through the fuzz target's two steps with a 24-byte row: parse the
  // bytes as a metafile line, then read the same bytes as a history file.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(vxtest::TestData("metacorpus"))) {
    SCOPED_TRACE(entry.path().filename().string());
    std::string bytes = vxtest::ReadFile(entry.path());
    YGT_HistoryColumn a = Column("A", 0), t = Column("WRITETIME", 8);
    YGT_HistoryColumnList list(24);
    list.AppendEntry(&a);
    list.AppendEntry(&t);
    YGT_HistoryData h{};
    h.columnList = &list;
    std::string line = bytes;
    int status = YGT_parseMetaBuffer(line.data(), &h);
    // The parse has only two outcomes: success or a bad argument.
    EXPECT_TRUE(status == 0 || status == YGT_HIST_BAD_ARGUMENT);
    ++files;
    if (status != 0 || h.recordLength <= 0) continue;
    std::vector<char> record(h.recordLength);
    char row[24];
    // The parse takes a writable buffer, so it got the copy in line while the history file reads
    // the untouched bytes.
    h.fpSourceFile = fmemopen(bytes.data(), bytes.size(), "rb");
    ASSERT_NE(h.fpSourceFile, nullptr);
    LinkedListIter it(&list);
    int n = 0;
    while (YGT_ReadHistorySample(&h, row, record.data(), &it) == 0) ++n;
    // Each sample consumes one whole record, so 100 bytes with 48-byte records allow at most 2
    // samples.
    EXPECT_LE(n, static_cast<int>(bytes.size()) / h.recordLength);
    YGT_CloseHistoryFiles(&h, YGT_HISTORY_SOURCE);
  }
  // Fails when the corpus directory is empty rather than passing without checking anything.
  EXPECT_GT(files, 0);
}

}  // namespace
