/*
 * Runs a data request across the target nodes: each registered node, or each thru-node for a
 * subnode, gets a RequestImp. A RowCursor reads returned rows node by node, and ProxyRequest adds,
 * starts, stops and restarts those per-node parts. InitializeClass must run once before requests
 * are built; the constructor triggers it. It registers the RES1 class that deletes a request when
 * its last use is dropped, and creates the shared thread pool and empty filter. FilterTarget
 * decides whether a registration should receive the request, by affinity version characters and
 * SEARCH capability. Done stops everything, removes the nodes and gives up the creator's handle.
 */
#include "agent/messaging/proxy/ygtpreq.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <string>

#include "agent/messaging/proxy/internal/ygtptrc.h"
#include "agent/messaging/proxy/ygtpimp.h"
#include "agent/messaging/proxy/ygtpreg.h"
#include "agent/messaging/ygtbulck.h"
#include "agent/messaging/ygtbthsp.h"
#include "runtime/yrs/bss1.h"
#include "runtime/yrs/res1.h"

RAS1_UNIT("ygtpreq");

using namespace agtproxy::internal;

namespace {

constexpr uint32_t kRequiresSearch = 1;
constexpr uint32_t kCapSearch = 4;
// ThresholdsFor compares with this whole mask, so a record needs both bits set to get the second
// filter set.
constexpr uint32_t kCapSecondFilter = 3;  // bits 1 and 2 together
// Positions within the affinity text of the two characters that IsSupportedVersion checks.
constexpr int kVersionIndex1 = 32;
constexpr int kVersionIndex2 = 33;
const char kVersionAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz*#";
// A shared empty buffer for _instructions. It is never freed, which is why the destructor and
// AppendInstructions compare against it before calling free.
char kEmptyText[] = "";

RES1_Class g_class = 0;
SyncThreadPool* g_pool = nullptr;
AGF_NCS_Thresholds* g_empty = nullptr;
BSS1_OnceGate g_gate = BSS1_ONCE_INIT;
int g_threads = 0;

void DestroyRequest(void* object) { delete static_cast<ProxyRequest*>(object); }

void InitializeOnce(void*) {
  RAS1_ENTRY("ProxyRequest::InitializeClass");
  // Requests are made as RES1 objects of this class, and DestroyRequest deletes a request when its
  // last use is dropped.
  RES1_Register(&g_class, DestroyRequest, "ProxyRequest", 12);
  g_empty = new Proxy_ArrayFilter;
  unsigned n = static_cast<unsigned>(g_threads);
  // A thread count of 0 means the default is used, and anything above kMaxRequestThreads is cut to
  // that maximum.
  if (n == 0) n = kDefaultRequestThreads;
  if (n > static_cast<unsigned>(kMaxRequestThreads)) {
    RAS1_LINE(kError,
              "Double check YRQNUMTHREADS in your yhbcnfg file, it is asking for %d threads which may be more than you "
              "intended",
              static_cast<int>(n));
    RAS1_LINE(kError, "Using the max default number of threads instead.");
    n = kMaxRequestThreads;
  }
  RAS1_LINE(kFlow, "Using %d request threads.", static_cast<int>(n));
  g_pool = new SyncThreadPool(static_cast<int>(n));
  DataPolicy::Replacing();
}

// Returns the index of c in kVersionAlphabet ('0' is 0, 'A' is 10), or -1 for a character not in
// it. The NUL check keeps strchr from matching the terminator.
int Position(char c) {
  const char* p = c ? strchr(kVersionAlphabet, c) : nullptr;
  return p ? static_cast<int>(p - kVersionAlphabet) : -1;
}

// The first non-empty name of a subnode list.
std::string FirstSubnode(const char* list) {
  // Skips empty names, so in a list such as ", a" this returns "a". An all-empty list gives "".
  for (const std::string& n : SplitNames(list))
    if (!n.empty()) return n;
  return "";
}

}  // namespace

// ---- RowCursor ----

RowCursor::~RowCursor() { delete _iter; }

// Creates the iterator on first use, then moves to the next node and starts again at its row 0.
RequestImp* RowCursor::Advance() {
  if (!_iter) _iter = new LinkedListIter(_nodes);
  _current = static_cast<RequestImp*>(_iter->Next());
  _row = 0;
  return _current;
}

