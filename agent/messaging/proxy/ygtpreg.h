// The proxy's registrations: one record per node (an agent that registered over RPC, a
// subnode reached through its thru-node, or a node that discovery found), the process-wide
// list of them with its file "yrqndlst", and the callbacks told of each registration.
//
//   AGF_CreateRegistrationList();
//   AGF_AddRegistrationCallback(Found, &state);         // Found(&state, record, "Y")
//   RegBind* r;
//   if (AGF_FindRegistration(nullptr, "node1", &r) == 0) ...
//   WriteRegistrationFile("yrqndlst");                  // atomic rewrite
#pragma once

#include <stdint.h>

#include "agent/messaging/ygtbuoar.h"
#include "runtime/ynw/types.h"

namespace platform {
class File;
}
class ProxyRequest;
class RequestImp;
class VXAGF_Lock;

constexpr unsigned AGF_REGFILE_OPEN = 0x210102C2;
constexpr unsigned AGF_REGFILE_ENTRY = 0x210102C3;
// A registration of a known node from another host than the one it registered from.
constexpr unsigned AGF_REG_OTHER_HOST = 0x210102C5;

// Results of the list's add.
constexpr int kRegAdded = 0;
constexpr int kRegNoList = 1;
constexpr int kRegNotFound = 2;
constexpr int kRegUpdated = 3;
constexpr int kRegOtherKind = 4;

// Record kinds.
constexpr int kKnownNode = 0;
constexpr int kRPCBind = 1;
constexpr int kSubnode = 2;

constexpr int kRegNodeNameMax = 127;
constexpr int kRegAffinityMax = 43;

class RegBind {
 public:
  RegBind(const char* node, uint32_t version, uint32_t capabilities, const char* affinity);
  virtual ~RegBind();
  RegBind(const RegBind&) = delete;
  RegBind& operator=(const RegBind&) = delete;

  virtual RequestImp* MakeRequest(ProxyRequest* owner) = 0;
  // Takes the newer registration of the same node (NewBindAddress in the base).
  virtual void Update(RegBind* newer) { NewBindAddress(newer); }
  virtual int Kind() = 0;
  virtual const char* ThruNode() { return nullptr; }
  virtual int BindUsed() { return _bindUsed; }
  virtual const char* ProxyAddress() { return nullptr; }
  // 0 and the text; 1 when there is none.
  virtual int HostName(char* buffer, int size);
  virtual int NodeAddress(char* buffer, int size);
  // The record's lines of the registration file; 0 or the C error number.
  virtual int writeRegistration(platform::File& file);

  void NewBindAddress(RegBind* newer);
  // Reads lines 3 to 6 of an entry; 0, or AGF_REGFILE_ENTRY at the end of the file.
  int RegBind_FromFile(platform::File& file);
  int PersistRegistration(const char* path);
  int DetermineRequestIndex();

  const char* NodeName() const { return _node; }
  const char* Affinity() const { return _affinity; }
  uint32_t Version() const { return _version; }
  uint32_t Capabilities() const { return _capabilities; }
  void SetCapabilities(uint32_t c) { _capabilities = c; }
  uint32_t RegistrationTime() const { return _regTime; }
  uint32_t BindingStatus() const { return _bindStatus; }
  void SetBindingStatus(uint32_t s) { _bindStatus = s; }
  void MarkBound();
  void MarkUnbound() { _bindUsed = 0; }
  int16_t RequestIndex() const { return _requestIndex; }
  void SetHasSubnodes() { _hasSubnodes = 1; }
  int16_t HasSubnodes() const { return _hasSubnodes; }

 protected:
  void SetAffinity(const char* affinity);

  char _node[128];
  int32_t _bindUsed;
  uint32_t _regTime;
  uint32_t _bindStatus;
  uint32_t _version;
  uint32_t _capabilities;
  char _affinity[46];
  int16_t _hasSubnodes;
  int16_t _requestIndex;
};

// A node discovery found (or the file named) that has no binding.
class KnownNodeBind : public RegBind {
 public:
  using RegBind::RegBind;
  RequestImp* MakeRequest(ProxyRequest* owner) override;
  void Update(RegBind*) override {}
  int Kind() override { return kKnownNode; }
};

// A node whose requests go through its thru-node.
class SubnodeBind : public RegBind {
 public:
  SubnodeBind(const char* node, const char* thruNode, const char* affinity, const char* product, const char* version,
              uint32_t capabilities);
  RequestImp* MakeRequest(ProxyRequest*) override { return nullptr; }
  void Update(RegBind* newer) override;
  int Kind() override { return kSubnode; }
  const char* ThruNode() override { return _thru; }
  int BindUsed() override;
  const char* ProxyAddress() override;
  int HostName(char* buffer, int size) override;
  int writeRegistration(platform::File& file) override;
  // Lines 7 to 9 of an entry.
  int ReadExtra(platform::File& file);

  void SetProduct(const char* product, const char* version);
  const char* Product() const { return _product; }
  const char* VersionText() const { return _versionText; }

 private:
  RegBind* Thru();
  char _thru[128];
  char _product[9];
  char _versionText[11];
};

// ---- the registration list ----

class RegistrationList : public OrderedArray {
 public:
  RegistrationList();
  ~RegistrationList();

  int Find(const char* name, RegBind** out);
  int Add(RegBind* record);
  int Remove(const char* name);
  int ForEach(int (*fn)(RegBind*, void*), void* arg);
  // Fills up to maximum entries from position *cursor on (see AGF_NCS_NodeLookup).
  int GetMatchingEntries(uint32_t* cursor, uint16_t maximum, uint16_t* count, struct NodeLookupEntry* entries);
  int Write(platform::File& file);
  int Append(const char* path, RegBind* record);

  using OrderedArray::ReaderLock;
  using OrderedArray::ReaderUnlock;
  using OrderedArray::WriterLock;
  using OrderedArray::WriterUnlock;
};

void AGF_CreateRegistrationList();
RegistrationList* AGF_RegistrationList();
// The process-wide lock of bind states (made with the list).
VXAGF_Lock* AGF_RegistrationLock();
int AGF_FindRegistration(void* context, const char* name, RegBind** out);
int AGF_AddRegistration(void* context, RegBind* record);
int AGF_RemoveRegistration(void* context, const char* name);
int AGF_ForEachRegistration(void* context, int (*fn)(RegBind*, void*), void* arg);
RequestImp* AGF_MakeRequestImp(void* context, const char* node, ProxyRequest* owner);
int AGF_LookupRegistrations(void* context, uint32_t* cursor, uint16_t maximum, uint16_t* count,
                            struct NodeLookupEntry* entries);
int ReadRegistrationFile(const char* path);
int AppendRegistration(const char* path, RegBind* record);
int WriteRegistrationFile(const char* path);
void VXAGF_PrintRegistration();
// The registration file's default path.
const char* AGF_RegistrationFilePath();

// ---- registration callbacks ----

typedef void (*AGF_RegistrationCallback)(void* arg, RegBind* record, const char* flag);
void AGF_CreateRegistrationCallbacks();
int AGF_AddRegistrationCallback(AGF_RegistrationCallback cb, void* arg);
int AGF_RemoveRegistrationCallback(AGF_RegistrationCallback cb, void* arg);
void AGF_NotifyRegistration(RegBind* record, const char* flag);
