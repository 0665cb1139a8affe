/*
 * Implements the per-node side of a proxy request. Each RequestImp registers itself in the RES1
 * registry under a proxy handle, takes a use on its owning ProxyRequest, and takes a recursive
 * lock from a pool built once per process. Start and Stop each take an extra use on the handle and
 * queue a task on the request thread pool, passing the value from Distribution. That task calls
 * the transport's requestStart or requestStop and then drops the use. State changes made through
 * SetState are reported to the owner. Arriving rows are stored through the owner's data policy and
 * read back under the lock, and the subnode list is a heap string of comma-ended names.
 */
#include "agent/messaging/proxy/ygtpimp.h"

#include <stdlib.h>
#include <string.h>

#include <new>

#include "agent/messaging/proxy/internal/ygtptrc.h"
#include "agent/messaging/proxy/ygtpreg.h"
#include "agent/messaging/proxy/ygtpreq.h"
#include "agent/messaging/ygtbuffd.h"
#include "agent/messaging/ygtbulck.h"
#include "agent/messaging/ygtburlk.h"
#include "agent/messaging/ygtbthsp.h"
#include "runtime/yrs/bss1.h"
#include "runtime/yrs/res1.h"

RAS1_UNIT("ygtpimp");

using namespace agtproxy::internal;

namespace {

// Number of locks in the pool that InitializeClass builds; each constructor takes one lock from
// it.
constexpr short kLockPoolSize = 20;
constexpr unsigned kStopWaitSeconds = 5;

RES1_Class g_class = 0;
VXAGF_RecursiveLockPool* g_locks = nullptr;
BSS1_OnceGate g_classGate = BSS1_ONCE_INIT;

void DestroyImp(void* object) { delete static_cast<RequestImp*>(object); }

// Runs once, from the first constructor, through g_classGate. It registers the class with
// DestroyImp as its destroy function and then builds the lock pool. A failed allocation is raised,
// not returned.
void InitializeClass(void*) {
  RES1_Register(&g_class, DestroyImp, "RequestImp", 10);
  g_locks = new (std::nothrow) VXAGF_RecursiveLockPool(kLockPoolSize);
  if (!g_locks) vxagf_ras_throw_sa(VXAGF_NO_MEMORY, "ygtpimp", __LINE__);
}

// Pool task for Start: arg carries the use that Start took on the handle, so the object stays
// alive through requestStart, and that use is dropped afterwards.
void StartTask(void* arg) {
  auto* imp = static_cast<RequestImp*>(arg);
  imp->requestStart();
  imp->BaseDrop();
}

void StopTask(void* arg);

// Whole comma-ended names: "a" is not found in "ba,".
char* FindName(char* list, const char* name) {
  // Each segment ends at the next comma or at the terminator. Searching "a" in "ab,a," skips "ab"
  // (length 2) and matches the second segment, returning a pointer into list.
  size_t n = strlen(name);
  for (char* p = list; p && *p;) {
    char* comma = strchr(p, ',');
    size_t len = comma ? size_t(comma - p) : strlen(p);
    if (len == n && strncmp(p, name, n) == 0) return p;
    if (!comma) break;
    p = comma + 1;
  }
  return nullptr;
}

}  // namespace

RequestImp::RequestImp(const char* node, ProxyRequest* owner)
    : _key{0, 0}, _subnodes(nullptr), _listLength(0), _retries(0), _state(kReqCreated), _owner(owner), _timeOut(0),
      _reason(0), _lock(nullptr) {
  RAS1_ENTRY("RequestImp::RequestImp");
  BSS1_INITIALIZE_ONCE(g_classGate, InitializeClass, nullptr);
  memset(_node, 0, sizeof _node);
  // _node holds 129 bytes and was zeroed, so copying at most 128 always leaves a terminator.
  if (node) strncpy(_node, node, 128);
  // Lock and Unlock do nothing while _lock is null.
  _lock = g_locks->AcquireLock();
  // The request lives while any of its nodes does: a queued stop may still report to it.
  if (owner && !UseProxyRequest(owner->Handle())) _owner = nullptr;
  // Registers this object under a new proxy handle kept in _key; Handle, UseRequestImp and
  // BaseDrop all go through that handle.
  RES1_Create(&_key.proxyHandle, g_class, 0, this);
  RAS1_LINE(kResource, "RES1 Create handle %u, owner %u", _key.proxyHandle, owner ? owner->Handle() : 0u);
}

// Frees the subnode list, marks the object destroyed, drops any stored rows and gives back the use
// on the owner that the constructor took.
RequestImp::~RequestImp() {
  if (_subnodes) {
    RAS1_ENTRY("RequestImp::~RequestImp");
    RAS1_LINE(kFlow, "SubnodeList freed at <%p>", static_cast<void*>(_subnodes));
    free(_subnodes);
    _subnodes = nullptr;
  }
  _state = kReqDestroyed;
  _data.Discard();
  if (_owner) RES1_Drop(_owner->Handle());
}

