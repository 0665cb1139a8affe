/*
 * A COM-style object through which the agent defines, reads and removes samples. Initialize picks
 * a local or remote computer, loads the name catalogue, starts the sampling thread and takes its
 * object tree; before that, nearly every call is refused. The Describe calls build a CSample from
 * eight strings. A sample with fixed items waits in _pending, under _pendingLock, until
 * DescribeSampleFixedData completes it; otherwise it goes straight to the thread. The data calls
 * find samples in the thread and copy rows under each sample's lock. Rescan refreshes the tree so
 * dead samples can come alive.
 */
#include "agent/extensions/perfpoll/tallier.h"

#include <dlfcn.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <new>
#include <string>

#include "agent/extensions/perfpoll/perfname.h"
#include "agent/extensions/perfpoll/perfsnap.h"
#include "agent/extensions/perfpoll/perftree.h"
#include "agent/extensions/perfpoll/perfutil.h"
#include "agent/extensions/perfpoll/sample.h"
#include "agent/extensions/perfpoll/tallythread.h"
#include "platform/system.h"

namespace {

// Longest remote computer name accepted; _computer keeps it with its terminator.
constexpr size_t kComputerMax = 15;
constexpr size_t kStringMax = 4096;
constexpr size_t kRescanSize = 102400;
constexpr size_t kRescanGrowth = 30720;
constexpr HRESULT kInitSystemError = static_cast<HRESULT>(0x80040000u);

bool Empty(const char* s) { return !s || !*s; }

// The host program's string table (the framework's resource tables), when it has one.
const char* HostString(unsigned id) {
  using Find = const char* (*)(unsigned);
  static Find find = reinterpret_cast<Find>(dlsym(RTLD_DEFAULT, "_ZN2vx10FindStringEj"));
  return find ? find(id) : nullptr;
}

}  // namespace

// One factory entry, tying CLSID_YoeTally to CreateInstance with its registration strings.
CFactoryData g_FactoryDataArray[] = {
    {&CLSID_YoeTally, CYoeTallier::CreateInstance, "Varnix Counter Support for NT", "Varnix.YOESRV.TALLIER1.2",
     "Varnix.YOESRV.TALLIER1"},
};
int g_cFactoryDataEntries = 1;

CYoeTallier::CYoeTallier(IUnknown* outer) : CUnknown(outer) {}

// Pending samples belong to this object and are deleted here; samples already handed to the thread
// are not.
CYoeTallier::~CYoeTallier() {
  if (_initialized || _thread) Terminate();
  for (CSample* s : _pending) delete s;
}

HRESULT CYoeTallier::CreateInstance(IUnknown* outer, CUnknown** result) {
  *result = new (std::nothrow) CYoeTallier(outer);
  return *result ? S_OK : E_OUTOFMEMORY;
}

HRESULT CYoeTallier::NondelegatingQueryInterface(REFIID iid, void** object) {
  // Only IID_IYoeTally is answered here; every other interface goes to CUnknown.
  if (object && iid == IID_IYoeTally) return FinishQI(static_cast<IYoeTally*>(this), object);
  return CUnknown::NondelegatingQueryInterface(iid, object);
}

HRESULT CYoeTallier::QueryInterface(REFIID iid, void** object) {
  // When aggregated, identity and reference counting go to the outer object.
  if (IUnknown* outer = GetOuterUnknown()) return outer->QueryInterface(iid, object);
  return NondelegatingQueryInterface(iid, object);
}

ULONG CYoeTallier::AddRef() {
  if (IUnknown* outer = GetOuterUnknown()) return outer->AddRef();
  return NondelegatingAddRef();
}

ULONG CYoeTallier::Release() {
  if (IUnknown* outer = GetOuterUnknown()) return outer->Release();
  return NondelegatingRelease();
}

