/*
 * Keeps the proxy's process-wide, name-ordered list of registration records (known nodes,
 * RPC-bound agents and subnodes), loads it from and saves it to a line-based text file, and runs
 * the callbacks that are told of registrations. Records are RegBind subclasses, and
 * RegistrationList holds them keyed by node name under its reader/writer lock. The AGF_ free
 * functions reach the single list that AGF_CreateRegistrationList makes once; until it exists,
 * most of them answer kRegNoList, while the file and lookup calls answer 0. Each file entry is a
 * "*" line, the kind number, then that kind's lines. ReadRegistrationFile adds entries one at a
 * time and rewrites the file whenever duplicates were merged.
 */
#include "agent/messaging/proxy/ygtpreg.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "agent/messaging/proxy/internal/ygtptrc.h"
#include "agent/messaging/proxy/ygtpif.h"
#include "agent/messaging/proxy/ygtpimp.h"
#include "agent/messaging/proxy/ygtpreq.h"
#include "agent/messaging/proxy/ygtprpc.h"
#include "agent/messaging/ygtbuffd.h"
#include "agent/messaging/ygtbulck.h"
#include "agent/messaging/ygtbustr.h"
#include "agent/messaging/ygtbthsp.h"
#include "platform/file.h"
#include "runtime/yrs/bss1.h"

RAS1_UNIT("ygtpreg");

using namespace agtproxy::internal;

namespace {

// The one list every AGF_ function works on. It stays null until CreateList runs through
// g_listGate.
RegistrationList* g_list = nullptr;
// Made together with the list and handed out by AGF_RegistrationLock. Nothing in this file takes
// it.
VXAGF_Lock* g_regLock = nullptr;
BSS1_OnceGate g_listGate = BSS1_ONCE_INIT;

void CreateList(void*) {
  g_list = new RegistrationList;
  g_regLock = new VXAGF_Lock;
}

// A line of the file cut to keep characters; false at the end of the file.
bool ReadLimited(platform::File& f, std::string& line, size_t keep) {
  if (f.ReadLine(line) != ERROR_SUCCESS) return false;
  if (line.size() > keep) line.resize(keep);
  return true;
}

// Zero-fills out, then copies at most min(keep, size - 1) characters, so the result is always
// terminated. For example, size 46 with keep 43 stores at most 43 characters. A null in leaves an
// empty string.
void Copy(char* out, size_t size, const char* in, size_t keep) {
  memset(out, 0, size);
  if (in) strncpy(out, in, keep < size - 1 ? keep : size - 1);
}

// Turns the file layer's status into 0 or EIO, the C error number that writeRegistration reports.
int WriteText(platform::File& f, const std::string& text) {
  return f.Write(text) == ERROR_SUCCESS ? 0 : EIO;
}

}  // namespace

// ---- RegBind ----

RegBind::RegBind(const char* node, uint32_t version, uint32_t capabilities, const char* affinity)
    : _bindUsed(0), _regTime(static_cast<uint32_t>(BSS1_GetTime(nullptr))), _bindStatus(1), _version(version),
      _capabilities(capabilities), _hasSubnodes(0), _requestIndex(-1) {
  // A node name longer than kRegNodeNameMax (127) is cut to fit. The record starts with binding
  // status 1 and request index -1, which means no request thread has been chosen yet.
  Copy(_node, sizeof _node, node, kRegNodeNameMax);
  SetAffinity(affinity);
}

RegBind::~RegBind() = default;

// Stores at most kAffinitySize characters, bounded again by the 46-byte buffer.
void RegBind::SetAffinity(const char* affinity) { Copy(_affinity, sizeof _affinity, affinity, kAffinitySize); }

// The base record has no host, so it writes an empty string and still returns 0.
int RegBind::HostName(char* buffer, int size) {
  if (size > 0) buffer[0] = '\0';
  return 0;
}

int RegBind::NodeAddress(char* buffer, int size) {
  if (size > 0) buffer[0] = '\0';
  return 0;
}

// Takes only the version, capabilities and affinity from the newer record. The node name,
// registration time and bind state stay as they were.
void RegBind::NewBindAddress(RegBind* newer) {
  _version = newer->_version;
  _capabilities = newer->_capabilities;
  memcpy(_affinity, newer->_affinity, sizeof _affinity);
}

