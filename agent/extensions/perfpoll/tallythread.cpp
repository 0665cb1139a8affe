/*
 * Runs one worker thread that takes performance snapshots on a schedule and passes each object's
 * data to the samples that asked for it. The constructor creates the events and starts the thread.
 * The thread takes two first snapshots to build the object tree, signals _ready, then loops
 * waiting on its events or a timeout. Callers append samples to _samples under _lock, and the
 * thread places them into _groups, kept sorted by interval, each group holding samples that share
 * one schedule. Removals and interval changes are requests: a caller holds _requestLock, fills
 * _reqSample or _reqInterval, sets an event and waits on _reply while the thread does the work.
 */
#include "agent/extensions/perfpoll/tallythread.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <exception>
#include <new>

#include "agent/extensions/perfpoll/perfname.h"
#include "agent/extensions/perfpoll/perfsnap.h"
#include "agent/extensions/perfpoll/perftree.h"
#include "agent/extensions/perfpoll/perfutil.h"
#include "agent/extensions/perfpoll/sample.h"
#include "platform/clock.h"

namespace {

// The first snapshot, which builds the object tree, starts larger and grows in larger steps than
// the working snapshot that is reused at every timeout.
constexpr size_t kFirstSnapSize = 102400;
constexpr size_t kFirstSnapGrowth = 30720;
constexpr size_t kWorkSnapSize = 65536;
constexpr size_t kWorkSnapGrowth = 12288;
// One day in milliseconds (24 × 3600 × 1000), the cap on how long a wait is scheduled ahead.
constexpr int64_t kOneDay = 86400000;
// A group due within this many milliseconds after a timeout is taken in that timeout's snapshot,
// so it does not need a separate wake-up.
constexpr int64_t kTolerance = 100;

// A lock held for a scope.
class Hold {
 public:
  explicit Hold(platform::CRITICAL_SECTION* cs) : _cs(cs) { platform::EnterCriticalSection(cs); }
  ~Hold() { platform::LeaveCriticalSection(_cs); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  platform::CRITICAL_SECTION* _cs;
};

}  // namespace

// ---- CSnapGroupEntry ----

void CSnapGroupEntry::AddSample(CSample* s) {
  // live counts non-null slots only; RemoveSample keeps it in step with samples.
  samples.push_back(s);
  ++live;
}

// Matching slots are set to null instead of erased, so the vector's indices do not move. Every
// duplicate entry of s decrements live. Returns true once no live sample remains, after clearing
// the vector, so the caller can drop the group.
bool CSnapGroupEntry::RemoveSample(CSample* s) {
  for (auto& slot : samples)
    if (slot == s) {
      slot = nullptr;
      --live;
    }
  if (live <= 0) {
    samples.clear();
    live = 0;
    return true;
  }
  return false;
}

// ---- CYoeTallierThread ----

int64_t CYoeTallierThread::Now() {
  // Combines whole wall-clock seconds with the millisecond part of NowMs. For example, 1000 s and
  // NowMs 123456 give 1000456.
  platform::Clock& c = platform::GetClock();
  return int64_t(c.WallSeconds()) * 1000 + int64_t(c.NowMs() % 1000);
}

// The global interval is stored in milliseconds, so 5 s becomes 5000. _shutdown and _ready are
// manual-reset events and stay signalled once set. The other five auto-reset, so each SetEvent
// wakes exactly one wait.
CYoeTallierThread::CYoeTallierThread(CPerfName* names, int intervalSeconds, bool costly, const char* computer)
    : _costly(costly), _names(names), _global(int64_t(intervalSeconds) * 1000) {
  platform::InitializeCriticalSection(&_lock);
  platform::InitializeCriticalSection(&_requestLock);
  _shutdown = platform::CreateEvent(nullptr, TRUE, FALSE, nullptr);
  _ready = platform::CreateEvent(nullptr, TRUE, FALSE, nullptr);
  _newWork = platform::CreateEvent(nullptr, FALSE, FALSE, nullptr);
  _remove = platform::CreateEvent(nullptr, FALSE, FALSE, nullptr);
  _change = platform::CreateEvent(nullptr, FALSE, FALSE, nullptr);
  _changeGlobal = platform::CreateEvent(nullptr, FALSE, FALSE, nullptr);
  _reply = platform::CreateEvent(nullptr, FALSE, FALSE, nullptr);
  memset(_computer, 0, sizeof _computer);
  if (computer) snprintf(_computer, sizeof _computer, "%s", computer);
  // The thread starts last, after every event and the computer name exist, because
  // ServiceThreadMain uses them straight away.
  _kickOff = KickOff();
}

CYoeTallierThread::~CYoeTallierThread() {
  // Shutdown stops the thread before the handles are closed and the samples deleted, since the
  // thread uses both.
  Shutdown();
  if (_thread) platform::CloseHandle(_thread);
  for (HANDLE h : {_shutdown, _ready, _newWork, _remove, _change, _changeGlobal, _reply})
    if (h) platform::CloseHandle(h);
  for (CSample* s : _samples) delete s;
  platform::DeleteCriticalSection(&_lock);
  platform::DeleteCriticalSection(&_requestLock);
}

DWORD CYoeTallierThread::WINAPI_ServiceThreadShell(LPVOID self) {
  return static_cast<CYoeTallierThread*>(self)->ServiceThreadMain();
}

// Blocks until the thread signals _ready or exits. It returns kTallierStarted on ready, -1 if the
// thread could not be created, and -2 if the thread ended first (ServiceThreadMain returned 1) or
// the wait failed.
long CYoeTallierThread::KickOff() {
  _thread = platform::CreateThread(nullptr, 0, WINAPI_ServiceThreadShell, this, 0, nullptr);
  if (!_thread) {
    fprintf(stderr, "Create Thread Error! RC:%lu\n", static_cast<unsigned long>(GetLastError()));
    return -1;
  }
  HANDLE both[] = {_ready, _thread};
  DWORD r = platform::WaitForMultipleObjects(2, both, FALSE, INFINITE);
  if (r == WAIT_OBJECT_0) {
    _started = true;
    return long(kTallierStarted);
  }
  if (r == WAIT_FAILED) fprintf(stderr, "Wait FAILED. rc=%lu\n", static_cast<unsigned long>(GetLastError()));
  else if (r != WAIT_OBJECT_0 + 1) fprintf(stderr, "Illogical condition\n");
  return -2;
}

DWORD CYoeTallierThread::ServiceThreadMain() {
  const char* request = _costly ? "Costly" : "Global";
  try {
    auto first = std::make_unique<CPerfSnapshot>(_names, _computer, kFirstSnapSize, kFirstSnapGrowth);
    // Two snapshots are taken before the tree is built. If either fails the thread returns 1,
    // which KickOff sees as the thread handle becoming signalled.
    if (!first->TakeSnapshot(request)) {
      Util::Trace("CYoeTallierThread", "First snap failed. Gotta quit!", 0);
      return 1;
    }
    if (!first->TakeSnapshot(request)) {
      Util::Trace("CYoeTallierThread", "First snap failed. Gotta quit!", 0);
      return 1;
    }
    _firstSize = first->Header()->TotalByteLength;
    // The first snapshot is freed as soon as the tree is built from it. Later snapshots reuse the
    // smaller _snap.
    _tree = std::make_unique<CPerfObjectTree>(_names, first.get());
    first.reset();
    _snap = std::make_unique<CPerfSnapshot>(_names, _computer, kWorkSnapSize, kWorkSnapGrowth);
    _snap->TakeSnapshot(request);
  } catch (const std::exception& e) {
    fprintf(stderr, "Exception raised:%s\n", e.what());
    return 1;
  }
  // _ready is set only after _tree and _snap exist, so a started object always has both.
  platform::SetEvent(_ready);
  ServiceThreadLoop();
  return 0;
}

void CYoeTallierThread::ServiceThreadLoop() {
  // WaitForMultipleObjects reports the lowest signalled index, so _shutdown wins over any pending
  // work event.
  HANDLE events[] = {_shutdown, _newWork, _remove, _change, _changeGlobal};
  for (;;) {
    DWORD wait = DetermineWaitInterval();
    int64_t half = _minInterval / 2;
    // If the last timeout was less than half the shortest group interval ago, the wait becomes
    // that half. For example, with a 1000 ms minimum and a timeout 300 ms ago, it waits 500 ms, so
    // snapshots never run back to back.
    if (_now - _lastTimeout < half) wait = DWORD(half);
    DWORD r = platform::WaitForMultipleObjects(5, events, FALSE, wait);
    switch (r) {
      case WAIT_OBJECT_0: return;
      case WAIT_OBJECT_0 + 1: NewWork(); break;
      case WAIT_OBJECT_0 + 2: ProcessRemoveSample(); break;
      case WAIT_OBJECT_0 + 3: ProcessChangeSample(); break;
      case WAIT_OBJECT_0 + 4: ProcessChangeGlobal(); break;
      case WAIT_TIMEOUT: TimeoutProcessing(); break;
      default: return;
    }
  }
}

// Returns INFINITE when there are no groups or the thread is paused, so only an event can wake the
// loop. Otherwise it returns the milliseconds until the earliest nextDue, or 0 if that is past. An
// overdue group is flagged due and its nextDue is moved past now by whole intervals. For example,
// nextDue 1000, interval 500 and now 2200 give 1000 + (1200 / 500 + 1) × 500 = 2500.
DWORD CYoeTallierThread::DetermineWaitInterval() {
  Hold hold(&_lock);
  _now = Now();
  if (_groups.empty() || _paused) return INFINITE;
  int64_t earliest = _now + kOneDay;
  int64_t minimum = 2147483647;
  for (CSnapGroupEntry& g : _groups) {
    int64_t due = g.nextDue;
    // When the clock reads earlier than the previous wait, each due time is shifted back by the
    // same amount.
    if (_lastWait > _now) due = g.nextDue + (_now - _lastWait);
    minimum = std::min(minimum, g.interval);
    earliest = std::min(earliest, due);
    if (_now - due > 0 && g.interval > 0) {
      g.nextDue = due + ((_now - due) / g.interval + 1) * g.interval;
      g.due = true;
    }
  }
  _lastWait = _now;
  _minInterval = minimum;
  return DWORD(std::max<int64_t>(earliest - _now, 0));
}

// No snapshot is taken when no group is due. If the snapshot fails, every due sample is marked
// vanished rather than left holding stale rows.
void CYoeTallierThread::TimeoutProcessing() {
  _lastTimeout = Now();
  try {
    DetermineSnapControlParameters();
    {
      Hold hold(&_lock);
      // Copied under _lock so LastRequest can read it from another thread.
      _lastRequest = _request;
    }
    if (_due.empty()) return;
    if (!_snap->TakeSnapshot(_request.c_str())) {
      for (CSample* s : _due) s->Vanish();
      return;
    }
    ProcessObjectsFromSnap();
  } catch (const std::exception& e) {
    fprintf(stderr, "Exception raised:%s\n", e.what());
  }
}

// Groups already flagged due, or due within kTolerance of the timeout, contribute their non-null
// samples to _due. The request lists each distinct non-zero object number of the live due samples
// once. For example, samples on 230, 230 and 6 give "230 6", with " Costly" appended when _costly
// is set.
void CYoeTallierThread::DetermineSnapControlParameters() {
  Hold hold(&_lock);
  int64_t t = _lastTimeout;
  for (CSnapGroupEntry& g : _groups) {
    if (_lastSnapControl > t) g.nextDue += t - _lastWait;
    if (g.due || g.nextDue <= t + kTolerance) g.due = true;
  }
  _lastSnapControl = t;
  _due.clear();
  for (CSnapGroupEntry& g : _groups) {
    if (!g.due) continue;
    for (CSample* s : g.samples)
      if (s) {
        s->processed = false;
        _due.push_back(s);
      }
    g.due = false;
  }
  _request.clear();
  _objects.clear();
  for (CSample* s : _due) {
    uint32_t n = s->GetObjectNumber();
    if (!s->Live() || n == 0 || std::find(_objects.begin(), _objects.end(), n) != _objects.end()) continue;
    _objects.push_back(n);
    if (!_request.empty()) _request += ' ';
    _request += std::to_string(n);
  }
  if (_costly) _request += " Costly";
}

// Walks each object in the snapshot and hands it to every due sample with the same object number.
// The unique_ptr frees each object as the next is fetched. A due sample whose object was not in
// the snapshot is marked vanished.
void CYoeTallierThread::ProcessObjectsFromSnap() {
  CPerfObjectList objects(_snap.get(), _names);
  for (std::unique_ptr<CPerfObject> o(objects.GetFirstPerfObject()); o; o.reset(objects.GetNextPerfObject())) {
    for (CSample* s : _due)
      if (s->GetObjectNumber() == o->GetObjectTypeNumber()) {
        s->ProcessObject(o.get(), _snap.get());
        s->processed = true;
      }
  }
  for (CSample* s : _due)
    if (!s->processed) s->Vanish();
}

// Places samples from index _placed onward, so _samples[0.._placed) is always the placed prefix. A
// sample with interval 0 joins the global group. Any other interval, in milliseconds (2 s gives
// 2000), joins the non-global group with that exact interval, or a new group when none exists.
void CYoeTallierThread::NewWork() {
  Hold hold(&_lock);
  try {
    while (_placed < _samples.size()) {
      CSample* s = _samples[_placed];
      int64_t ms = int64_t(s->Interval()) * 1000;
      CSnapGroupEntry* target = nullptr;
      for (CSnapGroupEntry& g : _groups)
        if ((ms != 0 && !g.global && g.interval == ms) || (ms == 0 && g.global)) {
          target = &g;
          break;
        }
      if (target) target->AddSample(s);
      else NewSnapGroup(s, ms);
      // Incremented per sample, so if an exception stops the loop, the remaining samples are
      // placed on the next NewWork.
      ++_placed;
    }
  } catch (const std::exception& e) {
    fprintf(stderr, "Exception raised:%s\n", e.what());
  }
}

// Inserts before the first group whose interval is not smaller, which keeps _groups sorted by
// ascending interval. The global group uses the current _global.
void CYoeTallierThread::NewSnapGroup(CSample* s, int64_t ms) {
  CSnapGroupEntry g;
  g.AddSample(s);
  g.global = ms == 0;
  g.interval = ms == 0 ? _global : ms;
  size_t at = 0;
  while (at < _groups.size() && _groups[at].interval < g.interval) ++at;
  _groups.insert(_groups.begin() + long(at), g);
  SynchGroup(at, _groups[at].interval);
}

// Scans from the longest interval down for a group whose nextDue to copy, so related schedules
// share snapshots. It prefers the shortest longer group that is a multiple of a, and otherwise the
// longest shorter group that divides a. Equal intervals are skipped. For example, with 1000, 2000
// and 6000 and a = 3000, it picks 6000. With no match the group starts at Now().
void CYoeTallierThread::SynchGroup(size_t index, int64_t a) {
  long candidate = -1;
  for (long i = long(_groups.size()) - 1; i >= 0; --i) {
    if (size_t(i) == index) continue;
    int64_t c = _groups[size_t(i)].interval;
    if (c > a) {
      if (a > 0 && c % a == 0) candidate = i;
    } else if (c < a) {
      if (candidate >= 0) break;
      if (c > 0 && a % c == 0) {
        candidate = i;
        break;
      }
    }
  }
  _groups[index].nextDue = candidate >= 0 ? _groups[size_t(candidate)].nextDue : Now();
}

// Runs on the thread. It erases the sample from _samples, from its group if placed, and from _due,
// so no list keeps a deleted pointer. An unknown sample gives E_UNEXPECTED and leaves _removed
// false.
void CYoeTallierThread::ProcessRemoveSample() {
  HRESULT result = S_OK;
  CSample* s = _reqSample;
  bool removed = false;
  {
    Hold hold(&_lock);
    auto it = std::find(_samples.begin(), _samples.end(), s);
    if (it == _samples.end()) {
      result = E_UNEXPECTED;
    } else {
      size_t index = size_t(it - _samples.begin());
      _samples.erase(it);
      // Only a sample that was placed is in a group and counted as placed.
      if (index < _placed) {
        bool found = false;
        for (size_t g = 0; g < _groups.size(); ++g) {
          CSnapGroupEntry& e = _groups[g];
          bool match = s->Interval() == 0 ? e.global : (!e.global && e.interval == int64_t(s->Interval()) * 1000);
          if (!match) continue;
          found = true;
          if (e.RemoveSample(s)) _groups.erase(_groups.begin() + long(g));
          break;
        }
        if (!found) result = E_UNEXPECTED;
        // The erased sample was inside the placed prefix, so the prefix shrinks by one even when
        // no group matched.
        --_placed;
      }
      _due.erase(std::remove(_due.begin(), _due.end(), s), _due.end());
      delete s;
      removed = true;
    }
  }
  // Results are written before _reply is set, because the caller reads them as soon as its wait
  // returns.
  _reqResult = result;
  _removed = removed;
  _reqSample = nullptr;
  platform::SetEvent(_reply);
}

// Looks for a non-global group with the sample's old interval, so a sample on the global interval
// (old 0) is not found and gives E_FAIL. SetInterval comes after the move because the lookup
// depends on the old Interval.
void CYoeTallierThread::ProcessChangeSample() {
  HRESULT result = S_OK;
  CSample* s = _reqSample;
  long seconds = _reqInterval;
  try {
    Hold hold(&_lock);
    size_t g = 0;
    int64_t old = int64_t(s->Interval()) * 1000;
    while (g < _groups.size() && !(old != 0 && !_groups[g].global && _groups[g].interval == old)) ++g;
    if (g == _groups.size()) {
      result = E_FAIL;
    } else {
      if (_groups[g].RemoveSample(s)) _groups.erase(_groups.begin() + long(g));
      int64_t ms = int64_t(seconds) * 1000;
      CSnapGroupEntry* target = nullptr;
      for (CSnapGroupEntry& e : _groups)
        if ((ms != 0 && !e.global && e.interval == ms) || (ms == 0 && e.global)) {
          target = &e;
          break;
        }
      if (target) target->AddSample(s);
      else NewSnapGroup(s, ms);
      s->SetInterval(seconds);
    }
  } catch (const std::bad_alloc&) {
    result = E_OUTOFMEMORY;
  } catch (...) {
    result = E_UNEXPECTED;
  }
  _reqResult = result;
  _reqSample = nullptr;
  _reqInterval = 0;
  platform::SetEvent(_reply);
}

// _global has already been set by ChangeGlobalTime. The global group is moved only if the new
// interval breaks the ascending order against its neighbours, then it is resynchronised. Without a
// global group this does nothing and returns S_OK.
void CYoeTallierThread::ProcessChangeGlobal() {
  HRESULT result = S_OK;
  try {
    Hold hold(&_lock);
    size_t g = 0;
    while (g < _groups.size() && !_groups[g].global) ++g;
    if (g < _groups.size()) {
      bool inOrder = (g == 0 || _groups[g - 1].interval <= _global) &&
                     (g + 1 >= _groups.size() || _groups[g + 1].interval >= _global);
      if (!inOrder) {
        CSnapGroupEntry moved = _groups[g];
        _groups.erase(_groups.begin() + long(g));
        size_t at = 0;
        while (at < _groups.size() && _groups[at].interval < _global) ++at;
        _groups.insert(_groups.begin() + long(at), moved);
        g = at;
      }
      _groups[g].interval = _global;
      SynchGroup(g, _global);
    }
  } catch (const std::bad_alloc&) {
    result = E_OUTOFMEMORY;
  }
  _reqResult = result;
  platform::SetEvent(_reply);
}

// True only while the thread exists and has not exited. *tree is filled even when false, and may
// be null then.
bool CYoeTallierThread::IsTallierReady(CPerfObjectTree** tree) {
  if (tree) *tree = _tree.get();
  if (!_thread) return false;
  return platform::WaitForSingleObject(_thread, 0) == WAIT_TIMEOUT;
}

void CYoeTallierThread::UpdateSampleList(CSample* s) {
  // Capacity starts at 64 and grows by half when full, for example 64 to 96.
  if (_samples.capacity() == 0) _samples.reserve(64);
  else if (_samples.size() == _samples.capacity()) _samples.reserve(_samples.capacity() * 3 / 2);
  _samples.push_back(s);
}

// The sample is only appended here; the thread places it when _newWork wakes NewWork. It returns
// -1 without signalling if the append throws.
int CYoeTallierThread::NewSample(CSample* s) {
  try {
    Hold hold(&_lock);
    UpdateSampleList(s);
  } catch (const std::exception& e) {
    fprintf(stderr, "Exception raised: %s\n", e.what());
    return -1;
  }
  platform::SetEvent(_newWork);
  return 0;
}

// The caller holds _requestLock, so only one request's _reqSample and _reqInterval are in flight.
// S_OK means only that the thread replied; the outcome is in _reqResult or _removed.
HRESULT CYoeTallierThread::Request(HANDLE event, const char* name) {
  if (!platform::SetEvent(event)) {
    fprintf(stderr, "%s Event Failed. RC=%lu\n", name, static_cast<unsigned long>(GetLastError()));
    return E_FAIL;
  }
  DWORD r = platform::WaitForSingleObject(_reply, INFINITE);
  if (r == WAIT_FAILED) {
    fprintf(stderr, "%s Wait Failed. RC=%lu\n", name, static_cast<unsigned long>(GetLastError()));
    return E_FAIL;
  }
  if (r != WAIT_OBJECT_0) {
    fprintf(stderr, "%s Wait Unexpected result. RC=%lu\n", name, static_cast<unsigned long>(r));
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CYoeTallierThread::RemoveSample(CSample* s) {
  Hold hold(&_requestLock);
  if (!IsTallierReady(nullptr)) return E_FAIL;
  _reqSample = s;
  _removed = false;
  if (FAILED(Request(_remove, "Remove Sample"))) return E_FAIL;
  return _removed ? S_OK : E_FAIL;
}

HRESULT CYoeTallierThread::ChangeSampleTime(CSample* s, long seconds) {
  Hold hold(&_requestLock);
  if (!IsTallierReady(nullptr)) return E_FAIL;
  _reqSample = s;
  _reqInterval = seconds;
  if (FAILED(Request(_change, "Change Sample"))) return E_FAIL;
  return _reqResult;
}

HRESULT CYoeTallierThread::ChangeGlobalTime(long seconds) {
  Hold hold(&_requestLock);
  if (!IsTallierReady(nullptr)) return E_FAIL;
  // Set before signalling, because ProcessChangeGlobal reads _global on the thread.
  _global = int64_t(seconds) * 1000;
  if (FAILED(Request(_changeGlobal, "Change Global Time"))) return E_FAIL;
  return _reqResult;
}

// Searches all samples, placed or not, so a handle is found as soon as NewSample has appended it.
CSample* CYoeTallierThread::FindSample(uint32_t handle) {
  Hold hold(&_lock);
  for (CSample* s : _samples)
    if (s->Handle() == handle) return s;
  return nullptr;
}

// Takes effect at the next DetermineWaitInterval, which then waits without a timeout; a wait
// already running ends as scheduled.
void CYoeTallierThread::Pause() { _paused = true; }

void CYoeTallierThread::Resume() {
  _paused = false;
  // Signalling _newWork wakes an infinite wait so the schedule is worked out again.
  platform::SetEvent(_newWork);
}

// Counts placed samples only, so a newly described sample appears after the thread's next NewWork.
long CYoeTallierThread::SampleCount() {
  Hold hold(&_lock);
  return long(_placed);
}

// Removes samples last-first through thread requests, so each deletion happens on the thread, and
// stops at the first failure. It then signals _shutdown and waits for the thread to exit. If the
// thread is not running it only clears _started.
int CYoeTallierThread::Shutdown() {
  if (!_thread || !IsTallierReady(nullptr)) {
    _started = false;
    return 0;
  }
  for (;;) {
    CSample* last = nullptr;
    {
      Hold hold(&_lock);
      if (_samples.empty()) break;
      last = _samples.back();
    }
    if (FAILED(RemoveSample(last))) break;
  }
  platform::SetEvent(_shutdown);
  if (platform::WaitForSingleObject(_thread, INFINITE) == WAIT_FAILED)
    fprintf(stderr, "Termination wait failed rc=%lu\n", static_cast<unsigned long>(GetLastError()));
  _started = false;
  return 0;
}

std::string CYoeTallierThread::LastRequest() {
  Hold hold(&_lock);
  return _lastRequest;
}

// Returns an (interval, nextDue) pair for each group, copied under _lock in ascending interval
// order.
std::vector<std::pair<int64_t, int64_t>> CYoeTallierThread::Groups() {
  Hold hold(&_lock);
  std::vector<std::pair<int64_t, int64_t>> out;
  for (const auto& g : _groups) out.emplace_back(g.interval, g.nextDue);
  return out;
}
