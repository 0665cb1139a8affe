/*
 * Runs one hoststat sub-command per call and returns its exit code. HoststatMain expands the
 * arguments, takes an optional leading -dbtype and dispatches. OSV, PCT and SSM run before any
 * performance titles are read. CPU and PSS first resolve counter indexes by name from the
 * registry's English counter titles, and exit the process if any is missing. They then query
 * HKEY_PERFORMANCE_DATA and walk the block with PerfBlock. Answers go to standard output through
 * printf, and diagnostics go through coll_log_message. QueryPerfData returns a reference into
 * static storage, so each call overwrites the previous answer.
 */
#include "diagnostics/hoststat/hoststat.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "diagnostics/collector/collector.h"
#include "platform/volume.h"
#include "platform/environment.h"
#include "platform/process_memory.h"
#include "platform/registry.h"
#include "platform/strings.h"
#include "platform/system.h"

namespace {

// HoststatMain prints this with "%s\n", so the output ends with one newline more than the text
// has.
constexpr const char* kUsage =
    "\n\nOptions:\n OSV\t = Get OS name and version number\n CPU\t = Get CPU busy percentage (ticks)\n"
    "\t\t   ncpu busyticks totalticks (/4096)\n PCT\t= Get file system percent full\n PSS\t = Get process/thread "
    "stats\n\n";
constexpr const char* kSsmUsage = "Usage:hoststat ssm pid address [-s | -h nnn] [-d]\n";
// The PSS answer for a "ybj" type, and the answer when no requested thread was printed.
constexpr const char* kEmptyAnswer = "->0 0 0 0 - 0 N/A 0 N/A 0";
constexpr const char* kPerflibKey = "software\\microsoft\\windows nt\\currentversion\\perflib";
constexpr const char* kProcessorKey = "hardware\\description\\system\\CentralProcessor";

// The performance-data buffer starts at 200 KB. It grows by kPerfBufferStep bytes each time the
// registry answers ERROR_MORE_DATA.
constexpr DWORD kPerfBufferStart = 204800;
constexpr DWORD kPerfBufferStep = 1024;
// Returned by LoadTitles when the name table cannot be allocated, and logged as its RC.
constexpr DWORD kStatusNoMemory = 8;

// Indexes into coll_debug().debug_levels.
constexpr int kDebugTrace = 1;     // nos9999 lines
constexpr int kDebugOutfile = 3;   // hoststat.out
constexpr int kDebugTitles = 5;    // the title table after a failed look-up

// SSM reads 8192 bytes for text and 1024 for hex unless -h gives a size, and refuses sizes above
// 16 MiB. Statement text is printed 60 characters to a line, starting at offset 8, or at 14 when
// byte 8 is '!'.
constexpr size_t kSsmTextSize = 8192;
constexpr size_t kSsmHexSize = 1024;
constexpr long kSsmMaxSize = 16 * 1024 * 1024;
constexpr size_t kSsmLine = 60;
constexpr size_t kStatementTextOffset = 8;
constexpr size_t kStatementMarkedOffset = 14;

// The lowercased first three letters of the database type that select the thread listing in PSS.
// "ybj" is accepted separately and answers empty.
const char* const kThreadKinds[] = {"ybp", "ybr", "ybh", "ybn", "ybm", "ybk"};

// The arguments are evaluated only when the trace level is on.
#define TRACE(...)                                                                           \
  do {                                                                                       \
    if (coll_debug().debug_levels[kDebugTrace])                                              \
      coll_log_message(nullptr, __FILE__, __LINE__, "il", "nos9999", __VA_ARGS__);           \
  } while (0)

// Logs nos0022 with the block's own error text. Every caller then returns kHoststatFailed.
void Damaged(const PerfBlock& block) {
  coll_log_message(nullptr, __FILE__, __LINE__, "e", "nos0022", "Performance data is not valid: %s\n",
                   block.error().c_str());
}

// ---- Counter indexes

struct TitleTable {
  // Owns the raw "Counter 009" value. The pointers in `names` point into it, so it must not be
  // reassigned or resized after they are filled.
  std::string text;
  // Indexed by counter index up to "Last Counter", and null where no title was given.
  std::vector<const char*> names;
};

// If the perflib key cannot be opened, the table stays empty and ERROR_SUCCESS is returned. The
// first Lookup then fails through NoIndex. Any other registry failure returns its code.
DWORD LoadTitles(TitleTable& table) {
  DWORD last = 0;
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kPerflibKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return ERROR_SUCCESS;
  DWORD size = sizeof last, type = 0;
  LONG rc = RegQueryValueEx(key, "Last Counter", nullptr, &type, reinterpret_cast<BYTE*>(&last), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return DWORD(rc);
  // The first query passes no buffer, so the registry only reports the size the value needs. The
  // size that comes back from the real read then trims the text.
  size = 0;
  rc = RegQueryValueEx(HKEY_PERFORMANCE_DATA, "Counter 009", nullptr, &type, nullptr, &size);
  if (rc != ERROR_SUCCESS) return DWORD(rc);
  table.text.assign(size, '\0');
  rc = RegQueryValueEx(HKEY_PERFORMANCE_DATA, "Counter 009", nullptr, &type,
                       reinterpret_cast<BYTE*>(table.text.data()), &size);
  if (rc != ERROR_SUCCESS) return DWORD(rc);
  table.text.resize(size);
  try {
    // Holds last + 1 entries so that index `last` itself is valid.
    table.names.assign(size_t(last) + 1, nullptr);
  } catch (const std::exception&) {
    return kStatusNoMemory;
  }
  // Pairs of texts, index then name, ending at an empty text or at the end of the value.
  const char* p = table.text.data();
  const char* end = p + table.text.size();
  // Points `word` at the current text and moves past its NUL. It returns false when no NUL is
  // left, in which case p does not move, or when the text is empty.
  auto next = [&](const char*& word) {
    word = p;
    const void* nul = std::memchr(p, '\0', size_t(end - p));
    if (!nul) return false;
    p = static_cast<const char*>(nul) + 1;
    return *word != '\0';
  };
  const char* index = nullptr;
  const char* name = nullptr;
  // Example: "2\0System\04\0Memory\0\0" gives names[2] = "System" and names[4] = "Memory", and the
  // empty text ends the loop.
  while (p < end && next(index) && p < end && next(name)) {
    char* stop = nullptr;
    unsigned long n = std::strtoul(index, &stop, 10);
    // A non-numeric index, or one above "Last Counter", is skipped. For a repeated index the later
    // name wins.
    if (stop != index && n <= last) table.names[n] = name;
  }
  return ERROR_SUCCESS;
}

// Logs the missing name, dumps the whole table at debug level 5 and exits with kHoststatFailed.
[[noreturn]] void NoIndex(const TitleTable& table, const char* name) {
  coll_log_message(nullptr, __FILE__, __LINE__, "e", "nos0006", "hoststat cannot find index for %s", name);
  if (coll_debug().debug_levels[kDebugTitles]) {
    for (size_t i = 0; i < table.names.size(); ++i)
      coll_log_message(nullptr, __FILE__, __LINE__, "t", "nos0008", "%d=%s", int(i),
                       table.names[i] ? table.names[i] : "<NULL>");
  }
  std::exit(kHoststatFailed);
}

// A linear scan, in which the lowest index carrying the name wins. A name that is absent ends the
// process.
DWORD Lookup(const TitleTable& table, const char* name) {
  for (size_t i = 0; i < table.names.size(); ++i) {
    if (table.names[i] && std::strcmp(table.names[i], name) == 0) {
      TRACE("Title[%d]=%s", int(i), name);
      return DWORD(i);
    }
  }
  NoIndex(table, name);
}

// Any failure to load logs two messages and exits with 1. The names are looked up in this order,
// so with only "Process" present the first missing one is "Thread".
HoststatIndexes LoadIndexes() {
  TitleTable table;
  if (DWORD status = LoadTitles(table)) {
    coll_log_message(nullptr, __FILE__, __LINE__, "e", "nos0002", "failure, RC=%u, see winerror.h", status);
    coll_log_message(nullptr, __FILE__, __LINE__, "e", "nos0004", "Unable to retrieve counter indexes, ERROR -> %#x\n",
                     status);
    std::exit(kHoststatFailed);
  }
  HoststatIndexes ix;
  ix.process = Lookup(table, "Process");
  ix.thread = Lookup(table, "Thread");
  ix.processorTime = Lookup(table, "% Processor Time");
  ix.workingSet = Lookup(table, "Working Set");
  ix.workingSetPeak = Lookup(table, "Working Set Peak");
  ix.elapsedTime = Lookup(table, "Elapsed Time");
  ix.idProcess = Lookup(table, "ID Process");
  ix.idThread = Lookup(table, "ID Thread");
  return ix;
}

// ---- Performance data

// The data block answering `query`, in the process-wide buffer; empty when the query fails.
const std::string& QueryPerfData(const std::string& query) {
  // Kept for the life of the process. Once a query has grown it, later queries start at that size.
  static std::string buffer(kPerfBufferStart, '\0');
  static std::string none;
  for (;;) {
    // Reset on each pass, because the call overwrites it with the size the registry used.
    DWORD size = DWORD(buffer.size());
    LONG rc = RegQueryValueEx(HKEY_PERFORMANCE_DATA, query.c_str(), nullptr, nullptr,
                              reinterpret_cast<BYTE*>(buffer.data()), &size);
    // Grows by one step and retries until the whole block fits.
    if (rc == ERROR_MORE_DATA) {
      buffer.assign(buffer.size() + kPerfBufferStep, '\0');
      TRACE("Alloc %.8X for perf data", unsigned(buffer.size()));
      continue;
    }
    // Any other failure gives the empty string, which callers test with empty().
    if (rc != ERROR_SUCCESS) return none;
    // A copy of exactly the bytes returned. The reference stays valid until the next call.
    static std::string answer;
    answer.assign(buffer.data(), size);
    return answer;
  }
}

DWORD ProcessorCount() {
  HKEY key = nullptr;
  // The processor count is the number of subkeys under CentralProcessor. RegQueryInfoKey returns
  // it as the subkey count.
  LONG rc = RegOpenKeyEx(HKEY_LOCAL_MACHINE, kProcessorKey, 0, KEY_READ, &key);
  DWORD count = 0;
  if (rc == ERROR_SUCCESS) {
    rc = RegQueryInfoKey(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr);
    RegCloseKey(key);
  }
  if (rc != ERROR_SUCCESS)
    coll_log_message(nullptr, __FILE__, __LINE__, "e", "nos0008", "NCPU registry read failure, RC=%i\n", int(rc));
  // A count that cannot be read or is 0 counts as one processor: the figure divides by it.
  return count == 0 ? 1 : count;
}

// ---- Commands

int Osv() {
  // Prints "WinNT major.minor" with no newline.
  platform::OSVERSIONINFOA vi{};
  vi.dwOSVersionInfoSize = sizeof vi;
  platform::GetVersionEx(&vi);
  std::printf("WinNT %d.%d", int(vi.dwMajorVersion), int(vi.dwMinorVersion));
  return kHoststatOk;
}

int Pct(const char* path) {
  if (!path || !*path) {
    coll_log_message(nullptr, __FILE__, __LINE__, "e", "nos0020", "PCT needs a path\n");
    return kHoststatFailed;
  }
  // Three spaces and a NUL. The root is formed from at most the first three characters of the
  // path.
  char root[4] = "   ";
  for (int i = 0; i < 3 && path[i]; ++i) root[i] = path[i];
  // Trims the spaces left in positions that the path did not fill. "c:\some\dir" gives "c:\", and
  // "c:" gives "c:".
  for (int i = 2; i >= 0 && root[i] == ' '; --i) root[i] = '\0';
  uint64_t avail = 0, total = 0, free = 0;
  BOOL ok = platform::GetDiskFreeSpaceEx(root, &avail, &total, &free);
  DWORD rc = ok ? ERROR_SUCCESS : platform::GetLastError();
  TRACE("pct(RC=%u) for %s free=%" PRIu64 ", total=%" PRIu64 ", totalfree=%" PRIu64, rc, root, avail, total, free);
  // Kilobytes in 64 bits: the 32-bit figures of old overflow at 4 TB.
  uint64_t totalKb = total >> 10, freeKb = free >> 10;
  TRACE(" device_size=%" PRIu64 ",device_free=%" PRIu64, totalKb, freeKb);
  if (!ok || totalKb == 0) {
    coll_log_message(nullptr, __FILE__, __LINE__, "e", "nos0021", "Free space of %s unknown, RC=%u\n", root, rc);
    return kHoststatFailed;
  }
  // Hundredths of a percent used, rounded. With 1000 KB in total and 250 KB free: 250 * 10000 /
  // 1000 = 2500, so the output is "->7500".
  int used = 10000 - int(double(freeKb) * 10000.0 / double(totalKb) + 0.5);
  std::printf("->%d", used);
  return kHoststatOk;
}

// Reads the Process object. Each instance gives at most one figure: the first instance gives the
// elapsed start, and the instance named "idle" (in any case) gives the idle processor time.
int Cpu(const HoststatIndexes& ix) {
  const std::string& data = QueryPerfData(std::to_string(ix.process));
  PerfBlock block(data.data(), data.size());
  PerfObjectRef process;
  PerfCounterRef cpu, elapsed;
  uint64_t idle = 0, start = 0;
  int64_t now = 0;
  if (!data.empty() && block.FindObject(ix.process, process) == PerfBlock::kFound &&
      block.FindCounter(process, ix.processorTime, cpu) == PerfBlock::kFound &&
      block.FindCounter(process, ix.elapsedTime, elapsed) == PerfBlock::kFound) {
    now = process.header.PerfTime;
    TRACE("perf freq=%" PRId64, process.header.PerfFreq);
    PerfInstanceRef inst;
    bool first = true;
    for (auto r = block.FirstInstance(process, inst); r == PerfBlock::kFound; r = block.NextInstance(process, inst)) {
      // If the first instance's elapsed counter cannot be read, the walk stops, and the command
      // then ends with code 99.
      if (first && block.ReadCounter(inst, elapsed, start) != PerfBlock::kFound) break;
      first = false;
      // An idle instance whose time reads 0 leaves idle at 0, and the command ends with code 99.
      if (idle == 0 && platform::EqualsNoCase(inst.name, "idle") &&
          block.ReadCounter(inst, cpu, idle) != PerfBlock::kFound)
        break;
      // Stops as soon as both figures are known.
      if (idle != 0 && start != 0) break;
    }
  }
  // A damaged block is reported only when data came back. An empty answer falls through to the
  // code-99 check.
  if (!block.error().empty() && !data.empty()) {
    Damaged(block);
    return kHoststatFailed;
  }
  DWORD ncpu = ProcessorCount();
  TRACE("Ncpus=%u", ncpu);
  // The `now <= start` test keeps `total` above zero for the division.
  if (idle == 0 || start == 0 || now <= int64_t(start)) {
    coll_log_message(nullptr, __FILE__, __LINE__, "e", "nos0010", "Could not find idle process or any elapse time\n");
    return kHoststatNoCpuFigure;
  }
  uint64_t total = uint64_t(now) - start;
  // Idle time adds up over all processors, so it is divided by the count. Example: now 1e9, start
  // 2e8 and idle 4e8 on 4 processors give total 8e8 and busy 7e8, which prints "->4 8750.00".
  int64_t busy = int64_t(total) - int64_t(idle / ncpu);
  TRACE("ncpu=%u now=%" PRIu64 " elapse=%" PRIu64 " scale=%" PRIu64 " idle=%" PRIu64, ncpu, uint64_t(now), start,
        total, idle);
  // The busy share times 10000, which is a percent times 100.
  double value = double(busy) * 100 / double(total) * 100;
  std::printf("->%u %6.2f", ncpu, value);
  return kHoststatOk;
}

// The type comes from -dbtype, else COLL_VERSION, else COLL_VERSION_HOME. The placeholder
// "<unspecified>" fails the check below.
int Pss(const HoststatIndexes& ix, const char* dbtype, char** args, int count) {
  std::string code;
  if (dbtype) code = dbtype;
  else code = platform::GetEnvironmentValue("COLL_VERSION").value_or("");
  if (code.empty()) code = platform::GetEnvironmentValue("COLL_VERSION_HOME").value_or("");
  if (code.empty()) code = "<unspecified>";
  std::string kind = platform::ToLower(code.substr(0, 3));
  bool threads = false;
  for (const char* k : kThreadKinds) threads = threads || kind == k;
  if (!threads && kind != "ybj") {
    coll_log_message(nullptr, __FILE__, __LINE__, "e", "nos0014", "COLL_VERSION / -dbtype invalid: %s", code.c_str());
    return kHoststatFailed;
  }
  if (!threads) {
    std::printf("%s\n", kEmptyAnswer);
    return kHoststatOk;
  }
  std::vector<uint32_t> ids;
  for (int i = 0; i < count; ++i) {
    const char* a = args[i];
    // Drops one leading quote, so "'13" counts as 13.
    if (*a == '\'') ++a;
    // Arguments that do not start with a digit are warned about and skipped.
    if (!std::isdigit(static_cast<unsigned char>(*a))) {
      coll_log_message(nullptr, __FILE__, __LINE__, "w", "nos0016", "Invalid %s argument: %s, ignored", "decimal",
                       args[i]);
      continue;
    }
    unsigned long v = std::strtoul(a, nullptr, 10);
    // strtoul stops at the first non-digit, so "12x" gives 12. Zero is dropped.
    if (v != 0) ids.push_back(uint32_t(v));
  }
  // One query asks for both the Process and the Thread object.
  const std::string& data = QueryPerfData(std::to_string(ix.process) + " " + std::to_string(ix.thread));
  int printed = 0;
  if (!data.empty()) {
    PerfBlock block(data.data(), data.size());
    PerfObjectRef thread;
    // GetTSS returns -1 only when the block is damaged, and the error check below catches that
    // before anything is printed.
    if (block.FindObject(ix.thread, thread) == PerfBlock::kFound) printed = GetTSS(block, thread, ix, ids);
    if (!block.error().empty()) {
      Damaged(block);
      return kHoststatFailed;
    }
  }
  if (printed == 0) std::printf("%s\n", kEmptyAnswer);
  return kHoststatOk;
}

// A case-insensitive comparison. A null argument never matches.
bool IsFlag(const char* a, const char* lower) { return a && platform::EqualsNoCase(a, lower); }

// SSM's arguments count from the program name: argv[1] is "SSM".
int Ssm(int argc, char** argv) {
  // Both a pid and an address are required.
  if (argc < 4) {
    coll_log_short('s', "ssm0001", "Invalid Number of Parameters\n");
    coll_log_short('s', "ssm0001", "%s", kSsmUsage);
    return kHoststatSsmFailed;
  }
  bool text = true;
  long size = long(kSsmTextSize);
  // -h is recognised only right after the address. strtol with base 0 takes "0x14" as 20, and a
  // missing size means 1024. Text mode is the default.
  if (argc > 4 && IsFlag(argv[4], "-h")) {
    text = false;
    size = argc > 5 ? std::strtol(argv[5], nullptr, 0) : long(kSsmHexSize);
  }
  // -d may appear anywhere in the arguments.
  for (int i = 0; i < argc; ++i) {
    if (IsFlag(argv[i], "-d")) coll_debug().debug_on = 1;
  }
  if (coll_debug().debug_on) {
    for (int i = 0; i < argc; ++i) coll_log_short('i', "ssm0000", "argv[%d]=%s\n", i, argv[i]);
  }
  DWORD pid = DWORD(std::strtoul(argv[2], nullptr, 10));
  platform::ProcessHandle process;
  if (DWORD err = platform::OpenProcess(platform::PROCESS_VM_READ, TRUE, pid, process)) {
    coll_log_short('s', "ssm0001", "Error in OpenProcess %d %s\n", int(err), std::strerror(int(err)));
    return kHoststatSsmFailed;
  }
  const char* address = argv[3];
  // An address that is empty, starts with '-' or contains "null" gives exit code 20.
  if (!*address || *address == '-' || std::strstr(address, "null")) return kHoststatBadAddress;
  // A size that is negative or beyond any statement record is refused like a bad address.
  if (size < 0 || size > kSsmMaxSize) return kHoststatBadAddress;
  // Addresses are pointer-sized here.
  uint64_t where = std::strtoull(address, nullptr, 0);
  char* buffer = static_cast<char*>(coll_malloc(size_t(size) + 1, __FILE__, __LINE__, "size"));
  size_t got = 0;
  if (DWORD err = platform::ReadProcessMemory(process, where, buffer, size_t(size), &got)) {
    coll_log_short('s', "ssm0002", "Error in ReadProcessMemory %d %s\n", int(err), std::strerror(int(err)));
    coll_free(buffer, __FILE__, __LINE__, "buffer");
    return kHoststatSsmFailed;
  }
  if (coll_debug().debug_on) coll_log_short('t', "ssm0014", "statement=%d\n", text ? 1 : 0);
  if (!text) {
    coll_hex_dump("upx0100", buffer, int(size));
  } else if (size >= long(kStatementTextOffset) + 1) {
    const unsigned char* rec = reinterpret_cast<const unsigned char*>(buffer);
    // Bytes 2 and 3 hold the record length, low byte first. For a record starting 00 00 8A 00,
    // total is 138, so 130 characters are printed from offset 8.
    long total = long(rec[2]) | (long(rec[3]) << 8);
    long offset = rec[kStatementTextOffset] == '!' ? long(kStatementMarkedOffset) : long(kStatementTextOffset);
    // Never goes past the bytes read. A negative result skips the loop.
    long length = std::min(total - offset, size - offset);
    if (coll_debug().debug_on) coll_log_short('i', "ssm0019", "length=%d\n", int(length));
    const char* p = buffer + offset;
    // Example: 130 characters give lines of 60, 60 and 10.
    for (int n = 1; length > 0; ++n) {
      size_t take = size_t(length);
      // Only chunks longer than 60 characters look for a newline, which ends the line just after
      // it. A final chunk of 60 or fewer is taken whole.
      if (take > kSsmLine) {
        const void* nl = std::memchr(p, '\n', kSsmLine);
        take = nl ? size_t(static_cast<const char*>(nl) - p) + 1 : kSsmLine;
      }
      std::string line(p, take);
      // Whitespace and other non-printing bytes become spaces, and double quotes become single
      // quotes, so each line fits inside its quotes.
      for (char& c : line) {
        unsigned char u = static_cast<unsigned char>(c);
        if (std::isspace(u)) c = ' ';
        else if (c == '"') c = '\'';
        else if (!std::isalnum(u) && !std::ispunct(u)) c = ' ';
      }
      std::printf("%2.2d \"%s\"\n", n, line.c_str());
      p += take;
      length -= long(take);
    }
  }
  coll_free(buffer, __FILE__, __LINE__, "buffer");
  return kHoststatOk;
}

}  // namespace

// A missing counter gives 0, or -1 when the lookup marked the block as damaged. Lines follow
// instance order, not the order of `ids`.
int GetTSS(PerfBlock& block, const PerfObjectRef& thread, const HoststatIndexes& ix,
           const std::vector<uint32_t>& ids) {
  PerfCounterRef cpu, elapsed, id;
  if (block.FindCounter(thread, ix.processorTime, cpu) != PerfBlock::kFound ||
      block.FindCounter(thread, ix.elapsedTime, elapsed) != PerfBlock::kFound ||
      block.FindCounter(thread, ix.idThread, id) != PerfBlock::kFound)
    return block.error().empty() ? 0 : -1;
  std::time_t now = coll_now();
  int64_t perfTime = thread.header.PerfTime;
  int64_t freq = thread.header.PerfFreq;
  TRACE("GetTSS called for %i instances", int(thread.header.NumInstances));
  // An empty id list prints nothing.
  if (ids.empty()) return 0;
  size_t first = 0;
  int printed = 0;
  PerfInstanceRef inst;
  // `first` is the lowest position in `ids` still unmatched, and the search starts there. The walk
  // ends once it passes the last id.
  for (auto r = block.FirstInstance(thread, inst); r == PerfBlock::kFound && first < ids.size();
       r = block.NextInstance(thread, inst)) {
    uint64_t tid = 0, cpuTicks = 0, started = 0;
    if (block.ReadCounter(inst, id, tid) != PerfBlock::kFound) break;
    size_t at = first;
    while (at < ids.size() && ids[at] != uint32_t(tid)) ++at;
    if (at == ids.size()) continue;
    if (block.ReadCounter(inst, cpu, cpuTicks) != PerfBlock::kFound ||
        block.ReadCounter(inst, elapsed, started) != PerfBlock::kFound)
      break;
    TRACE("Found thread %i", int(tid));
    double seconds = freq > 0 ? double(perfTime - int64_t(started)) / double(freq) : 0;
    // A zero elapsed time counts as one second, which keeps the division below finite.
    if (seconds == 0) seconds = 1;
    // The CPU counter is in 100-ns units. Example: 5e6 ticks over 2 s elapsed is 0.5 s, which
    // prints as 2500 and 5000.
    double cpuSeconds = double(cpuTicks) * 0.0000001;
    // The start time is the current time less the elapsed seconds, truncated to whole seconds.
    std::time_t startTime = now - std::time_t(seconds);
    std::tm tm{};
    localtime_r(&startTime, &tm);
    char stamp[32];
    // Fourteen date and time digits plus "00", 16 digits in all.
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S00", &tm);
    std::printf("%d %d %d %d  - %d %s \"%s\" %d\n", int(tid), int(cpuSeconds / seconds * 10000),
                int(cpuSeconds * 10000), 0, int(seconds), inst.name.c_str(), stamp, int(tid));
    ++printed;
    // `first` moves only when the id at `first` is matched. Matches further along leave it in
    // place.
    if (at == first) ++first;
  }
  // Damage found during the walk gives -1.
  if (!block.error().empty()) return -1;
  TRACE("Wrote thread info for %d threads", printed);
  return printed;
}

int HoststatMain(int argc, char** argv) {
  // Without any argument the usage is printed and the exit code is 1.
  if (argc < 2) {
    std::printf("%s\n", kUsage);
    return kHoststatFailed;
  }
  // From here on, the expanded list and its count replace argc and argv.
  char** args = coll_expand_args(argc, argv);
  int count = coll_expanded_count();
  if (coll_debug().debug_levels[kDebugOutfile]) {
    coll_open_outfile("hoststat.out");
    coll_log_message(nullptr, __FILE__, __LINE__, "tl", "nos0012", "Tracing turned on for %s\n", args[0]);
  }
  int at = 1;
  const char* dbtype = nullptr;
  // -dbtype counts only as the first argument, and only when a value and a command follow it.
  if (count >= 4 && IsFlag(args[1], "-dbtype")) {
    dbtype = args[2];
    at = 3;
  }
  if (at >= count) {
    std::printf("%s\n", kUsage);
    return kHoststatFailed;
  }
  const char* command = args[at];
  if (IsFlag(command, "SSM")) {
    // Rebuilt so that the program name and "SSM" are argv[0] and argv[1], which drops any -dbtype.
    std::vector<char*> ssm = {args[0]};
    for (int i = at; i < count; ++i) ssm.push_back(args[i]);
    return Ssm(int(ssm.size()), ssm.data());
  }
  // OSV and PCT return before LoadIndexes, so they work without performance titles.
  if (IsFlag(command, "OSV")) return Osv();
  if (IsFlag(command, "PCT")) return Pct(at + 1 < count ? args[at + 1] : nullptr);
  // Exits on missing titles, so an unknown command is reported only when all the titles exist.
  HoststatIndexes ix = LoadIndexes();
  if (IsFlag(command, "CPU")) return Cpu(ix);
  if (IsFlag(command, "PSS")) return Pss(ix, dbtype, args + at + 1, count - at - 1);
  coll_log_message(nullptr, __FILE__, __LINE__, "e", "nos0018", "Invalid option passed: %s\n", command);
  return kHoststatFailed;
}