// Marks the record as bound and restamps its registration time with the moment of binding.
void RegBind::MarkBound() {
  _bindUsed = 1;
  _regTime = static_cast<uint32_t>(BSS1_GetTime(nullptr));
  _bindStatus = 1;
}

int RegBind::writeRegistration(platform::File& file) {
  RAS1_ENTRY("RegBind::writeRegistration");
  char head[400];
  // Writes six lines: "*", the kind, node, affinity, version and capabilities. Subclasses append
  // their own lines after these. At 400 bytes the buffer holds a 127-character name, a
  // 45-character affinity and the numbers.
  snprintf(head, sizeof head, "*\n%d\n%s\n%s\n%d\n%d\n", Kind(), _node, _affinity, static_cast<int>(_version),
           static_cast<int>(_capabilities));
  int st = WriteText(file, head);
  if (st) RAS1_LINE(kError, "Error writing node %s to  registration file: %d", _node, st);
  return st;
}

// Called after readRegNode has consumed the "*" and kind lines. It fills the name, affinity,
// version and capabilities, cut to their limits. A non-numeric version or capabilities line gives
// 0 through strtoul. The runtime state is reset to the same values the constructor sets.
int RegBind::RegBind_FromFile(platform::File& file) {
  std::string line;
  if (!ReadLimited(file, line, kRegNodeNameMax)) return AGF_REGFILE_ENTRY;
  Copy(_node, sizeof _node, line.c_str(), kRegNodeNameMax);
  if (!ReadLimited(file, line, kRegAffinityMax)) return AGF_REGFILE_ENTRY;
  SetAffinity(line.c_str());
  if (!ReadLimited(file, line, 255)) return AGF_REGFILE_ENTRY;
  _version = static_cast<uint32_t>(strtoul(line.c_str(), nullptr, 10));
  if (!ReadLimited(file, line, 255)) return AGF_REGFILE_ENTRY;
  _capabilities = static_cast<uint32_t>(strtoul(line.c_str(), nullptr, 10));
  _regTime = static_cast<uint32_t>(BSS1_GetTime(nullptr));
  _bindUsed = 0;
  _bindStatus = 1;
  _hasSubnodes = 0;
  _requestIndex = -1;
  return 0;
}

int RegBind::PersistRegistration(const char* path) {
  RAS1_ENTRY("RegBind::PersistRegistration");
  if (!path) path = AGF_RegistrationFilePath();
  platform::File f;
  // Opens the file for appending, so repeated calls add duplicate entries. ReadRegistrationFile
  // later merges those duplicates and rewrites the file.
  DWORD err = f.OpenAppend(path, platform::File::kText);
  if (err != ERROR_SUCCESS) {
    RAS1_LINE(kError, "Unable to open regfile %s for appending, status = %d.", path, static_cast<int>(err));
    return static_cast<int>(AGF_REGFILE_OPEN);
  }
  return writeRegistration(f);
}

int RegBind::DetermineRequestIndex() {
  RAS1_ENTRY("RegBind::DetermineRequestIndex");
  SyncThreadPool* pool = ProxyRequest::Pool();
  // The pool is created only by ProxyRequest::InitializeClass, so before that call this returns
  // VXAGF_NO_MEMORY and leaves the index at -1.
  if (!pool) return VXAGF_NO_MEMORY;
  _requestIndex = static_cast<int16_t>(pool->DetermineRequestThread(_node));
  RAS1_LINE(kFlow, "Setting request index to <%d> for node <%s>", _requestIndex, _node);
  return 0;
}

// A known node has no binding, so each request to it gets a stub implementation.
RequestImp* KnownNodeBind::MakeRequest(ProxyRequest* owner) { return new StubRequestImp(NodeName(), owner); }

// ---- SubnodeBind ----

SubnodeBind::SubnodeBind(const char* node, const char* thruNode, const char* affinity, const char* product,
                         const char* version, uint32_t capabilities)
    : RegBind(node, 0, capabilities, affinity) {
  // A subnode's own version starts at 0. The version text is stored separately as product text.
  Copy(_thru, sizeof _thru, thruNode, kRegNodeNameMax);
  SetProduct(product, version);
}

void SubnodeBind::SetProduct(const char* product, const char* version) {
  Copy(_product, sizeof _product, product, sizeof _product - 1);
  Copy(_versionText, sizeof _versionText, version, sizeof _versionText - 1);
}