// A second call gives E_ABORT. A computer name equal to the local one (case-insensitive) counts as
// local. A failure to read the local name returns the system-error bits combined with the last
// error.
HRESULT CYoeTallier::Initialize(int interval, unsigned char costly, char* computer) {
  if (_initialized) return E_ABORT;
  if (interval <= 0) return E_INVALIDARG;
  _remote = false;
  memset(_computer, 0, sizeof _computer);
  if (!Empty(computer)) {
    char local[16];
    DWORD size = sizeof local;
    if (!platform::GetComputerName(local, &size)) return kInitSystemError | HRESULT(GetLastError());
    if (strcasecmp(local, computer) != 0) {
      if (strlen(computer) > kComputerMax) return E_INVALIDARG;
      strcpy(_computer, computer);
      _remote = true;
    }
  }
  // A catalogue without text gives E_UNEXPECTED before any thread is started.
  auto names = std::make_unique<CPerfName>(_remote ? _computer : nullptr);
  if (!names->HasText()) return E_UNEXPECTED;
  _names = std::move(names);
  _thread = std::make_unique<CYoeTallierThread>(_names.get(), interval, costly != 0, _remote ? _computer : nullptr);
  CPerfObjectTree* tree = nullptr;
  // The thread must report kTallierStarted and hand over a ready tree; otherwise the thread and
  // catalogue are dropped and a later Initialize may try again.
  if (_thread->KickOffResult() != long(kTallierStarted) || !_thread->IsTallierReady(&tree)) {
    // The sampling thread did not start: nothing is initialised.
    _thread.reset();
    _names.reset();
    return E_FAIL;
  }
  _tree = tree;
  _initialized = true;
  return S_OK;
}

// A parse failure gives null. An unknown, disabled or untracked object keeps the sample but marks
// it dead, so the caller still gets a handle and can later ask SampleRescan. Any other conversion
// failure, such as an oversized named column, gives null.
CSample* CYoeTallier::BuildSample(long interval, long fixedItems, const char* const strings[8]) {
  auto* s = new (std::nothrow) CSample(fixedItems);
  if (!s) return nullptr;
  if (s->ProcessRawSampleDescription(strings) != S_OK) {
    delete s;
    return nullptr;
  }
  HRESULT hr = s->ConvertNamesToNumbers(_tree, _names.get());
  if (hr == E_ACCESSDENIED || s->Enabled() == 0 || (_tree && _tree->LookupObject(s->GetObjectNumber()) < 0)) {
    s->GoDead();
  } else if (FAILED(hr)) {
    delete s;
    return nullptr;
  }
  s->SetInterval(interval);
  return s;
}

// An empty string 5 drops all three extra strings; an empty string 0 drops the counter half,
// otherwise strings 1 to 4 are required. The handle is written before the hand-off, and a dead
// sample still returns its handle, with E_ACCESSDENIED.
HRESULT CYoeTallier::Describe(const char* const in[8], long interval, long fixedItems, unsigned long* handle) {
  if (!_initialized) return E_PENDING;
  const char* s[8];
  for (int i = 0; i < 8; ++i) s[i] = in[i];
  if (Empty(s[5])) s[5] = s[6] = s[7] = nullptr;
  if (Empty(s[0])) {
    for (int i = 0; i < 5; ++i) s[i] = nullptr;
  } else {
    for (int i = 1; i < 5; ++i)
      if (Empty(s[i])) return E_INVALIDARG;
  }
  if (s[5] && (Empty(s[6]) || Empty(s[7]))) return E_INVALIDARG;
  if (fixedItems < 0) return E_INVALIDARG;
  CSample* sample = BuildSample(interval, fixedItems, s);
  if (!sample) return E_FAIL;
  if (handle) *handle = sample->Handle();
  // Read before the hand-off, because a failed hand-off deletes the sample.
  bool live = sample->Live();
  if (fixedItems == 0) {
    if (_thread->NewSample(sample) != 0) {
      delete sample;
      return E_OUTOFMEMORY;
    }
  } else {
    std::lock_guard<std::mutex> hold(_pendingLock);
    _pending.push_back(sample);
  }
  return live ? S_OK : E_ACCESSDENIED;
}

HRESULT CYoeTallier::DescribeSampleS(char* s1, char* s2, char* s3, char* s4, char* s5, char* s6, char* s7, char* s8,
                                     long, long interval, unsigned char, long fixedItems, unsigned long* handle) {
  const char* s[8] = {s1, s2, s3, s4, s5, s6, s7, s8};
  return Describe(s, interval, fixedItems, handle);
}