void RequestImp::Lock() {
  if (_lock) _lock->Lock();
}
void RequestImp::Unlock() {
  if (_lock) _lock->Unlock();
}

int RequestImp::State() {
  Lock();
  int s = _state;
  Unlock();
  return s;
}

uint32_t RequestImp::Reason() {
  Lock();
  uint32_t r = _reason;
  Unlock();
  return r;
}

DSTable* RequestImp::Table() { return _owner ? _owner->Table() : nullptr; }

// Callers hold the lock. The owner hears of every change made here, unlike the direct write of
// state 1 in Start.
void RequestImp::SetState(int state) {
  _state = state;
  if (_owner) _owner->StateChange(state, this);
}

// Picks the distribution value handed to the pool: -1 without a registration, -2 for an on-demand
// sample, otherwise the registration's request index.
int RequestImp::Distribution() {
  RAS1_ENTRY("RequestImp::Distribution");
  RegBind* r = Registration();
  if (!r) return -1;
  if (_owner && _owner->Definition().sampleType == kSampleOnDemand) {
    RAS1_LINE(kFlow, "On-demand request, using priority distribution");
    return -2;
  }
  return r->RequestIndex();
}

int RequestImp::Start() {
  ClearRetries();
  // State 1 is written directly, so the owner gets no StateChange for it; StopTask reads it to
  // recognise a start still waiting in the queue.
  Lock();
  _state = kReqStartQueued;
  Unlock();
  SyncThreadPool* pool = ProxyRequest::Pool();
  if (!pool) return VXAGF_NO_MEMORY;
  void* self = nullptr;
  // Takes a use on this object's own handle so it outlives the queued task; a failure means the
  // handle is gone.
  if (RES1_Use(_key.proxyHandle, g_class, &self) != 0) return AGF_REQ_NOT_FOUND;
  int st = pool->Enqueue(StartTask, this, Distribution());
  // The task will never run to drop the use, so it is dropped here.
  if (st) BaseDrop();
  return st;
}

namespace {
void StopTask(void* arg) {
  RAS1_ENTRY("stopRequestTask");
  auto* imp = static_cast<RequestImp*>(arg);
  // A stop that overtakes a queued start waits five seconds and queues itself again through Stop,
  // which takes a fresh use; the current use is still dropped below.
  if (imp->State() == kReqStartQueued) {
    RAS1_LINE(kDetail, "Stopping situation that hasn't started yet, wait...");
    BSS1_Sleep(kStopWaitSeconds);
    imp->Stop();
  } else {
    RAS1_LINE(kFlow, "Status = %d", imp->State());
    // State 2 is published to the owner before the transport is asked to stop.
    imp->BeginStop();
    imp->requestStop();
  }
  imp->BaseDrop();
}
}  // namespace

int RequestImp::Stop() {
  ClearRetries();
  SyncThreadPool* pool = ProxyRequest::Pool();
  if (!pool) return VXAGF_NO_MEMORY;
  void* self = nullptr;
  if (RES1_Use(_key.proxyHandle, g_class, &self) != 0) return AGF_REQ_NOT_FOUND;
  int st = pool->Enqueue(StopTask, this, Distribution());
  if (st) BaseDrop();
  return st;
}

// Each call spends one retry on a new requestStart. With none left, the start is reported failed
// with AGF_REQ_NO_RETRIES. Start and Stop reset the count to zero.
int RequestImp::RetryStart() {
  if (_retries > 0) {
    --_retries;
    return static_cast<int>(requestStart());
  }
  startFailed(AGF_REQ_NO_RETRIES);
  return static_cast<int>(AGF_REQ_NO_RETRIES);
}

int RequestImp::RetryStop() {
  if (_retries > 0) {
    --_retries;
    return static_cast<int>(requestStop());
  }
  StopFailed(AGF_REQ_NO_RETRIES);
  return static_cast<int>(AGF_REQ_NO_RETRIES);
}

void RequestImp::BeginStop() {
  Lock();
  SetState(kReqStopping);
  Unlock();
}

void RequestImp::Started() {
  Lock();
  SetState(kReqStarted);
  Unlock();
}

void RequestImp::startFailed(uint32_t reason) {
  RAS1_ENTRY("RequestImp::startFailed");
  RAS1_LINE(kDetail, "Start Request <%u> to %s failed because %x.", _key.proxyHandle, _node, reason);
  Lock();
  _reason = reason;
  SetState(kReqStartFailed);
  Unlock();
}

void RequestImp::Stopped(uint32_t reason) {
  Lock();
  _reason = reason;
  SetState(kReqStopped);
  Unlock();
}

