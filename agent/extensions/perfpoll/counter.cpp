/*
 * Turns raw performance counter readings into column values and writes them into a row buffer.
 * Process keeps the previous raw and base readings, reads new ones, and passes both with the
 * sample's time deltas to CounterFormula. CounterFormula picks a formula by counter type. The
 * result is scaled, range-checked and stored in the column's output form, which Ennunciate later
 * copies into the row at the column's offset. Trigger settings and the optional log file are
 * static, read once from perfpoll.ini and shared by all counters.
 */
#include "agent/extensions/perfpoll/counter.h"

#include <fcntl.h>
#include <math.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "agent/extensions/perfpoll/perfsnap.h"
#include "agent/extensions/perfpoll/perfutil.h"
#include "agent/extensions/perfpoll/sample.h"
#include "platform/path.h"
#include "platform/profile.h"

namespace {

constexpr char kIni[] = "perfpoll.ini";
constexpr uint32_t kSizeMask = 0x300;
constexpr uint32_t kSize32 = 0x000;
constexpr uint32_t kSize64 = 0x100;
constexpr uint32_t kTimeMask = 0x300000;
constexpr uint32_t kFractionMask = 0xF0000000u;
constexpr uint32_t kFractionTypes = 0x20000000u;
// Marks a value that is negative, not a number or too large; stored as an int it rounds to -1.
constexpr double kOutOfRange = -1.5;

enum : uint32_t {
  PERF_COUNTER_RAWCOUNT = 0x00010000,
  PERF_COUNTER_LARGE_RAWCOUNT = 0x00010100,
  PERF_SAMPLE_COUNTER = 0x00410400,
  PERF_COUNTER_QUEUELEN_TYPE = 0x00450400,
  PERF_COUNTER_COUNTER = 0x10410400,
  PERF_COUNTER_BULK_COUNT = 0x10410500,
  PERF_RAW_FRACTION = 0x20020400,
  PERF_COUNTER_TIMER = 0x20410500,
  PERF_100NSEC_TIMER = 0x20510500,
  PERF_SAMPLE_FRACTION = 0x20C20400,
  PERF_COUNTER_TIMER_INV = 0x21410500,
  PERF_100NSEC_TIMER_INV = 0x21510500,
  PERF_COUNTER_MULTI_TIMER = 0x22410500,
  PERF_100NSEC_MULTI_TIMER = 0x22510500,
  PERF_COUNTER_MULTI_TIMER_INV = 0x23410500,
  PERF_100NSEC_MULTI_TIMER_INV = 0x23510500,
  PERF_AVERAGE_TIMER = 0x30020400,
  PERF_ELAPSED_TIME = 0x30240500,
  PERF_AVERAGE_BULK = 0x40020500,
};

// 32-bit types use the low 32 bits as unsigned; 64-bit types use all 64 bits as signed; other size
// bits give 0.
long double BySize(uint64_t v, uint32_t type) {
  switch (type & kSizeMask) {
    case kSize32: return static_cast<long double>(static_cast<uint32_t>(v));
    case kSize64: return static_cast<long double>(static_cast<int64_t>(v));
    default: return 0;
  }
}

long double Delta(uint64_t n1, uint64_t n0, uint32_t type) {
  switch (type & kSizeMask) {
    // Subtracts in 32 bits so that a wrapped counter still gives a small delta: old 0xFFFFFFF0 and
    // new 0x10 give 32.
    case kSize32: return static_cast<long double>(static_cast<uint32_t>(static_cast<uint32_t>(n1) - static_cast<uint32_t>(n0)));
    case kSize64: return static_cast<long double>(static_cast<int64_t>(n1 - n0));
    default: return 0;
  }
}

}  // namespace

char g_szDebugFileName[256] = "c:\\perfpoll.log";
bool CCounter::sm_bMessageTriggersSet = false;
bool CCounter::sm_bMessageTriggersPresent = false;
float CCounter::sm_fPercentMessageTriggerLow = -1;
float CCounter::sm_fPercentMessageTriggerHigh = 1000;
unsigned char CCounter::sm_bPercentMessageIncludeDetails = 1;
FILE* CCounter::sm_pLogFile = nullptr;

