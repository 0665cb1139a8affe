/*
 * Turns eight description strings into a row layout, then, once per snapshot, matches the object's
 * instances to rows and writes those rows into caller buffers. ProcessRawSampleDescription parses
 * the layout; AddFixedData collects the announced fixed items until Ready; ConvertNamesToNumbers
 * resolves the object and column names against the catalogue; ProcessObject refreshes the time
 * deltas and rows; Ennunciate packs the rows out. ProcessObject and Vanish change _rows under
 * _lock, and the first ProcessObject signals _firstData, which WaitForMe blocks on.
 */
#include "agent/extensions/perfpoll/sample.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <new>
#include <sstream>

#include "agent/extensions/perfpoll/perfname.h"
#include "agent/extensions/perfpoll/perfsnap.h"
#include "agent/extensions/perfpoll/perftree.h"

namespace {

constexpr size_t kNameMax = 256;
constexpr uint32_t kTimestampLength = 16;

// Only blanks are trimmed, not tabs; an all-blank string gives "".
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

// Splits on any whitespace; a null text gives no words.
std::vector<std::string> Words(const char* text) {
  std::vector<std::string> out;
  std::istringstream in(text ? text : "");
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

// Base 10, stopping at the first non-digit: "12x" gives 12 and a non-numeric word gives 0.
long Number(const std::string& w) { return strtol(w.c_str(), nullptr, 10); }

bool Empty(const char* s) { return !s || !*s; }

}  // namespace

// ---- CInstance ----

CInstance::CInstance(CSample* sample, const std::string& name) : _sample(sample), _name(name) {
  // The row's counter count is fixed here, one CCounter per column, numbered by column.
  for (int c = 0; c < sample->CounterColumns(); ++c) _counters.push_back(std::make_unique<CCounter>(sample, this, c));
}

CInstance::~CInstance() = default;

// Walks the instance's counters; each one goes to every column with that catalogue index, and
// unresolved columns (index 0) are skipped. When several columns share a counter that needs a
// base, the first gets the live counter and instance so its base read advances the walk; the
// others get a copy and a null instance.
void CInstance::Process(CPerfObjectInstance* instance, CPerfObject* object) {
  CPerfCounter counter(0, 0, nullptr, 0);
  while (instance->SetNextCounter(&counter)) {
    bool baseRead = false;
    for (auto& c : _counters) {
      if (c->Index() != counter.Index() || c->Index() == 0) continue;
      // Every column of the counter reads the same base; only the first read moves the walk.
      if (CounterNeedsBase(counter.Type()) && baseRead) {
        CPerfCounter copy = counter;
        c->Process(&copy, nullptr, object);
        continue;
      }
      c->Process(&counter, instance, object);
      baseRead = baseRead || CounterNeedsBase(counter.Type());
    }
  }
  _new = false;
}

void CInstance::Ennunciate(uint8_t* rowStart) const {
  for (const auto& c : _counters) c->Ennunciate(rowStart);
}

// ---- CSample ----

CSample::CSample(long fixedDataCount) : _fixedExpected(fixedDataCount < 0 ? 0 : fixedDataCount) {
  // One process-wide atomic counter, so every CSample gets a distinct handle even when built on
  // different threads.
  static std::atomic<uint32_t> next{0x5A0001};
  _handle = next++;
  // The second argument TRUE makes the event manual-reset, so once ProcessObject sets it every
  // later WaitForMe returns at once.
  _firstData = platform::CreateEvent(nullptr, TRUE, FALSE, nullptr);
  if (!_firstData) fprintf(stderr, "Event Creation failed. RC=%lu\n", static_cast<unsigned long>(GetLastError()));
  platform::InitializeCriticalSection(&_lock);
}

CSample::~CSample() {
  _rows.clear();
  if (_firstData) platform::CloseHandle(_firstData);
  platform::DeleteCriticalSection(&_lock);
}

// Exceptions from parsing become results: bad_alloc gives E_OUTOFMEMORY, any other std::exception
// gives E_FAIL.
HRESULT CSample::ProcessRawSampleDescription(const char* const strings[8]) {
  try {
    return Parse(strings);
  } catch (const std::bad_alloc& e) {
    fprintf(stderr, "Exception Thrown. %s\n", e.what());
    return E_OUTOFMEMORY;
  } catch (const std::exception& e) {
    fprintf(stderr, "Exception Thrown. %s\n", e.what());
    return E_FAIL;
  }
}

// String 0 is "count word enabled Object(k name, name, ...)", strings 1 to 4 give row length and
// lengths, offsets, scales and output types, string 5 names the extras, and strings 6 and 7 give
// their lengths and offsets. An empty string 0 or 5 skips that half. For "3 x 1 Process(3 %
// Processor Time , Working Set ,Name)": c = 3, enabled = 1, object "Process", k = 3, names "%
// Processor Time", "Working Set", "Name".
HRESULT CSample::Parse(const char* const s[8]) {
  _columns.clear();
  _extras.clear();
  if (!Empty(s[0])) {
    std::string one = s[0];
    size_t close = one.rfind(')');
    // The closing parenthesis becomes a comma so the last name ends at a comma like the others.
    if (close != std::string::npos) one[close] = ',';
    size_t open = one.find('(');
    if (open == std::string::npos) return E_FAIL;
    // The first word is the column count and the third the enabled flag.
    std::vector<std::string> head = Words(one.substr(0, open).c_str());
    if (head.size() < 3) return E_FAIL;
    long c = Number(head[0]);
    _enabled = Number(head[2]);
    // The object name: what follows the third word, up to "(".
    std::string before = one.substr(0, open);
    // Skips the first three words; a missing blank after the third means no object name, so the
    // description fails.
    size_t at = 0;
    for (int w = 0; w < 3; ++w) {
      at = before.find_first_not_of(' ', at);
      at = before.find(' ', at);
      if (at == std::string::npos) return E_FAIL;
    }
    _objectName = Trim(before.substr(at));
    std::string rest = one.substr(open + 1);
    size_t b = rest.find_first_not_of(' ');
    if (b == std::string::npos) return E_FAIL;
    size_t e = rest.find_first_of(" ,", b);
    long k = Number(rest.substr(b, e == std::string::npos ? std::string::npos : e - b));
    // k may be less than c; columns past k keep empty names and are never resolved. Counts above
    // 4096 are refused.
    if (c < 0 || c > 4096 || k < 0 || k > c) return E_FAIL;
    rest = e == std::string::npos ? "" : rest.substr(e);
    _columns.resize(size_t(c));
    size_t pos = 0;
    // Each of the k names must be followed by a comma, which the rewritten parenthesis supplies
    // for the last one.
    for (long i = 0; i < k; ++i) {
      size_t comma = rest.find(',', pos);
      if (comma == std::string::npos) return E_FAIL;
      _columns[size_t(i)].name = Trim(rest.substr(pos, comma - pos));
      pos = comma + 1;
    }
    std::vector<std::string> two = Words(s[1]), three = Words(s[2]), four = Words(s[3]), five = Words(s[4]);
    // String 1 holds c + 1 words: the row length first, then one length per column.
    if (two.size() != size_t(c) + 1 || three.size() != size_t(c) || four.size() != size_t(c) || five.size() != size_t(c))
      return E_FAIL;
    long rowLength = Number(two[0]);
    if (rowLength < 0) return E_FAIL;
    _rowLength = uint32_t(rowLength);
    for (size_t i = 0; i < size_t(c); ++i) {
      Column& col = _columns[i];
      long len = Number(two[i + 1]), off = Number(three[i]);
      col.scale = strtod(four[i].c_str(), nullptr);
      col.outputType = uint32_t(Number(five[i]));
      // Each column must lie inside the row, summed in 64 bits so huge values cannot wrap. With
      // row length 8, offset 6 and length 4: 10 > 8, E_FAIL.
      if (len < 0 || off < 0 || uint64_t(off) + uint64_t(len) > _rowLength) return E_FAIL;
      if (col.outputType != kOutputRaw && len > 8 && !col.name.empty()) {
        // Only raw columns and instance-name columns pass 8 bytes; which one a named
        // column is only the catalogue tells, so it is checked when it is written.
      }
      col.length = uint32_t(len);
      col.offset = uint32_t(off);
    }
  }
  if (!Empty(s[5])) {
    std::string six = s[5];
    std::vector<std::string> w = Words(six.c_str());
    if (w.empty()) return E_FAIL;
    long m = Number(w[0]);
    if (m < 0 || m > 4096) return E_FAIL;
    // The names start right after the count word.
    size_t start = six.find(w[0]) + w[0].size();
    std::string rest = six.substr(start);
    size_t pos = 0;
    _extras.resize(size_t(m));
    for (long i = 0; i < m; ++i) {
      size_t end = rest.find_first_of(",)", pos);
      // Only the last extra name may run to the end of the string without a comma or parenthesis.
      if (end == std::string::npos) {
        if (i != m - 1) return E_FAIL;
        end = rest.size();
      }
      _extras[size_t(i)].name = Trim(rest.substr(pos, end - pos));
      pos = end + 1;
    }
    std::vector<std::string> seven = Words(s[6]), eight = Words(s[7]);
    if (seven.size() != size_t(m) || eight.size() != size_t(m)) return E_FAIL;
    for (size_t i = 0; i < size_t(m); ++i) {
      long len = Number(seven[i]), off = Number(eight[i]);
      if (len < 0 || off < 0 || uint64_t(off) + uint64_t(len) > _rowLength) return E_FAIL;
      _extras[i].length = uint32_t(len);
      _extras[i].offset = uint32_t(off);
      Pseudo* p = nullptr;
      // Three reserved names, matched case-insensitively, bind the pseudo-columns; an unbound
      // pseudo-column keeps offset -1 and is never written. Any other extra is filled from fixed
      // data of the same name.
      if (strcasecmp(_extras[i].name.c_str(), "_TIMESTAMP_") == 0) p = &_timestamp;
      else if (strcasecmp(_extras[i].name.c_str(), "_ROW_") == 0) p = &_row;
      else if (strcasecmp(_extras[i].name.c_str(), "_SAMPLE_") == 0) p = &_sample;
      if (p) {
        p->offset = off;
        p->length = uint32_t(len);
      }
    }
  }
  // With no fixed items announced the sample is ready right after parsing; otherwise AddFixedData
  // sets it.
  if (_fixedExpected == 0) _ready = true;
  return S_OK;
}

// Refuses items beyond the count given at construction and negative lengths. A null or empty data
// item is still counted but later writes nothing.
HRESULT CSample::AddFixedData(const char* name, const unsigned char* data, int length) {
  try {
    if (static_cast<long>(_fixed.size()) >= _fixedExpected || length < 0) return E_FAIL;
    Fixed f;
    f.name = Trim(name ? name : "");
    if (data && length > 0) f.data.assign(data, data + length);
    _fixed.push_back(std::move(f));
    if (static_cast<long>(_fixed.size()) == _fixedExpected) _ready = true;
    return S_OK;
  } catch (const std::bad_alloc& e) {
    fprintf(stderr, "Exception raised:%s\n", e.what());
    return E_OUTOFMEMORY;
  } catch (const std::exception&) {
    return E_FAIL;
  }
}

// An unknown object (number 0) gives E_ACCESSDENIED before any column is touched. Columns are then
// matched case-insensitively against the names of every counter listed for that object; if two
// counters share a name, the later one in the walk wins.
HRESULT CSample::ConvertNamesToNumbers(CPerfObjectTree* tree, CPerfName* names) {
  uint32_t object = tree ? tree->GetObjectIndexByName(_objectName.c_str()) : 0;
  _objectNumber = object;
  if (object == 0) return E_ACCESSDENIED;
  _objectNumberText = std::to_string(object);
  for (auto& c : _columns) c.index = 0;
  for (const ObjectListEntry& e : tree->Entries()) {
    if (e.object != object) continue;
    for (uint32_t counter : e.counters) {
      const char* name = names ? names->GetNameFromIndex(counter) : nullptr;
      if (!name || !*name) continue;
      for (auto& c : _columns)
        if (!c.name.empty() && strcasecmp(c.name.c_str(), name) == 0) c.index = counter;
    }
  }
  // A named counter column other than raw bytes holds at most 8 bytes.
  for (auto& c : _columns)
    if (c.index != 0 && c.outputType != kOutputRaw && c.length > 8) return E_FAIL;
  return S_OK;
}

// Returns false for an out-of-range column and leaves *out untouched.
bool CSample::OneCounter(int column, One_Counter* out) const {
  if (column < 0 || size_t(column) >= _columns.size()) return false;
  const Column& c = _columns[size_t(column)];
  *out = One_Counter{c.index, c.offset, c.length, c.outputType, c.scale};
  return true;
}

// Drops every row under the lock; the next ProcessObject builds fresh rows, which count as new
// again.
void CSample::Vanish() {
  Lock();
  _rows.clear();
  _rowCount = 0;
  Unlock();
}

// For an object with no instances there is one row, kept at slot 0. Otherwise it searches from
// *position for the first unseen row of the same name (case-insensitive), moves it to *position or
// inserts a new row there, and advances *position. Rows thus follow snapshot order, and equal
// names pair off one to one because seen rows are passed over. Rows [Idle, x] with snapshot x, new
// become [x, Idle], then [x, new, Idle], and Idle is dropped afterwards as unseen.
CInstance* CSample::FindInstance(const std::string& name, long instances, size_t* position) {
  if (instances == platform::PERF_NO_INSTANCES) {
    if (_rows.empty()) _rows.push_back(std::make_unique<CInstance>(this, name));
    if (!_rows[0]) _rows[0] = std::make_unique<CInstance>(this, name);
    _rows[0]->seen = true;
    return _rows[0].get();
  }
  size_t p = *position;
  size_t found = _rows.size();
  for (size_t i = p; i < _rows.size(); ++i)
    if (_rows[i] && !_rows[i]->seen && strcasecmp(_rows[i]->Name().c_str(), name.c_str()) == 0) {
      found = i;
      break;
    }
  if (found == _rows.size()) {
    _rows.insert(_rows.begin() + long(std::min(p, _rows.size())), std::make_unique<CInstance>(this, name));
  } else if (found != p) {
    auto row = std::move(_rows[found]);
    _rows.erase(_rows.begin() + long(found));
    _rows.insert(_rows.begin() + long(p), std::move(row));
  }
  *position = p + 1;
  CInstance* row = _rows[p].get();
  row->seen = true;
  return row;
}

// Holds the lock for the whole pass, so readers that take it see either the old rows or the new
// ones.
bool CSample::ProcessObject(CPerfObject* object, CPerfSnapshot* snapshot) {
  Lock();
  if (!_hasData) {
    _hasData = true;
    if (_firstData) platform::SetEvent(_firstData);
  }
  const platform::PERF_DATA_BLOCK* h = snapshot ? snapshot->Header() : nullptr;
  const platform::PERF_OBJECT_TYPE* o = object->Object();
  if (h) {
    _systemTime = h->SystemTime;
    // Shifts the current reading to previous and keeps the difference. The first call's previous
    // is 0.
    auto step = [](int64_t now, int64_t& cur, int64_t& prev, int64_t& delta) {
      prev = cur;
      cur = now;
      delta = cur - prev;
    };
    // A zero object time leaves the object-time delta from the last nonzero reading.
    if (o->PerfTime != 0) step(o->PerfTime, _objTime, _objPrev, _objDelta);
    step(h->PerfTime, _sysTime, _sysPrev, _sysDelta);
    step(h->PerfTime100nSec, _nsTime, _nsPrev, _nsDelta);
    _freq = h->PerfFreq;
    _objFreq = o->PerfFreq;
  }
  long n = o->NumInstances;
  // Seen flags are cleared before the walk so that FindInstance can mark each matched row.
  if (n == 0 && _rows.size() > 1) _rows.clear();
  for (auto& r : _rows)
    if (r) r->seen = false;
  size_t p = 0;
  long seen = 0;
  // Each instance is owned by the unique_ptr and freed when the next one is fetched.
  for (std::unique_ptr<CPerfObjectInstance> i(object->GetFirstObjectInstance()); i;
       i.reset(object->GetNextObjectInstance())) {
    char name[kNameMax] = "";
    // Starts empty, so an instance whose name is not filled in maps to the name "".
    i->GetObjectInstanceName(name, sizeof name);
    CInstance* row = FindInstance(name, object->Object()->NumInstances, &p);
    row->Process(i.get(), object);
    ++seen;
  }
  bool none = object->Object()->NumInstances == platform::PERF_NO_INSTANCES;
  // Rows not matched in this pass are removed; an object without instances keeps its single row.
  if (!none) {
    _rows.erase(std::remove_if(_rows.begin(), _rows.end(), [](const auto& r) { return !r || !r->seen; }), _rows.end());
  }
  _rowCount = none ? (_rows.empty() ? 0u : 1u) : static_cast<uint32_t>(_rows.size());
  (void)seen;
  Unlock();
  return true;
}

// The snapshot's system time is read as UTC and written in local time as 16 characters: years
// since 1900 in three digits, then two digits each for month, day, hour, minute and second, then
// three digits of milliseconds. At most 16 bytes are copied, fewer if the field is shorter.
void CSample::EnnunciateNonCounters(uint8_t* rowStart, uint32_t row, uint32_t sampleCounter) {
  if (_timestamp.offset >= 0) {
    struct tm utc {};
    utc.tm_year = _systemTime.wYear - 1900;
    utc.tm_mon = _systemTime.wMonth - 1;
    utc.tm_mday = _systemTime.wDay;
    utc.tm_hour = _systemTime.wHour;
    utc.tm_min = _systemTime.wMinute;
    utc.tm_sec = _systemTime.wSecond;
    time_t t = timegm(&utc);
    struct tm local {};
    localtime_r(&t, &local);
    char text[32];
    snprintf(text, sizeof text, "%03d%02d%02d%02d%02d%02d%03d", local.tm_year, local.tm_mon + 1, local.tm_mday,
             local.tm_hour, local.tm_min, local.tm_sec, _systemTime.wMilliseconds % 1000);
    memcpy(rowStart + _timestamp.offset, text, std::min(_timestamp.length, kTimestampLength));
  }
  if (_row.offset >= 0) {
    // Row numbers start at 1. At most 4 bytes of the 32-bit value are copied, in host byte order.
    int32_t v = static_cast<int32_t>(row);
    memcpy(rowStart + _row.offset, &v, std::min<uint32_t>(_row.length, 4));
  }
  if (_sample.offset >= 0) {
    int32_t v = static_cast<int32_t>(sampleCounter);
    memcpy(rowStart + _sample.offset, &v, std::min<uint32_t>(_sample.length, 4));
  }
  // Each fixed item is copied into every extra of the same name, cut to the shorter of the two
  // lengths.
  for (const Fixed& f : _fixed) {
    if (f.data.empty()) continue;
    for (const Extra& e : _extras)
      if (strcasecmp(e.name.c_str(), f.name.c_str()) == 0)
        memcpy(rowStart + e.offset, f.data.data(), std::min<size_t>(e.length, f.data.size()));
  }
}

// Rows are packed from the start of the buffer in _rows order, skipping empty slots. It stops
// before the first row that would not fit, so a short buffer gets only the leading rows. It takes
// no lock itself; SampleData calls it with the lock held.
void CSample::Ennunciate(uint8_t* buffer, long size, uint32_t sampleCounter) {
  if (!buffer || size <= 0) return;
  uint32_t at = 0;
  for (size_t slot = 0; slot < _rows.size(); ++slot) {
    if (!_rows[slot]) continue;
    if (uint64_t(at + 1) * _rowLength > uint64_t(size)) break;
    uint8_t* rowStart = buffer + size_t(at) * _rowLength;
    _rows[slot]->Ennunciate(rowStart);
    if (!_extras.empty()) EnnunciateNonCounters(rowStart, uint32_t(slot + 1), sampleCounter);
    ++at;
  }
}