// The static_cast relies on RegistrationList::Add, which calls Update only when both records have
// the same kind.
void SubnodeBind::Update(RegBind* newer) {
  NewBindAddress(newer);
  auto* s = static_cast<SubnodeBind*>(newer);
  memcpy(_thru, s->_thru, sizeof _thru);
  SetProduct(s->_product, s->_versionText);
}

RegBind* SubnodeBind::Thru() {
  RegBind* t = nullptr;
  // Returns null when the thru-node is not registered, when it names this record itself, or when
  // it is another subnode. A chain of subnodes is therefore never followed, and lookups cannot
  // loop.
  if (AGF_FindRegistration(nullptr, _thru, &t) != 0 || t == this || t->Kind() == kSubnode) return nullptr;
  return t;
}

// A subnode has no binding of its own, so it reports its thru-node's state, or 0 when there is no
// usable thru-node.
int SubnodeBind::BindUsed() {
  RegBind* t = Thru();
  return t ? t->BindUsed() : 0;
}

const char* SubnodeBind::ProxyAddress() {
  RegBind* t = Thru();
  return t ? t->ProxyAddress() : nullptr;
}

int SubnodeBind::HostName(char* buffer, int size) {
  RegBind* t = Thru();
  if (!t) return RegBind::HostName(buffer, size);
  return t->HostName(buffer, size);
}

int SubnodeBind::writeRegistration(platform::File& file) {
  RAS1_ENTRY("SubnodeBind::writeRegistration");
  int st = RegBind::writeRegistration(file);
  if (st) return st;
  // After the six base lines come the thru-node, product and version text, nine lines in all, the
  // same order ReadExtra reads back.
  st = WriteText(file, std::string(_thru) + "\n" + _product + "\n" + _versionText + "\n");
  if (st) RAS1_LINE(kError, "Error writing node %s to  registration file: %d", _node, st);
  return st;
}

int SubnodeBind::ReadExtra(platform::File& file) {
  std::string line;
  if (!ReadLimited(file, line, kRegNodeNameMax)) return AGF_REGFILE_ENTRY;
  Copy(_thru, sizeof _thru, line.c_str(), kRegNodeNameMax);
  std::string product, version;
  // The limits 7 and 9 keep the product and version text inside their 9- and 11-byte buffers.
  if (!ReadLimited(file, product, 7)) return AGF_REGFILE_ENTRY;
  if (!ReadLimited(file, version, 9)) return AGF_REGFILE_ENTRY;
  SetProduct(product.c_str(), version.c_str());
  return 0;
}

// ---- RegistrationList ----

RegistrationList::RegistrationList() : OrderedArray(VXAGF_strcmp, 50) {}

// The list owns its records: all remaining ones are deleted, walking from the last index down.
RegistrationList::~RegistrationList() {
  for (long i = Count() - 1; i >= 0; --i) delete static_cast<RegBind*>((*this)[static_cast<int>(i)]);
}

int RegistrationList::Find(const char* name, RegBind** out) {
  *out = nullptr;
  // A null name fails before any lock is taken.
  if (!name) return kRegNotFound;
  ReaderLock();
  *out = static_cast<RegBind*>(FindEntry(const_cast<char*>(name)));
  ReaderUnlock();
  return *out ? 0 : kRegNotFound;
}

int RegistrationList::Add(RegBind* record) {
  RAS1_ENTRY("RegistrationList::Add");
  WriterLock();
  auto* present = static_cast<RegBind*>(FindEntry(const_cast<char*>(record->NodeName())));
  int result;
  // A known node gives way to any other record of the same name. It is removed and deleted, and
  // the new record goes in its place. Because KnownNodeBind::Update does nothing, a second known
  // node of the same name replaces the first instead of merging into it.
  if (present && present->Kind() == kKnownNode && present != record) {
    RemoveEntry(const_cast<char*>(present->NodeName()));
    delete present;
    present = nullptr;
  }
  if (!present) {
    // The list takes ownership only in this branch. On kRegUpdated and kRegOtherKind the caller
    // keeps the record and must free it, as ReadRegistrationFile does.
    result = AddEntry(const_cast<char*>(record->NodeName()), record) == 0 ? kRegAdded : kRegNoList;
  } else if (present->Kind() == record->Kind()) {
    // Same kind: the stored record takes the newer record's data and stays the one in the list.
    present->Update(record);
    result = kRegUpdated;
  } else {
    result = kRegOtherKind;
  }
  WriterUnlock();
  return result;
}

