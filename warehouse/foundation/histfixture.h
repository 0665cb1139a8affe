// Test helpers: a private computer root with a history folder, a fake clock, and history
// files of the processor table written the way an agent writes them.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "tests/support/test_root.h"
#include "warehouse/foundation/ywpevtlg.h"
#include "warehouse/foundation/ywpxcnfg.h"
#include "warehouse/foundation/ywpxglob.h"
#include "warehouse/foundation/ywpxhist.h"
#include "warehouse/foundation/ywpxtext.h"
#include "tests/support/files.h"

namespace histtest {

constexpr int64_t kNow = 1700000000;  // 2023-11-14 22:13:20 UTC

// CPUTAB rows: WRITETIME, SAMPLES, VALUE and NAME, 32 bytes.
inline const char kMeta[] =
    "CPUTAB.WRITETIME(char,0,16)\tCPUTAB.SAMPLES(int,16,4)\tCPUTAB.VALUE(long,20,4)\tCPUTAB.NAME(char,24,8)\n";
// Matches the layout in kMeta: NAME starts at byte 24 and is 8 bytes long, so a row ends at byte
// 32.
constexpr int kRowLength = 32;

// Builds the 16-character WRITETIME text: years since 1900 in three digits, then month (1-based),
// day, hour, minute and second in two digits each, then milliseconds in three; tm_year 123, for
// example, gives a leading "123". It uses local time, which SetUp fixes to UTC.
inline std::string Ts(int64_t seconds, int ms = 0) {
  time_t t = static_cast<time_t>(seconds);
  struct tm tm;
  localtime_r(&t, &tm);
  char text[32];
  snprintf(text, sizeof text, "%03d%02d%02d%02d%02d%02d%03d", tm.tm_year, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
           tm.tm_min, tm.tm_sec, ms);
  return text;
}

struct Row {
  std::string time;
  uint32_t samples = 0;
  int32_t value = 0;
  std::string name = "cpu0";
};

// Starts from zero bytes, so a time shorter than 16 characters, or a name shorter than the space
// left after byte 24, is padded with zeros; SAMPLES and VALUE are copied in host byte order.
inline std::string RowBytes(const Row& r, int length = kRowLength) {
  std::string b(length, '\0');
  memcpy(b.data(), r.time.data(), std::min<size_t>(16, r.time.size()));
  memcpy(b.data() + 16, &r.samples, 4);
  memcpy(b.data() + 20, &r.value, 4);
  memcpy(b.data() + 24, r.name.data(), std::min<size_t>(length - 24, r.name.size()));
  return b;
}

inline std::string ReadAll(const std::filesystem::path& p) { return vxtest::ReadFile(p); }

struct ExportResult {
  int status = -1;
  int rows = 0;
  std::string text;
  int fetched = 0, skipped = 0, corrupted = 0, limit = 0;
  long written = 0;
};

class HistoryTest : public ::testing::Test {
 protected:
  // Points the history folder at the private root and fixes the time zone before global settings
  // are read, so Ts and the code under test agree; SetLimit then reloads the settings with no
  // export limit, and every test starts with the CPUTAB header written.
  void SetUp() override {
    m_hist = m_root.path() / "hist";
    std::filesystem::create_directories(m_hist);
    setenv("VXAGF_HIST_DIR", m_hist.c_str(), 1);
    setenv("TZ", "UTC", 1);
    tzset();
    SetLimit(nullptr);
    WriteMeta(kMeta);
  }
  void TearDown() override {
    termConfigurationMgr();
    termGlobalParms();
    termEventLog();
    unsetenv("VXAGF_HIST_DIR");
    unsetenv("YWP_EXPORTLIMIT");
  }

  // Global settings are read at initialisation, so after the variable changes they are terminated
  // and initialised again for the new value to be seen.
  void SetLimit(const char* limit) {
    if (limit) setenv("YWP_EXPORTLIMIT", limit, 1);
    else unsetenv("YWP_EXPORTLIMIT");
    termGlobalParms();
    initGlobalParms(nullptr);
  }
  void WriteMeta(const std::string& text, const char* name = "CPUTAB.hdr") {
    vxtest::WriteFile(m_hist / name, text);
  }
  // Concatenates the rows back to back with no separator, replacing the file unless append is set.
  void WriteRows(const std::vector<Row>& rows, bool append = false, const char* name = "CPUTAB") {
    std::string bytes;
    for (const Row& r : rows) bytes += RowBytes(r);
    if (append) vxtest::AppendFile(m_hist / name, bytes);
    else vxtest::WriteFile(m_hist / name, bytes);
  }
  std::filesystem::path File(const char* name = "CPUTAB") const { return m_hist / name; }

  // One export of the processor table to text, as the export command drives it.
  ExportResult Export(const char* rename = nullptr, VXExporterParameters* parameters = nullptr, int failAt = 0,
                      bool keepText = true) {
    // status stays -1 until the connection is specified; if that fails, the result comes back
    // early with no rows, counts or text, and endSession is not called.
    ExportResult r;
    VXTextExporter exporter(parameters, keepText);
    exporter.failAtRow(failAt);
    VXHistorySource source(parameters);
    source.initInstance();
    r.status = source.specifyConnectionParameters("CPUTAB", nullptr, rename, nullptr, nullptr, nullptr);
    if (r.status) return r;
    r.status = exporter.driveExport(&source, 1, &r.rows);
    r.text = exporter.text();
    r.written = exporter.rowsWritten();
    r.fetched = source.getRowsFetched();
    r.skipped = source.getRowsSkipped();
    r.corrupted = source.getRowsCorrupted();
    r.limit = source.limitStatus();
    source.endSession();
    return r;
  }

  vxtest::TestRoot m_root;
  platform::FakeClock m_clock{0, kNow};
  // Declared after m_clock so the clock it is given is already constructed.
  platform::ScopedClock m_useClock{m_clock};
  std::filesystem::path m_hist;
};

// Splits on newline characters; a final newline adds no empty last element, and empty text gives
// an empty vector.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t b = 0;
  while (b < text.size()) {
    size_t e = text.find('\n', b);
    out.push_back(text.substr(b, e - b));
    b = e + 1;
  }
  return out;
}

}  // namespace histtest