// For these types Process also reads the following counter definition as the base value.
bool CounterNeedsBase(uint32_t type) {
  switch (type) {
    case PERF_SAMPLE_COUNTER: case PERF_COUNTER_QUEUELEN_TYPE: case PERF_RAW_FRACTION: case PERF_SAMPLE_FRACTION:
    case PERF_COUNTER_MULTI_TIMER: case PERF_100NSEC_MULTI_TIMER: case PERF_COUNTER_MULTI_TIMER_INV:
    case PERF_100NSEC_MULTI_TIMER_INV: case PERF_AVERAGE_TIMER: case PERF_AVERAGE_BULK:
      return true;
    default:
      return false;
  }
}

double CounterFormula(const CounterTerms& t) {
  const long double n1 = BySize(t.newRaw, t.type);
  const long double dn = Delta(t.newRaw, t.oldRaw, t.type);
  const long double b1 = BySize(t.newBase, t.baseType);
  const long double db = Delta(t.newBase, t.oldBase, t.baseType);
  long double dt = 0;
  // Picks which elapsed time divides the delta, using the type's time bits.
  switch (t.type & kTimeMask) {
    case 0x000000: dt = t.deltaSystem; break;
    case 0x100000: dt = t.delta100ns; break;
    case 0x200000: dt = t.deltaObject; break;
    default: dt = 0; break;
  }
  const long double f = t.frequency;
  long double v = 0;
  switch (t.type) {
    case PERF_COUNTER_RAWCOUNT:
    case PERF_COUNTER_LARGE_RAWCOUNT: v = n1; break;
    case PERF_SAMPLE_COUNTER: v = dt == 0 ? 0 : dn / dt; break;
    case PERF_COUNTER_QUEUELEN_TYPE: {
      long double time = t.objectTime != 0 ? t.objectTime : t.systemTime;
      v = dt == 0 ? 0 : (time * b1 + n1) / dt;
      break;
    }
    case PERF_COUNTER_COUNTER: {
      // Example: dn 500, dt 20,000,000 ticks and frequency 10,000,000 give 2 seconds, so the value
      // is 250 per second.
      long double secs = f == 0 ? NAN : dt / f;
      v = (secs == 0 || isnan(secs)) ? 0 : dn / secs;
      break;
    }
    case PERF_COUNTER_BULK_COUNT: v = (dt == 0 || f == 0) ? 0 : dn / (dt / f); break;
    // Example: raw 30 over base 120 gives 25 percent.
    case PERF_RAW_FRACTION: v = b1 == 0 ? 0 : n1 / b1 * 100; break;
    case PERF_COUNTER_TIMER:
    case PERF_100NSEC_TIMER: v = dt == 0 ? 0 : dn / dt * 100; break;
    case PERF_SAMPLE_FRACTION: v = db == 0 ? 0 : dn / db * 100; break;
    // A zero dt gives not-a-number here, which Process turns into kOutOfRange and then, since this
    // is a fraction type, into 0.
    case PERF_COUNTER_TIMER_INV: v = dt == 0 ? NAN : (1 - dn / dt) * 100; break;
    // Example: dn 2,000,000 over dt 10,000,000 is 20 percent busy, so the value is 80.
    case PERF_100NSEC_TIMER_INV: v = dt == 0 ? 0 : (1 - dn / dt) * 100; break;
    case PERF_COUNTER_MULTI_TIMER: v = (dt == 0 || b1 == 0) ? 0 : dn / dt * 100 / b1; break;
    case PERF_100NSEC_MULTI_TIMER: v = (dt == 0 || b1 == 0) ? 0 : dn / dt / b1 * 100; break;
    case PERF_COUNTER_MULTI_TIMER_INV:
    case PERF_100NSEC_MULTI_TIMER_INV: v = (dt == 0 || b1 == 0) ? 0 : (1 - dn / dt / b1) * 100; break;
    case PERF_AVERAGE_TIMER: v = db == 0 ? 0 : dn / f / db; break;
    case PERF_ELAPSED_TIME: {
      long double raw = static_cast<long double>(static_cast<int64_t>(t.newRaw));
      v = (t.objectFrequency == 0 || t.newRaw == 0) ? 0 : (t.objectTime - raw) / t.objectFrequency;
      break;
    }
    case PERF_AVERAGE_BULK: v = db == 0 ? 0 : dn / db; break;
    default: v = 0; break;
  }
  return static_cast<double>(v);
}