// Strings stringId to stringId + 4 come from the host table, and when nonCounterId is nonzero so
// do nonCounterId to nonCounterId + 2. Each must exist and be shorter than 4096 characters. The
// texts are copied so the pointers stay valid for Describe.
HRESULT CYoeTallier::DescribeSampleI(long stringId, long nonCounterId, long, long interval, unsigned char,
                                     long fixedItems, unsigned long* handle) {
  if (!_initialized) return E_PENDING;
  std::string text[8];
  const char* s[8] = {};
  // Only checks that the main program's handle can be opened; it is closed at once.
  void* self = dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD);
  if (!self) {
    Util::ErrorMessage(long(ERROR_MOD_NOT_FOUND));
    return E_UNEXPECTED;
  }
  dlclose(self);
  for (int i = 0; i < 5; ++i) {
    const char* t = HostString(unsigned(stringId + i));
    if (!t || strlen(t) >= kStringMax) return E_INVALIDARG;
    text[i] = t;
    s[i] = text[i].c_str();
  }
  if (nonCounterId != 0) {
    for (int i = 0; i < 3; ++i) {
      const char* t = HostString(unsigned(nonCounterId + i));
      if (!t || strlen(t) >= kStringMax) return E_INVALIDARG;
      text[5 + i] = t;
      s[5 + i] = text[5 + i].c_str();
    }
  }
  return Describe(s, interval, fixedItems, handle);
}

// Linear search of the pending samples; the caller must hold _pendingLock.
CSample* CYoeTallier::Pending(unsigned long handle) {
  for (CSample* s : _pending)
    if (s->Handle() == handle) return s;
  return nullptr;
}

// Once the last fixed item makes the sample ready, it leaves _pending for the thread, and later
// fixed-data calls on that handle give E_HANDLE.
HRESULT CYoeTallier::DescribeSampleFixedData(unsigned long handle, char* name, unsigned char* data, int length) {
  if (!_initialized) return E_PENDING;
  std::lock_guard<std::mutex> hold(_pendingLock);
  CSample* s = Pending(handle);
  if (!s) return E_HANDLE;
  HRESULT hr = s->AddFixedData(name, data, length);
  if (hr == S_OK && s->Ready()) {
    _pending.erase(std::find(_pending.begin(), _pending.end(), s));
    if (_thread->NewSample(s) != 0) {
      delete s;
      return E_OUTOFMEMORY;
    }
  }
  return hr;
}

HRESULT CYoeTallier::SampleRows(unsigned long handle, unsigned long* rows) {
  if (!_initialized) return E_HANDLE;
  // Reads the row count without taking the sample's lock.
  CSample* s = _thread->FindSample(uint32_t(handle));
  if (!s) return E_HANDLE;
  if (rows) *rows = s->RowCount();
  return S_OK;
}

// Checks run in this order: paused gives E_PENDING, dead gives E_ACCESSDENIED, then it blocks
// until the first snapshot has been processed. Too small a buffer gives E_OUTOFMEMORY with *needed
// already set. Zero rows give S_OK and write nothing.
HRESULT CYoeTallier::SampleData(unsigned long handle, long size, long* needed, unsigned char* buffer) {
  if (!_initialized) return E_ABORT;
  CSample* s = _thread->FindSample(uint32_t(handle));
  if (!s) return E_HANDLE;
  if (_thread->Paused()) return E_PENDING;
  if (!s->Live()) return E_ACCESSDENIED;
  s->WaitForMe();
  s->Lock();
  long need = long(s->RowCount()) * long(s->RowLength());
  if (needed) *needed = need;
  if (need > 0 && size < need) {
    s->Unlock();
    return E_OUTOFMEMORY;
  }
  if (need > 0) {
    // Each filled buffer takes the next call number, starting at 1, which becomes the _SAMPLE_
    // value.
    uint32_t counter = uint32_t(__atomic_add_fetch(&_calls, 1, __ATOMIC_SEQ_CST));
    s->Ennunciate(buffer, size, counter);
  }
  s->Unlock();
  return S_OK;
}

// Lets a caller hold the sample's lock across calls. It also waits for the first data, so it
// blocks until then.
HRESULT CYoeTallier::SampleLock(unsigned long handle, unsigned long mode) {
  if (!_initialized) return E_HANDLE;
  CSample* s = _thread->FindSample(uint32_t(handle));
  if (!s) return E_HANDLE;
  if (!s->Live()) return E_ACCESSDENIED;
  s->WaitForMe();
  if (mode == kSampleLock) s->Lock();
  else if (mode == kSampleUnlock) s->Unlock();
  else return E_INVALIDARG;
  return S_OK;
}