void RequestImp::StopFailed(uint32_t reason) {
  Lock();
  _reason = reason;
  SetState(kReqStopFailed);
  Unlock();
}

void RequestImp::DataArrived(uint8_t* rows, uint32_t rowLength, uint32_t rowCount) {
  Lock();
  // Rows go through the owner's data policy, or through the replacing policy when there is no
  // owner or it has no policy; state 7 is then reported.
  DataPolicy* policy = _owner && _owner->Policy() ? _owner->Policy() : DataPolicy::Replacing();
  policy->Store(&_data, rows, rowLength, rowCount);
  SetState(kReqRowsArrived);
  Unlock();
}

bool RequestImp::TimedOut(uint32_t now) {
  // A time-out of zero means none is set, and a now of zero reads the clock. With _timeOut 100,
  // now 99 gives false and now 100 gives true.
  if (_timeOut == 0) return false;
  if (now == 0) now = static_cast<uint32_t>(BSS1_GetTime(nullptr));
  return now >= _timeOut;
}

const uint8_t* RequestImp::ReadRow(uint32_t index) {
  // Row 0 takes the lock and keeps it across calls. It is given back only when Row returns null,
  // so a reader must read to the end for the lock to be released.
  if (index == 0 && !_reading) {
    Lock();
    _reading = true;
  }
  DataPolicy* policy = _owner && _owner->Policy() ? _owner->Policy() : DataPolicy::Replacing();
  const uint8_t* row = _data.Row(policy, index);
  if (!row && _reading) {
    _reading = false;
    Unlock();
  }
  return row;
}

void RequestImp::Discard() {
  Lock();
  _data.Discard();
  Unlock();
}

void RequestImp::AppendSubnodeList(const char* name) {
  RAS1_ENTRY("RequestImp::AppendSubnodeList");
  if (!name || !*name) return;
  Lock();
  // Sizes count the name, its comma and the terminator, rounded up past the next whole step.
  size_t used = _subnodes ? strlen(_subnodes) : 0;
  size_t n = strlen(name);
  if (!_subnodes) {
    // A first name of 10 bytes needs 12, giving (12/3200+1)*3200 = 3200 bytes.
    _listLength = static_cast<uint32_t>(((n + 2) / kSubnodeListStep + 1) * kSubnodeListStep);
    _subnodes = static_cast<char*>(calloc(_listLength, 1));
    RAS1_LINE(kFlow, "SubnodeList allocated at <%p>", static_cast<void*>(_subnodes));
  } else if (_listLength < used + n + 2) {
    // With 3195 bytes used and a 10-byte name, 3207 are needed, so the list grows to
    // (3207/3200+1)*3200 = 6400 bytes and the old text is copied over.
    uint32_t size = static_cast<uint32_t>(((used + n + 2) / kSubnodeListStep + 1) * kSubnodeListStep);
    char* grown = static_cast<char*>(calloc(size, 1));
    if (grown) {
      memcpy(grown, _subnodes, used);
      RAS1_LINE(kFlow, "SubnodeList allocated at <%p>", static_cast<void*>(grown));
      RAS1_LINE(kFlow, "SubnodeList freed at <%p>", static_cast<void*>(_subnodes));
      free(_subnodes);
      _subnodes = grown;
      _listLength = size;
    }
  }
  // When an allocation failed, the name is left out without any report.
  if (!_subnodes || _listLength < used + n + 2) {
    Unlock();
    return;
  }
  // Names already present are not added twice; the match is on whole names.
  if (FindName(_subnodes, name)) {
    RAS1_LINE(kFlow, "Duplicate Subnode Name <%s> ", name);
  } else {
    memcpy(_subnodes + used, name, n);
    _subnodes[used + n] = ',';
    _subnodes[used + n + 1] = '\0';
  }
  Unlock();
}

void RequestImp::SetSubnodeList(char* list, uint32_t size) {
  Lock();
  // Takes ownership of list and frees the one held before; a null list leaves length 0.
  free(_subnodes);
  _subnodes = list;
  _listLength = list ? size : 0;
  Unlock();
}

bool RequestImp::RemoveSubnode(const char* name) {
  RAS1_ENTRY("RequestImp::RemoveSubnode");
  Lock();
  char* at = _subnodes && name && *name ? FindName(_subnodes, name) : nullptr;
  if (at) {
    // The name and the comma that ends it.
    size_t n = strlen(name) + (at[strlen(name)] == ',' ? 1 : 0);
    // Removing "ab" from "ab,cd," moves "cd," and its terminator 3 bytes back.
    memmove(at, at + n, strlen(at + n) + 1);
    RAS1_LINE(kFlow, "subnode <%s> removed from subnodelist <%p>", name, static_cast<void*>(_subnodes));
  }
  Unlock();
  return at != nullptr;
}

