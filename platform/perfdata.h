// Performance data behind HKEY_PERFORMANCE_DATA.
//
// RegQueryValueEx(HKEY_PERFORMANCE_DATA, ...) asks the installed performance-data provider:
//   "Counter 009"  REG_MULTI_SZ of index/name pairs ("2", "System", "6", "% Processor Time", ...)
//   "230 232"      REG_BINARY data block with those objects (title indexes, blank-separated)
//   "Global", ""   REG_BINARY data block with every object
// A buffer that is too small gives ERROR_MORE_DATA (234) with the size needed; the retry that
// follows is answered from the same snapshot. The block has the published layout below
// (fixed-width little-endian fields, UTF-16 instance names). The keys
// HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Perflib ("Last Counter", "Last Help") and
// HKLM\HARDWARE\DESCRIPTION\System\CentralProcessor (one subkey per processor) are brought in
// line with the provider whenever they are opened.
//
// Providers: a fixture that tests fill (perfdata_fixture.h), the same fixture saved into a
// computer root for programs a test starts, and /proc for real use (perfdata_proc.h). Unless a
// process installs one, a root holding a saved fixture serves it, else /proc does.
//
//   platform::FixturePerfProvider fx;
//   fx.AddTitle(230, "Process");
//   auto& obj = fx.AddObject(230);
//   ...
//   platform::ScopedPerfDataProvider use(fx);
//   DWORD size = 0;
//   RegQueryValueEx(HKEY_PERFORMANCE_DATA, "230", nullptr, nullptr, nullptr, &size);
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/wintypes.h"