int RegistrationList::Remove(const char* name) {
  WriterLock();
  int st = RemoveEntry(const_cast<char*>(name));
  WriterUnlock();
  return st;
}

int RegistrationList::ForEach(int (*fn)(RegBind*, void*), void* arg) {
  // A snapshot, so that fn may look records up (or add them) without holding the lock.
  ReaderLock();
  long n = Count();
  // Holds at least one slot, so malloc never gets a size of 0. Null entries are skipped, so k can
  // be less than n.
  RegBind** all = static_cast<RegBind**>(malloc(sizeof(RegBind*) * (n ? n : 1)));
  long k = 0;
  if (all)
    for (long i = 0; i < n; ++i)
      if (void* v = (*this)[static_cast<int>(i)]) all[k++] = static_cast<RegBind*>(v);
  ReaderUnlock();
  if (!all) return kRegNoList;
  int st = 0;
  // Stops at the first callback that returns nonzero and hands that value back to the caller.
  for (long i = 0; i < k && st == 0; ++i) st = fn(all[i], arg);
  free(all);
  return st;
}

int RegistrationList::GetMatchingEntries(uint32_t* cursor, uint16_t maximum, uint16_t* count,
                                         NodeLookupEntry* entries) {
  ReaderLock();
  uint32_t total = static_cast<uint32_t>(Count());
  uint32_t start = *cursor;
  uint16_t i = 0;
  uint16_t filled = 0;
  // Reads positions start to start + maximum - 1, skipping null slots. Because of those skips,
  // filled can be less than i.
  for (; i < maximum && start + i < total; ++i) {
    auto* r = static_cast<RegBind*>((*this)[static_cast<int>(start + i)]);
    if (!r) continue;
    NodeLookupEntry& e = entries[filled++];
    memset(&e, 0, sizeof e);
    snprintf(e.node, sizeof e.node, "%s", r->NodeName());
    snprintf(e.affinity, sizeof e.affinity, "%s", r->Affinity());
    e.capabilities = r->Capabilities();
    if (const char* p = r->ProxyAddress()) snprintf(e.proxyAddress, sizeof e.proxyAddress, "%s", p);
  }
  ReaderUnlock();
  *count = filled;
  *cursor = start + i < total ? start + i : 0;
  return 0;
}

int RegistrationList::Write(platform::File& file) {
  RAS1_ENTRY("RegistrationList::Write");
  ReaderLock();
  long n = Count();
  int st = 0;
  for (long i = 0; i < n; ++i) {
    auto* r = static_cast<RegBind*>((*this)[static_cast<int>(i)]);
    if (!r) continue;
    st = r->writeRegistration(file);
    RAS1_LINE(kTransport, "Wrote entry %d of %d node: %s, status = %d", static_cast<int>(i + 1), static_cast<int>(n),
              r->NodeName(), st);
    // Stops at the first failing record, so later records are not written.
    if (st) break;
  }
  ReaderUnlock();
  return st;
}

int RegistrationList::Append(const char* path, RegBind* record) {
  RAS1_ENTRY("RegistrationList::Append");
  platform::File f;
  DWORD err = f.OpenAppend(path, platform::File::kText);
  if (err != ERROR_SUCCESS) {
    RAS1_LINE(kError, "Unable to open %s, status = %d", path, static_cast<int>(err));
    return static_cast<int>(AGF_REGFILE_OPEN);
  }
  ReaderLock();
  int st = record->writeRegistration(f);
  ReaderUnlock();
  return st;
}

// ---- the C-style access ----

void AGF_CreateRegistrationList() { BSS1_INITIALIZE_ONCE(g_listGate, CreateList, nullptr); }
RegistrationList* AGF_RegistrationList() { return g_list; }
VXAGF_Lock* AGF_RegistrationLock() { return g_regLock; }

// A relative name, so it is resolved against the process's working directory.
const char* AGF_RegistrationFilePath() { return "yrqndlst"; }

int AGF_FindRegistration(void*, const char* name, RegBind** out) {
  if (!g_list) {
    *out = nullptr;
    return kRegNoList;
  }
  return g_list->Find(name, out);
}

int AGF_AddRegistration(void*, RegBind* record) { return g_list ? g_list->Add(record) : kRegNoList; }

int AGF_RemoveRegistration(void*, const char* name) { return g_list ? g_list->Remove(name) : kRegNoList; }