// With a node name, only that node's rows are read. Without one, rows are read node after node,
// skipping nodes that have none. When the rows run out, the cursor resets and returns null, so the
// following call starts over from the first node.
const uint8_t* RowCursor::Next(const char* node) {
  if (_current) {
    if (const uint8_t* row = _current->ReadRow(_row)) {
      ++_row;
      return row;
    }
  } else if (node) {
    Reset();
    while (RequestImp* imp = Advance())
      if (strcmp(imp->NodeName(), node) == 0) break;
    if (_current) {
      if (const uint8_t* row = _current->ReadRow(0)) {
        _row = 1;
        return row;
      }
    }
  }
  // The named node is exhausted, or was not found, so the cursor resets without going on to other
  // nodes.
  if (node) {
    Reset();
    return nullptr;
  }
  while (Advance()) {
    if (const uint8_t* row = _current->ReadRow(0)) {
      _row = 1;
      return row;
    }
  }
  Reset();
  return nullptr;
}

void RowCursor::Reset() {
  // Reading the current node to its end gives its lock back.
  if (_current)
    while (_current->ReadRow(_row)) ++_row;
  delete _iter;
  _iter = nullptr;
  _current = nullptr;
  _row = 0;
}

// Discards every node's pending rows after the cursor has given back the current one.
void RowCursor::ClearAll() {
  Reset();
  LinkedListIter it(_nodes);
  while (void* v = it.Next()) static_cast<RequestImp*>(v)->Discard();
}

uint32_t RowCursor::TimeOut() {
  if (_current) return _current->TimeOut();
  LinkedListIter it(_nodes);
  auto* first = static_cast<RequestImp*>(it.Next());
  // With no current node, the first node's timeout is used, or 0 when there are no nodes.
  return first ? first->TimeOut() : 0;
}

// ---- ProxyRequest ----

void ProxyRequest::InitializeClass(int threads) {
  // The count only takes effect on the first call. Later calls change g_threads but do not run
  // InitializeOnce again.
  g_threads = threads;
  BSS1_INITIALIZE_ONCE(g_gate, InitializeOnce, nullptr);
}

SyncThreadPool* ProxyRequest::Pool() { return g_pool; }
AGF_NCS_Thresholds* ProxyRequest::EmptyFilter() { return g_empty; }

ProxyRequest::ProxyRequest()
    : _listeners(nullptr), _policy(DataPolicy::Replacing()), _nodes(nullptr), _instructions(kEmptyText),
      _cursor(&_nodes), _table(nullptr), _allNodes(false), _requirements(0), _thresholds(nullptr), _second(nullptr),
      _handle(0), _publicError(0), _version1(0), _version2(0), _badTargets(0), _lock(new VXAGF_Lock) {
  RAS1_ENTRY("ProxyRequest::Init");
  // The first request built initializes the class, with the thread count taken from YRQNMTHR
  // (default 2).
  if (!BSS1_ONCE_DONE(g_gate)) InitializeClass(atoi(BSS1_GetEnv("YRQNMTHR", "2")));
  memset(&_tableId, 0, sizeof _tableId);
  memset(&_definition, 0, sizeof _definition);
  // New requests start with sample type 1 and a zeroed table id and definition.
  _definition.sampleType = 1;
  RES1_Create(&_handle, g_class, 0, this);
  RAS1_LINE(kResource, "RES1 Create handle %u, no owner", _handle);
}

ProxyRequest::~ProxyRequest() {
  delete _thresholds;
  delete _second;
  delete _table;
  // Only a buffer made by strdup is freed. The shared empty text is left alone.
  if (_instructions != kEmptyText) free(_instructions);
  _cursor.Reset();
  delete _lock;
}

void ProxyRequest::SetTable(DSTable* table) {
  delete _table;
  _table = table;
}

void ProxyRequest::SetThresholds(AGF_NCS_Thresholds* first, AGF_NCS_Thresholds* second) {
  // The request owns both filter sets. Passing a pointer it already holds keeps that filter alive
  // instead of deleting it.
  if (first != _thresholds) delete _thresholds;
  if (second != _second) delete _second;
  _thresholds = first;
  _second = second;
}

void ProxyRequest::AppendInstructions(const char* text) {
  if (!text) return;
  std::string all = std::string(_instructions) + text;
  char* copy = strdup(all.c_str());
  // If the copy fails, the old instructions stay as they were.
  if (!copy) return;
  if (_instructions != kEmptyText) free(_instructions);
  _instructions = copy;
}

RequestImp* ProxyRequest::FindNode(const char* name) {
  LinkedListIter it(&_nodes);
  while (void* v = it.Next()) {
    auto* imp = static_cast<RequestImp*>(v);
    if (strcmp(imp->NodeName(), name) == 0) return imp;
  }
  return nullptr;
}