bool RequestImp::HasSubnodes() {
  Lock();
  // A list made only of commas counts as having no subnodes.
  bool any = false;
  for (const char* p = _subnodes; p && *p; ++p)
    if (*p != ',') any = true;
  Unlock();
  return any;
}

int RequestImp::CheckRegBind(RegBind* record) {
  RAS1_ENTRY("RequestImp::CheckRegBind");
  // Returns 0 for a record. A null record is logged with a full dump of this object and returns 1.
  if (record) return 0;
  RAS1_LINE(kError, "NULL RegBind pointer found in RequestImp object 0x%p", static_cast<void*>(this));
  DumpSelf();
  return 1;
}

unsigned RequestImp::checkForStaleBinding() {
  RAS1_ENTRY("RequestImp::checkForStaleBinding");
  RegBind* r = Registration();
  if (!r) return 0;
  // The binding fields are read under the registration lock. A binding with no use and a status
  // other than 2 is reported stale.
  VXAGF_LockMutex hold(AGF_RegistrationLock());
  if (r->BindUsed() == 0 && r->BindingStatus() != 2) {
    RAS1_LINE(kDetail, "Binding status is inactive for node <%s> but the ZRI is active.\n", _node);
    return AGF_REQ_STALE_BINDING;
  }
  return 0;
}

void RequestImp::PrintSelf() {
  RAS1_ENTRY("RequestImp::PrintSelf");
  RAS1_LINE(kFlow, "\tRequest to %s, %d retries", _node, _retries);
}

void RequestImp::DumpSelf() {
  RAS1_ENTRY("RequestImp::DumpSelf");
  RAS1_ALWAYS("\n\t**** Contents of RequestImp object 0x%p, target <%s> ****\n\tVirtual Functions: "
              "NodeReg=<NULL>,CommFailure=<%d>,BindUsed=<%u>\n\tproxy handle=%u, agent handle=%u\n\tsubnode "
              "list=%p,list length=%d,retries=%d,status=%d,\n\towner=%p,timeout=%u,reason=%u,lock=%p",
              static_cast<void*>(this), _node, CommFailure(), BindUsed(), _key.proxyHandle, _key.agentHandle,
              static_cast<void*>(_subnodes), static_cast<int>(_listLength), _retries, _state,
              static_cast<void*>(_owner), _timeOut, _reason, static_cast<void*>(_lock));
  // Hex dump of the object's own bytes, after the formatted fields.
  RAS1_Dump(&RAS1__epb, __LINE__, this, sizeof *this, "Hex dump of RequestImp object 0x%p", static_cast<void*>(this));
  if (_owner) _owner->PrintSelf();
  RAS1_ALWAYS("\n\t******End of RequestImp dump******");
}

// Gives back one use on this object's handle, as taken by RES1_Use or UseRequestImp.
void RequestImp::BaseDrop() {
  RAS1_ENTRY("RequestImp::BaseDrop");
  uint32_t h = _key.proxyHandle;
  RAS1_LINE(kResource, "RES1 Drop handle %u", h);
  RES1_Drop(h);
}

// Asks the registry to destroy the handle rather than give back a use.
void RequestImp::BaseDestroy() {
  RAS1_ENTRY("RequestImp::BaseDestroy");
  uint32_t h = _key.proxyHandle;
  RAS1_LINE(kResource, "RES1 Destroy handle %u", h);
  RES1_Destroy(h);
}

RequestImp* UseRequestImp(uint32_t handle) {
  RAS1_ENTRY("UseRequestImp");
  // Before any RequestImp has been built, the class is not registered, so no handle can be looked
  // up.
  if (!BSS1_ONCE_DONE(g_classGate)) return nullptr;
  void* object = nullptr;
  if (RES1_Use(handle, g_class, &object) != 0) return nullptr;
  RAS1_LINE(kResource, "RES1 Use handle %u: %p", handle, object);
  return static_cast<RequestImp*>(object);
}

void BaseDrop(uint32_t handle) { RES1_Drop(handle); }

// ---- the stub kind ----

uint32_t StubRequestImp::requestStart() {
  // A stub has no transport: every start fails with AGF_REQ_NOT_REGISTERED and every stop succeeds
  // with reason 0.
  PrintSelf();
  startFailed(AGF_REQ_NOT_REGISTERED);
  return AGF_REQ_NOT_REGISTERED;
}

uint32_t StubRequestImp::requestStop() {
  PrintSelf();
  Stopped(0);
  return 0;
}

void StubRequestImp::PrintSelf() {
  RAS1_ENTRY("StubRequestImp::PrintSelf");
  RequestImp::PrintSelf();
  RAS1_LINE(kDetail, "This node is not registered, this is a stub request.");
}