int AGF_ForEachRegistration(void*, int (*fn)(RegBind*, void*), void* arg) {
  return g_list ? g_list->ForEach(fn, arg) : kRegNoList;
}

RequestImp* AGF_MakeRequestImp(void*, const char* node, ProxyRequest* owner) {
  RegBind* r = nullptr;
  if (g_list && g_list->Find(node, &r) == 0 && r)
    if (RequestImp* imp = r->MakeRequest(owner)) return imp;
  // Falls back to a stub when the node is not registered, or when its record makes no
  // implementation, as SubnodeBind does by returning null.
  return new StubRequestImp(node, owner);
}

int AGF_LookupRegistrations(void*, uint32_t* cursor, uint16_t maximum, uint16_t* count, NodeLookupEntry* entries) {
  *count = 0;
  if (!g_list) return 0;
  return g_list->GetMatchingEntries(cursor, maximum, count, entries);
}

namespace {

// One entry; 0 and *record, -1 at the end of the file, else the status.
int readRegNode(platform::File& f, RegBind** record) {
  RAS1_ENTRY("readRegNode");
  *record = nullptr;
  std::string line;
  // Gives -1 at a clean end of file, before any "*" line. The 9-character limit is enough for "*"
  // and the kind number.
  if (!ReadLimited(f, line, 9)) return -1;
  if (line.empty() || line[0] != '*') {
    RAS1_LINE(kError, "Each entry must start with *!");
    return static_cast<int>(AGF_REGFILE_ENTRY);
  }
  if (!ReadLimited(f, line, 9)) {
    // Running out of lines right after "*" is reported as AGF_REGFILE_OPEN, not AGF_REGFILE_ENTRY.
    RAS1_LINE(kError, "Error reading registration file, status = %d", 0);
    return static_cast<int>(AGF_REGFILE_OPEN);
  }
  char* end = nullptr;
  long kind = strtol(line.c_str(), &end, 10);
  // Only kinds 0 to 2 are accepted, so a line with no digits or a kind such as 7 rejects the
  // entry.
  if (end == line.c_str() || kind < kKnownNode || kind > kSubnode) return static_cast<int>(AGF_REGFILE_ENTRY);
  int st = 0;
  if (kind == kRPCBind) {
    *record = RPCBind::RPCBind_FromFile(f, &st);
  } else if (kind == kKnownNode) {
    auto* r = new KnownNodeBind("", 0, 0, "");
    st = r->RegBind_FromFile(f);
    *record = r;
  } else {
    // Subnode entries read the six shared lines and then the three lines for the thru-node,
    // product and version.
    auto* r = new SubnodeBind("", "", "", "", "", 0);
    st = r->RegBind_FromFile(f);
    if (st == 0) st = r->ReadExtra(f);
    *record = r;
  }
  if (st) {
    delete *record;
    *record = nullptr;
    return static_cast<int>(AGF_REGFILE_ENTRY);
  }
  // A record with an empty node name is dropped as a malformed entry.
  if ((*record)->NodeName()[0] == '\0') {
    delete *record;
    *record = nullptr;
    return static_cast<int>(AGF_REGFILE_ENTRY);
  }
  return 0;
}

}  // namespace

int ReadRegistrationFile(const char* path) {
  RAS1_ENTRY("ReadRegistrationFile");
  // Without a list the call reports success and reads nothing.
  if (!g_list) return 0;
  if (!path) path = AGF_RegistrationFilePath();
  platform::File f;
  DWORD err = f.OpenRead(path, platform::File::kText);
  if (err != ERROR_SUCCESS) {
    RAS1_LINE(kError, "Error opening %s, status = %d", path, static_cast<int>(err));
    return static_cast<int>(AGF_REGFILE_OPEN);
  }
  bool duplicates = false;
  int status = 0;
  for (;;) {
    RegBind* r = nullptr;
    int st = readRegNode(f, &r);
    // Entries already added stay in the list when a later entry fails, so a bad file can load
    // partially.
    if (st == -1) break;
    if (st != 0) {
      status = st;
      break;
    }
    int add = g_list->Add(r);
    // The stored record was updated from r and the list kept its own copy, so r is freed here. The
    // file is marked for rewriting so that only the merged entry remains.
    if (add == kRegUpdated) {
      delete r;
      duplicates = true;
      continue;
    }
    if (add != kRegAdded) {
      delete r;
      status = add;
      break;
    }
  }
  f.Close();
  // Rewrites only after a clean read, so a file that failed to load is never overwritten with the
  // partial list.
  if (status == 0 && duplicates) status = WriteRegistrationFile(path);
  return status;
}