// The raw output buffer is sized to the column length and starts as zeros.
CCounter::CCounter(CSample* sample, CInstance* row, int column) : _sample(sample), _row(row) {
  if (sample) sample->OneCounter(column, &_desc);
  EstablishDebugVariables();
  if (_desc.outputType == kOutputRaw) _raw.assign(_desc.length, 0);
}

CCounter::~CCounter() = default;

// Clearing the set flag makes the next constructed counter read perfpoll.ini again.
void CCounter::ResetDebugVariables() {
  if (sm_pLogFile) fclose(sm_pLogFile);
  sm_pLogFile = nullptr;
  sm_bMessageTriggersSet = false;
  sm_bMessageTriggersPresent = false;
}

void CCounter::EstablishDebugVariables() {
  // Runs once for all counters until ResetDebugVariables.
  if (sm_bMessageTriggersSet) return;
  sm_bMessageTriggersSet = true;
  sm_bMessageTriggersPresent = platform::GetPrivateProfileInt("counter", "PercentMessageTriggersOn", 0, kIni) != 0;
  char text[33];
  platform::GetPrivateProfileString("counter", "PercentMessageTriggerLow", "-1", text, sizeof text, kIni);
  sm_fPercentMessageTriggerLow = static_cast<float>(atof(text));
  platform::GetPrivateProfileString("counter", "PercentMessageTriggerHigh", "1000", text, sizeof text, kIni);
  sm_fPercentMessageTriggerHigh = static_cast<float>(atof(text));
  sm_bPercentMessageIncludeDetails = platform::GetPrivateProfileInt("counter", "PercentMessageDetails", 1, kIni) != 0;
  platform::GetPrivateProfileString("logfile", "LogFileName", "c:\\perfpoll.log", g_szDebugFileName, sizeof g_szDebugFileName,
                          kIni);
  bool append = platform::GetPrivateProfileInt("logfile", "LogFileAppend", 0, kIni) != 0;
  // The log file name and the append flag are read even when triggers are off, but no file is
  // opened in that case.
  if (!sm_bMessageTriggersPresent) return;
  // Opened without following a symbolic link; a log that cannot be opened writes nothing.
  std::filesystem::path native = platform::ResolvePath(g_szDebugFileName);
  int fd = open(native.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0600);
  if (fd < 0) return;
  sm_pLogFile = fdopen(fd, append ? "a+" : "w");
  if (!sm_pLogFile) {
    close(fd);
    return;
  }
  char stamp[32];
  Util::TimeStamp(stamp);
  fprintf(sm_pLogFile, "%s PERFPOLL LOG FILE BEGINS\n", stamp);
  fprintf(sm_pLogFile, "%s TriggersOn:%s LowThreshold:%f HighThreshold:%f File:%s\n", stamp, "Yes",
          sm_fPercentMessageTriggerLow, sm_fPercentMessageTriggerHigh, append ? "Append" : "Replace");
  fflush(sm_pLogFile);
}

