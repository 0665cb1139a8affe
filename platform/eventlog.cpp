/*
 * Keeps an event log as one tab-separated text line per record in a per-source file under a
 * computer's root folder. RegisterEventSource resolves the root and the file, allocates an
 * EventSource and enters it in a global set. ReportEvent checks the handle against that set,
 * builds the whole line in memory and passes it to Append, which applies the size limit and writes
 * it with a single append. DeregisterEventSource takes the handle out of the set before freeing
 * it. ReadEventLog parses the file back and skips lines that do not parse.
 */
#include "platform/eventlog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <set>

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/errors.h"
#include "platform/path.h"
#include "platform/internal/record_text.h"
#include "platform/root.h"
#include "platform/strings.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

// Longest record accepted; a bigger one fails rather than being cut.
constexpr size_t kMaxRecord = 256 * 1024;

// A registered source: the file found at registration, the root it lives under, and the source
// name as given, which Append needs to look the file up again by name.
struct EventSource {
  fs::path file;
  fs::path root;
  std::string name;
};

// Guards g_sources. The set holds every handle that has been registered and not yet deregistered,
// so a stale or foreign pointer is refused before it is dereferenced.
std::mutex g_mutex;
std::set<EventSource*> g_sources;

// <root>/eventlog/<source>.log, found without regard to case.
fs::path SourceFile(const fs::path& root, std::string_view source) {
  // Scans the folder for a case-insensitive match on "<source>.log" and otherwise falls back to
  // the spelling asked for. A missing folder only sets ec and leaves the loop empty. Example:
  // "MYSOURCE" finds an existing "MySource.log"; with no match it returns ".../MYSOURCE.log".
  fs::path dir = root / "eventlog";
  std::string want = std::string(source) + ".log";
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (EqualsNoCase(e.path().filename().string(), want)) return e.path();
  return dir / want;
}

bool Alive(EventSource* s) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_sources.count(s) != 0;
}