int ProxyRequest::AddTarget(const char* name) {
  RAS1_ENTRY("ProxyRequest::AddTarget");
  RAS1_LINE(kFlow, "Adding target <%s> to req %s %.12s.%.12s <%u>", name, _definition.name, _tableId.application,
            _tableId.table, _handle);
  if (strcmp(name, "*ALL") == 0) {
    // "*ALL" adds every current registration one by one and marks the request so that Restart_node
    // may rebuild nodes it does not hold.
    AGF_ForEachRegistration(nullptr, [](RegBind* r, void* self) -> int {
      static_cast<ProxyRequest*>(self)->AddTarget(r->NodeName());
      return 0;
    }, this);
    _allNodes = true;
    return 0;
  }
  RegBind* r = nullptr;
  if (AGF_FindRegistration(nullptr, name, &r) != 0 || !r) {
    RAS1_LINE(kFlow, "No registration found for %s.\n", name);
    RAS1_LINE(kFlow, "Bad target <%s> found.", name);
    // Unknown names are counted in _badTargets and return 2, and the request goes on without them.
    ++_badTargets;
    return 2;
  }
  // A subnode shares the RequestImp of its thru-node. Its own name is appended to that node's
  // subnode list rather than getting a node of its own.
  const char* target = r->Kind() == kSubnode && r->ThruNode() ? r->ThruNode() : name;
  RequestImp* imp = FindNode(target);
  if (!imp) {
    imp = AGF_MakeRequestImp(nullptr, target, this);
    int st = _nodes.AppendEntry(imp);
    if (st) return st;
  }
  if (r->Kind() == kSubnode) {
    RAS1_LINE(kFlow, "Appending subnode <%s> to node <%s> for reqimp <%u>", name, target, imp->Handle());
    imp->AppendSubnodeList(name);
  }
  return 0;
}

int ProxyRequest::FilterTargetSearchFunc(RegBind* record) {
  RAS1_ENTRY("ProxyRequest::FilterTargetSearchFunc");
  // Returns 1 to exclude the node. This only happens when the request needs SEARCH and the node is
  // a subnode or lacks capability bit 4.
  if (!(_requirements & kRequiresSearch)) return 0;
  if (record->Kind() == kSubnode) {
    RAS1_LINE(kFlow, "Sub-nodes don't support SEARCH function. Ignore for node <%s>\n", record->NodeName());
    return 1;
  }
  if (record->Capabilities() & kCapSearch) {
    RAS1_LINE(kFlow, "Distribution to node <%s> OK for column SEARCH function\n", record->NodeName());
    return 0;
  }
  RAS1_LINE(kFlow, "Node <%s> doesn't support SEARCH. Ignore distribution\n", record->NodeName());
  return 1;
}

int ProxyRequest::FilterTarget(RegBind* record, const char* subnodes) {
  RAS1_ENTRY("ProxyRequest::FilterTarget");
  if (!record) {
    RAS1_LINE(kError, "RegBind input parm is null. Disallowing distribution.\n");
    return 1;
  }
  if (IsVersioningRequired()) {
    RegBind* test = record;
    // With a subnode list, the version check uses the first listed subnode's registration instead
    // of the thru-node's record.
    if (subnodes && *subnodes) {
      test = nullptr;
      std::string first = FirstSubnode(subnodes);
      if (first.empty()) {
        RAS1_LINE(kFlow, "No subnodes found in subnode list <%s>.\n", subnodes);
      } else if (AGF_FindRegistration(nullptr, first.c_str(), &test) != 0) {
        RAS1_LINE(kFlow, "Invalid subnode <%s>.\n", first.c_str());
        test = nullptr;
      }
    }
    if (!test) {
      RAS1_LINE(kFlow, "No RegBind found. Disallowing distribution.\n");
      return 1;
    }
    if (!test->Affinity()[0]) {
      RAS1_LINE(kFlow, "No affinity found for RegBind. Disallowing distribution.\n");
      return 1;
    }
    if (!IsSupportedVersion(test->Affinity())) return 1;
  }
  return FilterTargetSearchFunc(record);
}

int ProxyRequest::SetReqVersions(const char* text) {
  if (!text) return 1;
  // Reads two characters. For example, "3A" gives _version1 3 and _version2 10. A first character
  // of NUL gives -1, and the second character is never read.
  int a = Position(text[0]);
  int b = a >= 0 ? Position(text[1]) : -1;
  if (a < 0 || b < 0) return 1;
  _version1 = a;
  _version2 = b;
  return 0;
}

