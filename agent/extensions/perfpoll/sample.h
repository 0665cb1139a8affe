// CSample: one table an agent asked the counter object for: one performance object, counter
// columns, optional pseudo-columns (_TIMESTAMP_, _ROW_, _SAMPLE_) and fixed values, in a
// row layout the caller chose; described by eight strings. Each instance of the object is a
// row (CInstance) with one CCounter per counter column.
//
//   CSample s(0);
//   s.ProcessRawSampleDescription(strings);          // S_OK, E_OUTOFMEMORY, E_FAIL
//   s.ConvertNamesToNumbers(&tree, &names);          // E_ACCESSDENIED: object unknown
//   s.ProcessObject(&object, &snapshot);             // once per snapshot, under the lock
//   s.Ennunciate(buffer, size, counter);
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "agent/extensions/perfpoll/counter.h"
#include "platform/perfdata.h"
#include "platform/com.h"
#include "platform/sync.h"

class CPerfName;
class CPerfObject;
class CPerfObjectTree;
class CPerfSnapshot;

class CInstance {
 public:
  CInstance(CSample* sample, const std::string& name);
  ~CInstance();
  CInstance(const CInstance&) = delete;
  CInstance& operator=(const CInstance&) = delete;

  void Process(CPerfObjectInstance* instance, CPerfObject* object);
  void Ennunciate(uint8_t* rowStart) const;
  const std::string& Name() const { return _name; }
  bool IsNew() const { return _new; }
  bool seen = false;

 private:
  CSample* _sample;
  std::string _name;
  bool _new = true;
  std::vector<std::unique_ptr<CCounter>> _counters;
};

class CSample {
 public:
  explicit CSample(long fixedDataCount);
  // The opaque handle the agent holds.
  uint32_t Handle() const { return _handle; }
  ~CSample();
  CSample(const CSample&) = delete;
  CSample& operator=(const CSample&) = delete;

  HRESULT ProcessRawSampleDescription(const char* const strings[8]);
  HRESULT AddFixedData(const char* name, const unsigned char* data, int length);
  HRESULT ConvertNamesToNumbers(CPerfObjectTree* tree, CPerfName* names);
  uint32_t GetObjectNumber() const { return _enabled == 0 ? 0 : _objectNumber; }
  const char* ObjectNumberText() const { return _objectNumberText.c_str(); }
  bool OneCounter(int column, One_Counter* out) const;
  bool ProcessObject(CPerfObject* object, CPerfSnapshot* snapshot);
  void Ennunciate(uint8_t* buffer, long size, uint32_t sampleCounter);
  void Lock() { platform::EnterCriticalSection(&_lock); }
  void Unlock() { platform::LeaveCriticalSection(&_lock); }
  void WaitForMe() { platform::WaitForSingleObject(_firstData, INFINITE); }
  void Vanish();
  void SetInterval(long seconds) { _interval = seconds; }
  long Interval() const { return _interval; }
  void GoDead() { _live = false; }
  void GoLive() { _live = true; }

  bool Ready() const { return _ready; }
  bool HasData() const { return _hasData; }
  bool Live() const { return _live; }
  bool processed = false;
  uint32_t RowLength() const { return _rowLength; }
  uint32_t RowCount() const { return _rowCount; }
  int CounterColumns() const { return static_cast<int>(_columns.size()); }
  const std::string& ObjectName() const { return _objectName; }
  long Enabled() const { return _enabled; }

  // Deltas of the last snapshot by time base (0 when no earlier snapshot).
  double DeltaSystem() const { return double(_sysDelta); }
  double Delta100ns() const { return double(_nsDelta); }
  double DeltaObject() const { return double(_objDelta); }
  double Frequency() const { return double(_freq); }
  double ObjectTime() const { return double(_objTime); }
  double ObjectFrequency() const { return double(_objFreq); }
  double SystemTime() const { return double(_sysTime); }

 private:
  struct Column {
    std::string name;
    uint32_t index = 0;
    uint32_t offset = 0, length = 0, outputType = 0;
    double scale = 1.0;
  };
  struct Extra {
    std::string name;
    uint32_t length = 0, offset = 0;
  };
  struct Fixed {
    std::string name;
    std::vector<uint8_t> data;
  };
  struct Pseudo {
    long offset = -1;
    uint32_t length = 0;
  };

  HRESULT Parse(const char* const strings[8]);
  CInstance* FindInstance(const std::string& name, long instances, size_t* position);
  void EnnunciateNonCounters(uint8_t* rowStart, uint32_t row, uint32_t sampleCounter);

  uint32_t _handle;
  bool _ready = false, _hasData = false, _live = true;
  HANDLE _firstData;
  platform::CRITICAL_SECTION _lock;
  long _interval = 0;
  uint32_t _rowLength = 0;
  std::vector<Column> _columns;
  std::vector<Extra> _extras;
  Pseudo _timestamp, _row, _sample;
  long _enabled = 0;
  std::string _objectName;
  uint32_t _objectNumber = 0;
  std::string _objectNumberText;
  long _fixedExpected;
  std::vector<Fixed> _fixed;
  std::vector<std::unique_ptr<CInstance>> _rows;
  uint32_t _rowCount = 0;
  platform::PERF_SYSTEMTIME _systemTime{};
  int64_t _sysTime = 0, _sysPrev = 0, _sysDelta = 0;
  int64_t _objTime = 0, _objPrev = 0, _objDelta = 0;
  int64_t _nsTime = 0, _nsPrev = 0, _nsDelta = 0;
  int64_t _freq = 0, _objFreq = 0;
  bool _snapped = false;
};