int AppendRegistration(const char* path, RegBind* record) {
  if (!g_list) return 0;
  return g_list->Append(path ? path : AGF_RegistrationFilePath(), record);
}

int WriteRegistrationFile(const char* path) {
  RAS1_ENTRY("WriteRegistrationFile");
  if (!g_list) return 0;
  if (!path) path = AGF_RegistrationFilePath();
  int writeStatus = 0;
  // The whole list is written through platform::RewriteFile. The crash test shows that the old
  // file is left whole when the write does not complete.
  DWORD err = platform::RewriteFile(
      path,
      [&](platform::File& f) -> DWORD {
        writeStatus = g_list->Write(f);
        return writeStatus ? ERROR_WRITE_FAULT : ERROR_SUCCESS;
      },
      platform::File::kText);
  // A failure inside the list write takes precedence over the file layer's status.
  if (writeStatus) return writeStatus;
  if (err != ERROR_SUCCESS) {
    RAS1_LINE(kError, "Unable to open %s, status = %d", path, static_cast<int>(err));
    return static_cast<int>(AGF_REGFILE_OPEN);
  }
  return 0;
}

void VXAGF_PrintRegistration() {
  RAS1_ENTRY("VXAGF_PrintRegistration");
  if (!g_list) {
    RAS1_LINE(kError, "Registration list object not available");
    return;
  }
  // Goes through the snapshot in ForEach, so printing holds no list lock while it logs.
  AGF_ForEachRegistration(nullptr, [](RegBind* r, void*) -> int {
    RAS1_ENTRY("VXAGF_PrintRegistration");
    RAS1_ALWAYS("Node <%s> kind %d version %u flags %x affinity <%s> bound %d", r->NodeName(), r->Kind(),
                r->Version(), r->Capabilities(), r->Affinity(), r->BindUsed());
    return 0;
  }, nullptr);
}

// ---- callbacks ----

namespace {

struct CallbackEntry {
  AGF_RegistrationCallback cb;
  void* arg;
};

// Owns its entries and frees each one through FreeEntry.
LinkedList* g_callbacks = nullptr;
BSS1_OnceGate g_callbackGate = BSS1_ONCE_INIT;

void FreeEntry(void* e) { delete static_cast<CallbackEntry*>(e); }
void CreateCallbacks(void*) { g_callbacks = new LinkedList(FreeEntry); }

}  // namespace

void AGF_CreateRegistrationCallbacks() { BSS1_INITIALIZE_ONCE(g_callbackGate, CreateCallbacks, nullptr); }

int AGF_AddRegistrationCallback(AGF_RegistrationCallback cb, void* arg) {
  // Creates the callback list on first use, so callers need no separate setup step.
  AGF_CreateRegistrationCallbacks();
  auto* e = new (std::nothrow) CallbackEntry{cb, arg};
  // An entry that cannot be allocated or appended is freed, and the failure is raised through
  // vxagf_ras_throw_sa rather than returned.
  if (!e || g_callbacks->AppendEntry(e) != 0) {
    delete e;
    vxagf_ras_throw_sa(VXAGF_NO_MEMORY, "ygtpreg", __LINE__);
  }
  return 0;
}

// Removes only the first entry whose callback and argument both match. Returns kRegNotFound before
// any callback was ever added.
int AGF_RemoveRegistrationCallback(AGF_RegistrationCallback cb, void* arg) {
  if (!g_callbacks) return kRegNotFound;
  LinkedListIter it(g_callbacks);
  while (void* v = it.Next()) {
    auto* e = static_cast<CallbackEntry*>(v);
    if (e->cb == cb && e->arg == arg) {
      it.Remove();
      return 0;
    }
  }
  return kRegNotFound;
}

void AGF_NotifyRegistration(RegBind* record, const char* flag) {
  if (!g_callbacks) return;
  LinkedListIter it(g_callbacks);
  // Each callback is called in the order it was added, with the same record and flag.
  while (void* v = it.Next()) {
    auto* e = static_cast<CallbackEntry*>(v);
    e->cb(e->arg, record, flag);
  }
}
