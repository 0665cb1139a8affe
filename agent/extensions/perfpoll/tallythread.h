// CYoeTallierThread: the sampling thread of one counter object. Samples of one interval form
// a snap group (CSnapGroupEntry); groups whose intervals divide one another are phase-aligned
// so that they share snapshots, and each wake-up asks only for the objects of the groups that
// are due. Agent threads hand new samples, removals and interval changes over through events;
// requests have a lock of their own, so a request waiting for its reply never holds the lock
// the thread needs for new work.
//
//   CYoeTallierThread t(&names, 10, false, nullptr);   // started; IsTallierReady tells
//   t.NewSample(sample);
//   t.ChangeSampleTime(sample, 20);
//   t.Shutdown();
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/com.h"
#include "platform/sync.h"

class CPerfName;
class CPerfObjectList;
class CPerfObjectTree;
class CPerfSnapshot;
class CSample;

class CSnapGroupEntry {
 public:
  void AddSample(CSample* s);
  // True when the group is empty afterwards.
  bool RemoveSample(CSample* s);
  std::vector<CSample*> samples;
  int64_t interval = 0;   // milliseconds
  int live = 0;
  int64_t nextDue = 0;
  bool due = false;
  bool global = false;
};

constexpr DWORD kTallierStarted = 0x40000;

class CYoeTallierThread {
 public:
  CYoeTallierThread(CPerfName* names, int intervalSeconds, bool costly, const char* computer);
  ~CYoeTallierThread();
  CYoeTallierThread(const CYoeTallierThread&) = delete;
  CYoeTallierThread& operator=(const CYoeTallierThread&) = delete;

  long KickOff();
  long KickOffResult() const { return _kickOff; }
  bool IsTallierReady(CPerfObjectTree** tree);
  int NewSample(CSample* s);
  HRESULT RemoveSample(CSample* s);
  HRESULT ChangeSampleTime(CSample* s, long seconds);
  HRESULT ChangeGlobalTime(long seconds);
  CSample* FindSample(uint32_t handle);
  void Pause();
  void Resume();
  bool Paused() const { return _paused; }
  int Shutdown();
  long SampleCount();
  long GlobalIntervalMs() const { return long(_global); }
  DWORD FirstSnapshotSize() const { return _firstSize; }
  CPerfObjectTree* Tree() { return _tree.get(); }
  // The request text of the last cycle (for tests).
  std::string LastRequest();
  // The groups' intervals and next due times (for tests).
  std::vector<std::pair<int64_t, int64_t>> Groups();

  static int64_t Now();

 private:
  static DWORD WINAPI_ServiceThreadShell(LPVOID self);
  DWORD ServiceThreadMain();
  void ServiceThreadLoop();
  DWORD DetermineWaitInterval();
  void TimeoutProcessing();
  void DetermineSnapControlParameters();
  void ProcessObjectsFromSnap();
  void NewWork();
  void NewSnapGroup(CSample* s, int64_t ms);
  void SynchGroup(size_t index, int64_t interval);
  void ProcessRemoveSample();
  void ProcessChangeSample();
  void ProcessChangeGlobal();
  HRESULT Request(HANDLE event, const char* name);
  void UpdateSampleList(CSample* s);

  platform::CRITICAL_SECTION _lock;         // the sample list
  platform::CRITICAL_SECTION _requestLock;  // one request at a time
  HANDLE _shutdown, _ready, _newWork, _remove, _change, _changeGlobal, _reply;
  HANDLE _thread = nullptr;
  bool _started = false;
  bool _costly;
  volatile bool _paused = false;
  CPerfName* _names;
  char _computer[16];
  CSample* _reqSample = nullptr;
  long _reqInterval = 0;
  HRESULT _reqResult = S_OK;
  bool _removed = false;
  std::vector<CSample*> _samples;
  size_t _placed = 0;
  std::vector<CSnapGroupEntry> _groups;
  int64_t _minInterval = 0;
  std::unique_ptr<CPerfObjectTree> _tree;
  DWORD _firstSize = 0;
  std::unique_ptr<CPerfSnapshot> _snap;
  std::vector<CSample*> _due;
  std::vector<uint32_t> _objects;
  std::string _request;
  std::string _lastRequest;
  DWORD _wait = INFINITE;
  int64_t _global;
  int64_t _now = 0, _lastTimeout = 0, _lastSnapControl = 0, _lastWait = 0;
  long _kickOff = 0;
};