int ProxyRequest::IsSupportedVersion(const char* affinity) {
  RAS1_ENTRY("ProxyRequest::IsSupportedVersion");
  size_t len = affinity ? strlen(affinity) : 0;
  int a = len > kVersionIndex1 ? Position(affinity[kVersionIndex1]) : -1;
  int b = len > kVersionIndex2 ? Position(affinity[kVersionIndex2]) : -1;
  if (a >= 0 && b >= 0) {
    // Both characters being '0' counts as b = 1. Support then means that a shares a bit with
    // _version1, or b shares a bit with _version2. For example, with "00" at positions 32 and 33
    // and _version2 = 1, the node is supported.
    if (a == 0 && b == 0) b = 1;
    if ((a & _version1) || (_version2 & b)) return 1;
  }
  RAS1_LINE(kFlow, "Version not supported.\n");
  return 0;
}

int ProxyRequest::Verify() {
  RAS1_ENTRY("ProxyRequest::Verify");
  const char* why = nullptr;
  // The checks run in order: table present, table named, at least one target node. The first one
  // that fails is the one logged.
  if (!_table) why = "No DSTable.";
  else if (!_table->Name()[0]) why = "No table name has been set.";
  else if (_nodes.NumEntries() == 0) why = "No target nodes have been set.";
  if (!why) return 0;
  RAS1_LINE(kError, "Verify failed <%u>: %s", _handle, why);
  return 1;
}

int ProxyRequest::Start() {
  RAS1_ENTRY("ProxyRequest::Start");
  RAS1_LINE(kFlow, "Starting request %s %.12s.%.12s <%u>.", _definition.name, _tableId.application, _tableId.table,
            _handle);
  if (Verify() == 1) return 1;
  LinkedListIter it(&_nodes);
  while (void* v = it.Next())
    if (static_cast<RequestImp*>(v)->Start() == 1) return 1;
  return 0;
}

int ProxyRequest::Stop() {
  RAS1_ENTRY("ProxyRequest::Stop");
  RAS1_LINE(kFlow, "Stopping request %s %.12s.%.12s <%d>.", _definition.name, _tableId.application, _tableId.table,
            static_cast<int>(_handle));
  LinkedListIter it(&_nodes);
  while (void* v = it.Next())
    if (static_cast<RequestImp*>(v)->Stop() == 1) return 1;
  return 0;
}

int ProxyRequest::StartNode(const char* name) {
  RequestImp* imp = FindNode(name);
  int added = 0;
  if (!imp) {
    // For a subnode name, AddTarget files the work under the thru-node, so the lookup below falls
    // back to that thru-node's RequestImp.
    added = AddTarget(name);
    imp = FindNode(name);
  }
  if (!imp) {
    RegBind* r = nullptr;
    if (AGF_FindRegistration(nullptr, name, &r) == 0 && r && r->Kind() == kSubnode && r->ThruNode())
      imp = FindNode(r->ThruNode());
  }
  return imp ? imp->Start() : added;
}

void ProxyRequest::RemoveNode(RequestImp* imp) {
  _nodes.RemoveEntry(imp);
  imp->BaseDestroy();
  imp->BaseDrop();
}

int ProxyRequest::Restart_node(const char* name) {
  RAS1_ENTRY("ProxyRequest::Restart_node");
  RequestImp* old = FindNode(name);
  char* kept = nullptr;
  uint32_t keptSize = 0;
  if (old) {
    if (old->SubnodeList()) {
      // The copied list gets kSubnodeListStep bytes of spare room beyond its current length.
      keptSize = static_cast<uint32_t>(strlen(old->SubnodeList()) + kSubnodeListStep);
      kept = static_cast<char*>(calloc(keptSize, 1));
      if (kept) strcpy(kept, old->SubnodeList());
      RAS1_LINE(kFlow, "SubnodeList allocated at <%p>", static_cast<void*>(kept));
    }
    RemoveNode(old);
  }
  // A node this request never held is only created when the request targets all nodes. Otherwise
  // the call returns 2.
  if (!_allNodes && !old) return 2;
  RequestImp* imp = AGF_MakeRequestImp(nullptr, name, this);
  if (kept) imp->SetSubnodeList(kept, keptSize);
  _nodes.AppendEntry(imp);
  RAS1_LINE(kFlow, "Restarting %s <%u> for %s.", _definition.name, imp->Handle(), name);
  return imp->Start();
}

int ProxyRequest::RemoveSubnode(const char* thruNode, const char* subnode) {
  RequestImp* imp = FindNode(thruNode);
  if (!imp) return 2;
  imp->RemoveSubnode(subnode);
  return 0;
}

int ProxyRequest::StopNode(const char* name) {
  RequestImp* imp = FindNode(name);
  return imp ? imp->Stop() : 2;
}