namespace platform {

// ---- The published layout. Pointer fields of the 32-bit original are 32-bit offsets here.

struct PERF_SYSTEMTIME {
  WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};

struct PERF_DATA_BLOCK {
  char16_t Signature[4];  // "PERF"
  DWORD LittleEndian;
  DWORD Version;
  DWORD Revision;
  DWORD TotalByteLength;
  DWORD HeaderLength;
  DWORD NumObjectTypes;
  LONG DefaultObject;
  PERF_SYSTEMTIME SystemTime;
  int64_t PerfTime;
  int64_t PerfFreq;
  int64_t PerfTime100nSec;
  DWORD SystemNameLength;
  DWORD SystemNameOffset;
};

struct PERF_OBJECT_TYPE {
  DWORD TotalByteLength;
  DWORD DefinitionLength;
  DWORD HeaderLength;
  DWORD ObjectNameTitleIndex;
  DWORD ObjectNameTitle;
  DWORD ObjectHelpTitleIndex;
  DWORD ObjectHelpTitle;
  DWORD DetailLevel;
  DWORD NumCounters;
  LONG DefaultCounter;
  LONG NumInstances;
  DWORD CodePage;
  int64_t PerfTime;
  int64_t PerfFreq;
};

struct PERF_COUNTER_DEFINITION {
  DWORD ByteLength;
  DWORD CounterNameTitleIndex;
  DWORD CounterNameTitle;
  DWORD CounterHelpTitleIndex;
  DWORD CounterHelpTitle;
  LONG DefaultScale;
  DWORD DetailLevel;
  DWORD CounterType;
  DWORD CounterSize;
  DWORD CounterOffset;
};

struct PERF_INSTANCE_DEFINITION {
  DWORD ByteLength;
  DWORD ParentObjectTitleIndex;
  DWORD ParentObjectInstance;
  LONG UniqueID;
  DWORD NameOffset;
  DWORD NameLength;  // bytes, terminating NUL included
};

struct PERF_COUNTER_BLOCK {
  DWORD ByteLength;
};

static_assert(sizeof(PERF_DATA_BLOCK) == 88);
static_assert(sizeof(PERF_OBJECT_TYPE) == 64);
static_assert(sizeof(PERF_COUNTER_DEFINITION) == 40);
static_assert(sizeof(PERF_INSTANCE_DEFINITION) == 24);

constexpr LONG PERF_NO_INSTANCES = -1;
constexpr LONG PERF_NO_UNIQUE_ID = -1;
constexpr DWORD PERF_DETAIL_NOVICE = 100;

// Counter types the providers here produce.
constexpr DWORD PERF_COUNTER_RAWCOUNT = 0x00010000;
constexpr DWORD PERF_COUNTER_LARGE_RAWCOUNT = 0x00010100;
constexpr DWORD PERF_100NSEC_TIMER = 0x20510500;
constexpr DWORD PERF_ELAPSED_TIME = 0x30240500;

// Well-known title indexes of the English title table.
constexpr DWORD PERF_TITLE_PROCESSOR_TIME = 6;
constexpr DWORD PERF_TITLE_VIRTUAL_BYTES = 174;
constexpr DWORD PERF_TITLE_WORKING_SET_PEAK = 178;
constexpr DWORD PERF_TITLE_WORKING_SET = 180;
constexpr DWORD PERF_TITLE_PROCESS = 230;
constexpr DWORD PERF_TITLE_THREAD = 232;
constexpr DWORD PERF_TITLE_ELAPSED_TIME = 684;
constexpr DWORD PERF_TITLE_ID_PROCESS = 784;
constexpr DWORD PERF_TITLE_ID_THREAD = 804;

// ---- Data a provider reports, and the block built from it.

struct PerfCounterSpec {
  DWORD titleIndex = 0;
  DWORD type = PERF_COUNTER_RAWCOUNT;
  DWORD size = 4;  // 4 or 8 bytes
};

struct PerfInstanceData {
  std::string name;  // UTF-8; stored as UTF-16
  LONG uniqueId = PERF_NO_UNIQUE_ID;
  DWORD parentObject = 0;
  DWORD parentInstance = 0;
  std::vector<uint64_t> values;  // one per counter, in counter order
};

struct PerfObjectData {
  DWORD titleIndex = 0;
  int64_t perfTime = 0;
  int64_t perfFreq = 0;
  std::vector<PerfCounterSpec> counters;
  std::vector<PerfInstanceData> instances;
  // An object without instances has one counter block of `values` instead.
  bool noInstances = false;
  std::vector<uint64_t> values;
};

struct PerfBlockTimes {
  int64_t perfTime = 0;
  int64_t perfFreq = 0;
  int64_t perfTime100nSec = 0;  // FILETIME ticks
  std::string systemName;
};

// Lays out a data block: header, system name, then each object with its counter
// definitions and its instances (each followed by its counter block), 8-byte aligned.
std::string BuildPerfDataBlock(const std::vector<PerfObjectData>& objects, const PerfBlockTimes& times);

// ---- Providers.

class PerfDataProvider {
 public:
  virtual ~PerfDataProvider() = default;
  // The English title table, (index, name) in index order.
  virtual std::vector<std::pair<DWORD, std::string>> Titles() = 0;
  virtual DWORD ProcessorCount() = 0;
  // The data block for the objects `indexes` (every object when `all`).
  virtual DWORD Collect(const std::vector<DWORD>& indexes, bool all, std::string& block) = 0;
};

// Installs `provider` for the whole process (it must outlive its use); nullptr returns to the
// root's saved fixture or /proc.
void SetPerfDataProvider(PerfDataProvider* provider);
// The provider in use.
std::shared_ptr<PerfDataProvider> CurrentPerfDataProvider();

class ScopedPerfDataProvider {
 public:
  explicit ScopedPerfDataProvider(PerfDataProvider& p) { SetPerfDataProvider(&p); }
  ~ScopedPerfDataProvider() { SetPerfDataProvider(nullptr); }
  ScopedPerfDataProvider(const ScopedPerfDataProvider&) = delete;
  ScopedPerfDataProvider& operator=(const ScopedPerfDataProvider&) = delete;
};

// RegQueryValueEx on HKEY_PERFORMANCE_DATA.
LONG QueryPerformanceValue(LPCSTR name, LPDWORD type, LPBYTE data, LPDWORD size);

// Called by RegOpenKeyEx on HKEY_LOCAL_MACHINE: brings the perflib and processor keys in line
// with the provider when `subKey` names one of them.
void SyncPerformanceKeys(LPCSTR subKey);

// The title table as the "Counter 009" value holds it.
std::string PerfTitlesToMultiSz(const std::vector<std::pair<DWORD, std::string>>& titles);
// The reverse; pairs with a non-decimal index are skipped.
std::vector<std::pair<DWORD, std::string>> PerfTitlesFromMultiSz(std::string_view text);

// FILETIME ticks (100 ns since 1601) of a Unix time in nanoseconds.
inline int64_t UnixNanosToFileTicks(int64_t ns) { return ns / 100 + 116444736000000000LL; }

}  // namespace platform