int CCounter::Process(CPerfCounter* counter, CPerfObjectInstance* instance, CPerfObject* object) {
  _object = object;
  _old = _new;
  _oldBase = _newBase;
  uint32_t type = 0;
  uint8_t bytes[8];
  // The buffer is seeded with the previous value, so any bytes GetData leaves untouched keep that
  // value.
  memcpy(bytes, &_new, 8);
  counter->GetData(bytes, 8, &type);
  memcpy(&_new, bytes, 8);
  _type = type;
  if (CounterNeedsBase(_type) && instance) {
    // The base is the definition that follows; reading it moves the walk past it.
    CPerfCounter base(0, 0, nullptr, 0);
    if (instance->SetNextCounter(&base)) {
      memcpy(bytes, &_newBase, 8);
      base.GetData(bytes, 8, &_baseType);
      memcpy(&_newBase, bytes, 8);
    }
  }
  // On the first reading old equals new, so every delta is 0; the sample's time deltas are left at
  // the CounterTerms defaults.
  if (_first) {
    _old = _new;
    _oldBase = _newBase;
  }
  CounterTerms t;
  t.type = _type;
  t.newRaw = _new;
  t.oldRaw = _old;
  t.baseType = _baseType;
  t.newBase = _newBase;
  t.oldBase = _oldBase;
  if (!_first && _sample) {
    t.deltaSystem = _sample->DeltaSystem();
    t.delta100ns = _sample->Delta100ns();
    t.deltaObject = _sample->DeltaObject();
  }
  if (_sample) {
    t.frequency = _sample->Frequency();
    t.objectTime = _sample->ObjectTime();
    t.objectFrequency = _sample->ObjectFrequency();
    t.systemTime = _sample->SystemTime();
  }
  double dt = (_type & kTimeMask) == 0x100000 ? t.delta100ns : (_type & kTimeMask) == 0x200000 ? t.deltaObject : t.deltaSystem;
  _value = CounterFormula(t) * _desc.scale;
  _first = false;
  // 2147483647 is the largest int32, so the later rounding to int cannot overflow; -1.5 plus 0.5
  // stores as -1.
  if (_value < 0 || isnan(_value) || _value > 2147483647.0) _value = kOutOfRange;
  // Types whose top four bits are 2, such as PERF_RAW_FRACTION and PERF_100NSEC_TIMER, are
  // percentages; for them kOutOfRange is clamped to 0, and only they can fire a trigger.
  if ((_type & kFractionMask) == kFractionTypes) {
    if (_value < 0) _value = 0;
    if (sm_bMessageTriggersPresent && _value > sm_fPercentMessageTriggerHigh) Trigger(dt);
  }
  switch (_desc.outputType) {
    // Rounds half up for non-negative values: 79.6 plus 0.5 is 80.1, stored as 80.
    case kOutputInt32: _storage.i = static_cast<int32_t>(_value + 0.5); break;
    case kOutputRaw: {
      // Fills with blanks and then copies at most the column length: a 16-byte column with an
      // 8-byte counter gets 8 data bytes and 8 blanks.
      std::fill(_raw.begin(), _raw.end(), ' ');
      uint32_t n = counter->Size() < _raw.size() ? counter->Size() : static_cast<uint32_t>(_raw.size());
      std::vector<uint8_t> data(counter->Size() ? counter->Size() : 1);
      counter->GetData(data.data(), counter->Size(), nullptr);
      if (n) memcpy(_raw.data(), data.data(), n);
      break;
    }
    case kOutputDouble: _storage.d = _value; break;
    default: break;
  }
  return 0;
}

void CCounter::Trigger(double dt) const {
  // Without an open log file nothing is written, even when triggers are on.
  if (!sm_pLogFile) return;
  char stamp[32];
  Util::TimeStamp(stamp);
  fprintf(sm_pLogFile, "%s CCOUNTER::Process %% Trigger Hit:%f Object:%s Counterid:%d Inst:%s\n", stamp, _value,
          _sample ? _sample->ObjectName().c_str() : "", static_cast<int>(_desc.index),
          _row ? _row->Name().c_str() : "");
  if (sm_bPercentMessageIncludeDetails)
    fprintf(sm_pLogFile, "%s CT:%08X ND:%016llX OD:%016llX NB:%016llX OB:%016llX DT:%01.3f\n", stamp,
            _type, static_cast<unsigned long long>(_new), static_cast<unsigned long long>(_old),
            static_cast<unsigned long long>(_newBase), static_cast<unsigned long long>(_oldBase), dt * 0.0001);
  fflush(sm_pLogFile);
}

void CCounter::Ennunciate(uint8_t* rowStart) const {
  uint8_t* dst = rowStart + _desc.offset;
  // A column with counter index 0 gets the instance name, padded with blanks or cut to the column
  // length.
  if (_desc.index == 0) {
    // No counter: the column holds the instance name.
    memset(dst, ' ', _desc.length);
    if (_row) {
      const std::string& name = _row->Name();
      memcpy(dst, name.data(), name.size() < _desc.length ? name.size() : _desc.length);
    }
    return;
  }
  if (_desc.outputType == kOutputRaw) {
    memcpy(dst, _raw.data(), _raw.size());
    return;
  }
  // Copies at most 8 bytes. An int32 fills 4 bytes, so an 8-byte column gets the int followed by 4
  // zero bytes, and a column shorter than the value gets only its leading bytes.
  uint32_t n = _desc.length < 8 ? _desc.length : 8;
  uint8_t bytes[8] = {};
  if (_desc.outputType == kOutputInt32) memcpy(bytes, &_storage.i, 4);
  else if (_desc.outputType == kOutputDouble) memcpy(bytes, &_storage.d, 8);
  memcpy(dst, bytes, n);
}