int ProxyRequest::StopNodeOrSubnode(const char* name) {
  RequestImp* imp = FindNode(name);
  if (imp) {
    // Takes a use of the node's handle. If that fails, the node is already going away, and 0 is
    // returned without removing it.
    RequestImp* used = UseRequestImp(imp->Handle());
    if (!used) return 0;
    int st = used->Stop();
    used->BaseDrop();
    RemoveNode(imp);
    return st;
  }
  RegBind* r = nullptr;
  if (AGF_FindRegistration(nullptr, name, &r) != 0 || !r || r->Kind() != kSubnode || !r->ThruNode()) return 2;
  // The thru-node name is copied, so the steps below do not depend on the record's buffer.
  std::string thru = r->ThruNode();
  RequestImp* thruImp = FindNode(thru.c_str());
  if (!thruImp) return 2;
  RemoveSubnode(thru.c_str(), name);
  // If other subnodes remain, the thru-node is restarted with its shorter list. Otherwise the
  // thru-node is stopped and removed by the same method.
  if (thruImp->HasSubnodes()) return Restart_node(thru.c_str());
  return StopNodeOrSubnode(thru.c_str());
}

char* ProxyRequest::BuildInstructionsForNode(RequestImp* node, int extra) {
  const char* list = node ? node->SubnodeList() : nullptr;
  // Adds room for "SUBNODES(", the list and two more characters. With no list and extra 0, null is
  // returned. Otherwise, instructions "A" and list "s1,s2" give "A,SUBNODES(s1,s2)".
  if (list) extra += static_cast<int>(strlen("SUBNODES(") + strlen(list) + 2);
  if (extra == 0) return nullptr;
  std::string text = _instructions;
  if (list) text += std::string(",") + "SUBNODES(" + list + ")";
  return strdup(text.c_str());
}

AGF_NCS_Thresholds* ProxyRequest::ThresholdsFor(RegBind* record) {
  // Chooses the second filter when the record has both bits of kCapSecondFilter and one was set.
  // Otherwise it uses the first filter, or the shared empty filter when neither exists.
  if (record && (record->Capabilities() & kCapSecondFilter) == kCapSecondFilter && _second) return _second;
  if (_thresholds) return _thresholds;
  return g_empty;
}

void ProxyRequest::Update(int state, RequestImp* node) {
  RAS1_ENTRY("ProxyRequest::Update");
  RAS1_LINE(kFlow, "Node %s has changed to status %d", node->NodeName(), state);
  uint32_t reason = node->Reason();
  if (state == kReqStartFailed && reason == kNodeStartRefused) {
    _publicError = kPublicErrorStart;
    RAS1_LINE(kDetail, "Setting public request error <%d>.\n", static_cast<int>(_publicError));
  } else if (state == kReqStopped && reason >= 3000 && reason <= 3500) {
    _publicError = reason;
    RAS1_LINE(kDetail, "Setting public request error <%d>.\n", static_cast<int>(_publicError));
  }
}

void ProxyRequest::StateChange(int state, RequestImp* node) {
  Update(state, node);
  // The error state is always updated, but listeners are only told of states from kReqStarted
  // upward.
  if (state < kReqStarted) return;
  LinkedListIter it(&_listeners);
  while (void* v = it.Next()) static_cast<RequestListener*>(v)->StateChanged(this, node, state);
}

void ProxyRequest::PrintSelf() {
  RAS1_ENTRY("ProxyRequest::PrintSelf");
  RAS1_LINE(kDetail, "Request %s for %.12s.%.12s, sample type=%d", _definition.name, _tableId.application,
            _tableId.table, static_cast<int>(_definition.sampleType));
  // The interval is kept in milliseconds, so 60000 is logged as 60 seconds.
  RAS1_LINE(kDetail, "    Interval=%d seconds, distributing to %d nodes", static_cast<int>(_definition.interval / 1000),
            static_cast<int>(_nodes.NumEntries()));
}

void ProxyRequest::Done() {
  RAS1_ENTRY("ProxyRequest::Done");
  Stop();
  _cursor.Reset();
  while (auto* imp = static_cast<RequestImp*>(_nodes.First())) RemoveNode(imp);
  RAS1_LINE(kResource, "RES1 Destroy handle %u", _handle);
  // The creator's use ends too: the object goes with the last use.
  uint32_t handle = _handle;
  RES1_Destroy(handle);
  RES1_Drop(handle);
}

ProxyRequest* UseProxyRequest(uint32_t handle) {
  void* object = nullptr;
  // Returns null before the class is initialized, or when the handle is no longer usable for this
  // class.
  if (!BSS1_ONCE_DONE(g_gate) || RES1_Use(handle, g_class, &object) != 0) return nullptr;
  return static_cast<ProxyRequest*>(object);
}