HRESULT CYoeTallier::SampleLockAndData(unsigned long handle, long size, long* needed, unsigned char* buffer) {
  if (FAILED(SampleLock(handle, kSampleLock))) return E_FAIL;
  // SampleData takes the lock again inside, so this thread enters the lock twice.
  HRESULT hr = SampleData(handle, size, needed, buffer);
  if (FAILED(SampleLock(handle, kSampleUnlock))) return E_FAIL;
  return FAILED(hr) ? hr : S_OK;
}

// A pending sample is deleted here; a live one is removed by the thread. An unknown handle gives
// E_INVALIDARG.
HRESULT CYoeTallier::Remove(unsigned long handle) {
  if (!_initialized) return E_INVALIDARG;
  {
    std::lock_guard<std::mutex> hold(_pendingLock);
    if (CSample* p = Pending(handle)) {
      _pending.erase(std::find(_pending.begin(), _pending.end(), p));
      delete p;
      return S_OK;
    }
  }
  CSample* s = _thread->FindSample(uint32_t(handle));
  if (!s) return E_INVALIDARG;
  return _thread->RemoveSample(s);
}

HRESULT CYoeTallier::Terminate() {
  // The thread is shut down before it is destroyed. The tree pointer came from the thread and is
  // only cleared here.
  if (_thread) _thread->Shutdown();
  _initialized = false;
  _thread.reset();
  _tree = nullptr;
  _names.reset();
  return S_OK;
}

HRESULT CYoeTallier::SampleCount(long* count) {
  if (!_initialized) return E_PENDING;
  if (count) *count = _thread->SampleCount();
  return S_OK;
}

bool CYoeTallier::Rescan() {
  // Sized like the thread's first snapshot, or 102400 bytes with 30720 growth when there was none.
  size_t size = _thread->FirstSnapshotSize() ? _thread->FirstSnapshotSize() : kRescanSize;
  CPerfSnapshot snap(_names.get(), _remote ? _computer : nullptr, size, kRescanGrowth);
  if (!snap.TakeSnapshot("Global")) return false;
  return _tree->Add(_names.get(), &snap);
}

HRESULT CYoeTallier::SampleRescan(unsigned long handle) {
  if (!_initialized) return E_PENDING;
  CSample* s = _thread->FindSample(uint32_t(handle));
  if (!s) return E_HANDLE;
  if (s->Live()) return E_INVALIDARG;
  // The result is ignored; the conversion below decides whether the sample comes alive.
  Rescan();
  if (s->ConvertNamesToNumbers(_tree, _names.get()) == S_OK && s->Enabled() != 0 &&
      _tree->LookupObject(s->GetObjectNumber()) >= 0) {
    s->GoLive();
    return S_OK;
  }
  return E_ACCESSDENIED;
}

namespace {

// Arrays and a text block of names for ObjectList and CounterList, from the task allocator.
HRESULT NameLists(const std::vector<uint32_t>& numbers, const std::vector<uint32_t>* counts, CPerfName* names,
                  unsigned long* count, unsigned long* textSize, unsigned long** outNumbers,
                  unsigned long** outCounts, char*** outNames, char** outText) {
  // Each array gets at least one element, so an empty list still allocates. The text block holds
  // every name with its terminator plus one closing zero. "A" and "BC" need 2 + 1 + 3 = 6 bytes:
  // "A\0BC\0\0". A number with no name keeps a null pointer. The caller frees every array with
  // CoTaskMemFree.
  size_t n = numbers.size();
  auto* nums = static_cast<unsigned long*>(CoTaskMemAlloc(sizeof(unsigned long) * (n ? n : 1)));
  auto* cnts = counts ? static_cast<unsigned long*>(CoTaskMemAlloc(sizeof(unsigned long) * (n ? n : 1))) : nullptr;
  auto* ptrs = static_cast<char**>(CoTaskMemAlloc(sizeof(char*) * (n ? n : 1)));
  size_t text = n + 1;
  for (uint32_t number : numbers)
    if (const char* t = names->GetNameFromIndex(number)) text += strlen(t);
  char* block = static_cast<char*>(CoTaskMemAlloc(text));
  // On any failed allocation, all the arrays are freed and nothing is returned.
  if (!nums || (counts && !cnts) || !ptrs || !block) {
    CoTaskMemFree(nums);
    CoTaskMemFree(cnts);
    CoTaskMemFree(ptrs);
    CoTaskMemFree(block);
    return E_OUTOFMEMORY;
  }
  memset(nums, 0, sizeof(unsigned long) * (n ? n : 1));
  if (cnts) memset(cnts, 0, sizeof(unsigned long) * (n ? n : 1));
  memset(ptrs, 0, sizeof(char*) * (n ? n : 1));
  memset(block, 0, text);
  char* at = block;
  for (size_t i = 0; i < n; ++i) {
    nums[i] = numbers[i];
    if (cnts) cnts[i] = (*counts)[i];
    const char* t = names->GetNameFromIndex(numbers[i]);
    if (!t) continue;
    size_t len = strlen(t);
    memcpy(at, t, len + 1);
    ptrs[i] = at;
    at += len + 1;
  }
  *count = static_cast<unsigned long>(n);
  *textSize = static_cast<unsigned long>(text);
  *outNumbers = nums;
  // CounterList passes no count array.
  if (outCounts) *outCounts = cnts;
  *outNames = ptrs;
  *outText = block;
  return S_OK;
}

}  // namespace