// Breaks the time down as UTC with gmtime_r and pads each field to a fixed width, so every
// timestamp is 19 characters long.
std::string FormatTime(int64_t t) {
  std::time_t tt = std::time_t(t);
  struct tm tm;
  gmtime_r(&tt, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

// Inverse of FormatTime. All six numbers must scan or the line is rejected, and timegm reads the
// fields as UTC, so a written time reads back as the same seconds.
bool ParseTime(const std::string& s, int64_t& t) {
  struct tm tm = {};
  if (std::sscanf(s.c_str(), "%d-%d-%d %d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
                  &tm.tm_sec) != 6)
    return false;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  t = int64_t(timegm(&tm));
  return true;
}

// Known types and the names written for them; both EventTypeName and ParseType search this table.
const struct {
  WORD type;
  const char* name;
} kTypes[] = {
    {EVENTLOG_SUCCESS, "Success"},          {EVENTLOG_ERROR_TYPE, "Error"},
    {EVENTLOG_WARNING_TYPE, "Warning"},     {EVENTLOG_INFORMATION_TYPE, "Information"},
    {EVENTLOG_AUDIT_SUCCESS, "AuditSuccess"}, {EVENTLOG_AUDIT_FAILURE, "AuditFailure"},
};

// Tries the names first, then a plain decimal number. The whole field must be digits, so "3" gives
// 3, while "3x" or an empty field fails and the record is skipped. A value above 16 bits keeps
// only its low 16 bits.
bool ParseType(const std::string& s, WORD& type) {
  for (const auto& t : kTypes)
    if (s == t.name) {
      type = t.type;
      return true;
    }
  char* end = nullptr;
  unsigned long n = std::strtoul(s.c_str(), &end, 10);
  if (end == s.c_str() || *end) return false;
  type = WORD(n);
  return true;
}

// Two lowercase digits per byte, high nibble first. For example, {0x00, 0xff, 0x10} becomes
// "00ff10".
std::string Hex(const void* data, DWORD size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  const auto* p = static_cast<const unsigned char*>(data);
  for (DWORD i = 0; i < size; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

// Decodes pairs of digits; a trailing odd digit is dropped, and characters are not checked.
std::string Unhex(const std::string& s) {
  std::string out;
  auto val = [](char c) { return c >= 'a' ? c - 'a' + 10 : c >= 'A' ? c - 'A' + 10 : c - '0'; };
  for (size_t i = 0; i + 1 < s.size(); i += 2) out += char(val(s[i]) * 16 + val(s[i + 1]));
  return out;
}

// Creates the eventlog folder if needed, picks the file, opens it for appending, and only then
// checks the limit.
DWORD Append(const EventSource& src, const std::string& line) {
  std::error_code ec;
  fs::create_directories(src.file.parent_path(), ec);
  // Until the file exists another spelling of the source may create it first.
  fs::path file = fs::exists(src.file, ec) ? src.file : SourceFile(src.root, src.name);
  File f;
  if (DWORD rc = f.OpenAppend(file.string()); rc != ERROR_SUCCESS) return rc;
  // The limit is reread on every report. A missing, empty, zero or non-numeric value (strtoull
  // gives 0) means no limit. If the size cannot be read, the write still goes ahead.
  auto max = RootSetting(src.root, "eventlog", "MaxSize");
  if (max && !max->empty()) {
    unsigned long long limit = std::strtoull(max->c_str(), nullptr, 10);
    uint64_t size = 0;
    // The check counts the line about to be written. A refused report leaves the file unchanged,
    // so the file never grows past the limit through this path.
    if (limit > 0 && f.Size(size) == ERROR_SUCCESS && size + line.size() > limit) return ERROR_LOG_FILE_FULL;
  }
  // One append per record: it lands whole at the end, whoever else writes.
  return f.Write(line);
}

}  // namespace

// A type not in the table is written as its decimal number, for example 3 becomes "3", which
// ParseType reads back.
std::string EventTypeName(WORD type) {
  for (const auto& t : kTypes)
    if (t.type == type) return t.name;
  return std::to_string(type);
}

void* RegisterEventSource(const char* server, const char* source) {
  // A null source, or one IsPlainComponent rejects (such as ".." or "a\\b" in the tests), fails
  // before any root lookup.
  if (!source || !IsPlainComponent(source)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  fs::path root;
  if (DWORD rc = ComputerRoot(server ? server : "", root); rc != ERROR_SUCCESS) {
    SetLastError(rc);
    return nullptr;
  }
  // The set owns the allocation until DeregisterEventSource deletes it.
  auto* s = new EventSource{SourceFile(root, source), root, source};
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_sources.insert(s);
  }
  SetLastError(ERROR_SUCCESS);
  return s;
}

// The handle is erased under the lock before it is deleted. A second call, or a pointer that was
// never registered, finds nothing and fails with ERROR_INVALID_HANDLE.
BOOL DeregisterEventSource(void* handle) {
  auto* s = static_cast<EventSource*>(handle);
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_sources.erase(s)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
  }
  delete s;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL ReportEvent(void* handle, WORD type, WORD category, DWORD eventId, const void* /*userSid*/, WORD numStrings,
                 DWORD dataSize, const char** strings, const void* rawData) {
  auto* s = static_cast<EventSource*>(handle);
  if (!Alive(s)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // A nonzero count with a null array is refused; a zero count ignores the pointer.
  if ((numStrings > 0 && !strings) || (dataSize > 0 && !rawData)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The data field is written even when empty, so the strings always start at field 5, which is
  // where ReadEventLog looks for them.
  std::string line = FormatTime(int64_t(GetClock().WallSeconds())) + "\t" + EventTypeName(type) + "\t" +
                     std::to_string(eventId) + "\t" + std::to_string(category) + "\t" +
                     (dataSize ? Hex(rawData, dataSize) : std::string());
  // A null string is written as empty. The loop stops as soon as the line is too long, so a huge
  // count cannot build a huge string.
  for (WORD i = 0; i < numStrings; ++i) {
    line += '\t';
    line += record_text::Escape(strings[i] ? strings[i] : "");
    if (line.size() > kMaxRecord) break;
  }
  line += '\n';
  // The limit includes the trailing newline.
  if (line.size() > kMaxRecord) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The handle stays valid while we write: Deregister of a handle still in use by another
  // thread is the caller's fault, as on Windows.
  DWORD rc = Append(*s, line);
  // The last error is set on success as well, to ERROR_SUCCESS.
  SetLastError(rc);
  return rc == ERROR_SUCCESS ? TRUE : FALSE;
}

// Clears records first, so every early return leaves the vector empty. A file that cannot be
// opened gives ERROR_FILE_NOT_FOUND.
DWORD ReadEventLog(std::string_view source, std::vector<EventRecord>& records, std::string_view computer) {
  records.clear();
  if (!IsPlainComponent(source)) return ERROR_INVALID_PARAMETER;
  fs::path root;
  if (DWORD rc = ComputerRoot(computer, root); rc != ERROR_SUCCESS) return rc;
  FILE* f = std::fopen(SourceFile(root, source).c_str(), "rb");
  if (!f) return ERROR_FILE_NOT_FOUND;
  std::string line;
  int c;
  // Reads one byte at a time and parses only text that ends in '\n', so a final line without one
  // is never parsed.
  while ((c = std::fgetc(f)) != EOF) {
    if (c != '\n') {
      line += char(c);
      continue;
    }
    std::vector<std::string> fields = record_text::SplitFields(line);
    line.clear();
    EventRecord r;
    // Lines with fewer than five fields, or with a bad time or type, are skipped rather than
    // failing the whole read.
    if (fields.size() < 5 || !ParseTime(fields[0], r.time) || !ParseType(fields[1], r.type)) continue;
    // The id and category are not validated; non-numeric text gives 0.
    r.eventId = DWORD(std::strtoul(fields[2].c_str(), nullptr, 10));
    r.category = WORD(std::strtoul(fields[3].c_str(), nullptr, 10));
    r.data = Unhex(fields[4]);
    for (size_t i = 5; i < fields.size(); ++i) r.strings.push_back(record_text::Unescape(fields[i]));
    records.push_back(std::move(r));
  }
  std::fclose(f);
  return ERROR_SUCCESS;
}

}  // namespace platform