HRESULT CYoeTallier::ObjectList(unsigned long* count, unsigned long* textSize, unsigned long** objects,
                                unsigned long** counterCounts, char*** names, char** text, unsigned char rescan) {
  // Outputs are cleared first, so every later failure leaves them null and zero.
  if (!count || !textSize || !objects || !counterCounts || !names || !text) return E_POINTER;
  *count = 0;
  *textSize = 0;
  *objects = nullptr;
  *counterCounts = nullptr;
  *names = nullptr;
  *text = nullptr;
  if (!_initialized) return E_PENDING;
  if (rescan) Rescan();
  std::vector<ObjectListEntry> entries = _tree->Entries();
  // An empty tree gives E_PENDING, like an uninitialized object.
  if (entries.empty()) return E_PENDING;
  std::vector<uint32_t> numbers, counts;
  for (const auto& e : entries) {
    numbers.push_back(e.object);
    counts.push_back(e.counterCount);
  }
  return NameLists(numbers, &counts, _names.get(), count, textSize, objects, counterCounts, names, text);
}

HRESULT CYoeTallier::CounterList(unsigned long object, unsigned long* count, unsigned long* textSize,
                                 unsigned long** counters, char*** names, char** text) {
  if (!count || !textSize || !counters || !names || !text) return E_POINTER;
  *count = 0;
  *textSize = 0;
  *counters = nullptr;
  *names = nullptr;
  *text = nullptr;
  if (!_initialized) return E_PENDING;
  for (const auto& e : _tree->Entries()) {
    if (e.object != object) continue;
    // An object with no counters and an unknown object both give E_INVALIDARG.
    if (e.counters.empty()) return E_INVALIDARG;
    return NameLists(e.counters, nullptr, _names.get(), count, textSize, counters, nullptr, names, text);
  }
  return E_INVALIDARG;
}

HRESULT CYoeTallier::UpdateSampleInterval(unsigned long handle, long interval) {
  if (!_initialized) return E_PENDING;
  // A negative interval is refused without looking up the handle.
  CSample* s = interval < 0 ? nullptr : _thread->FindSample(uint32_t(handle));
  if (!s) return E_INVALIDARG;
  return _thread->ChangeSampleTime(s, interval);
}

HRESULT CYoeTallier::UpdateGlobalInterval(long interval) {
  if (!_initialized) return E_PENDING;
  if (interval <= 0) return E_INVALIDARG;
  return _thread->ChangeGlobalTime(interval);
}

HRESULT CYoeTallier::ReportGlobalInterval(long* interval) {
  if (!_initialized) return E_PENDING;
  // The thread keeps milliseconds; whole seconds are reported, so 1500 gives 1.
  if (interval) *interval = _thread->GlobalIntervalMs() / 1000;
  return S_OK;
}

HRESULT CYoeTallier::Pause() {
  if (!_initialized) return E_PENDING;
  _thread->Pause();
  return S_OK;
}

HRESULT CYoeTallier::Resume() {
  if (!_initialized) return E_PENDING;
  _thread->Resume();
  return S_OK;
}
