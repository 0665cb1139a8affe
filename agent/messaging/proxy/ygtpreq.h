// ProxyRequest: one data request (a table of an application, with thresholds and
// instructions) that the proxy distributes to its target nodes, one RequestImp per node;
// subnodes are reached through their thru-node's RequestImp and its subnode list.
//
//   ProxyRequest* r = new ProxyRequest;               // Init
//   r->SetTable(new DSTable("NTPROCSR"));
//   r->AddTarget("*ALL");
//   r->Start();                                       // 1 when a node failed
//   while (const uint8_t* row = r->Cursor().Next(nullptr)) ...
//   r->Done();                                        // r goes with its last use
#pragma once

#include <stdint.h>

#include "agent/messaging/proxy/ygtpfilt.h"
#include "agent/messaging/proxy/ygtpif.h"
#include "agent/messaging/proxy/ygtptabl.h"
#include "agent/messaging/ygtbulst.h"

class RegBind;
class RequestImp;
class SyncThreadPool;
class VXAGF_Lock;
class ProxyRequest;

// Told of every state change of 3 and above.
class RequestListener {
 public:
  virtual ~RequestListener() = default;
  virtual void StateChanged(ProxyRequest* request, RequestImp* node, int state) = 0;
};

// The request's row cursor over all its nodes.
class RowCursor {
 public:
  explicit RowCursor(LinkedList* nodes) : _nodes(nodes) {}
  ~RowCursor();
  RowCursor(const RowCursor&) = delete;
  RowCursor& operator=(const RowCursor&) = delete;

  // The next row: of the current node, else of the named node, else of the nodes that follow.
  const uint8_t* Next(const char* node);
  void Reset();
  void ClearAll();
  uint32_t TimeOut();
  RequestImp* Current() const { return _current; }

 private:
  RequestImp* Advance();
  LinkedList* _nodes;
  LinkedListIter* _iter = nullptr;
  RequestImp* _current = nullptr;
  uint32_t _row = 0;
};

constexpr int kDefaultRequestThreads = 10;
constexpr int kMaxRequestThreads = 100;
constexpr uint32_t kPublicErrorStart = 3004;
constexpr uint32_t kNodeStartRefused = 0x210101F8;

class ProxyRequest {
 public:
  ProxyRequest();  // Init
  virtual ~ProxyRequest();
  virtual void Done();
  virtual int Start();
  virtual int StartNode(const char* name);
  virtual int Restart_node(const char* name);
  virtual int RemoveSubnode(const char* thruNode, const char* subnode);
  virtual int StopNode(const char* name);
  virtual int Stop();
  virtual int StopNodeOrSubnode(const char* name);
  virtual char* BuildInstructionsForNode(RequestImp* node, int extra);
  virtual void PrintSelf();
  virtual void Update(int state, RequestImp* node);

  ProxyRequest(const ProxyRequest&) = delete;
  ProxyRequest& operator=(const ProxyRequest&) = delete;

  // The class-wide state (once per process); threads: the request thread count.
  static void InitializeClass(int threads);
  static SyncThreadPool* Pool();
  static AGF_NCS_Thresholds* EmptyFilter();

  int AddTarget(const char* name);
  int FilterTarget(RegBind* record, const char* subnodes);
  int FilterTargetSearchFunc(RegBind* record);
  int Verify();
  int SetReqVersions(const char* text);
  int IsSupportedVersion(const char* affinity);
  int IsVersioningRequired() const { return _version1 || _version2; }
  AGF_NCS_Thresholds* ThresholdsFor(RegBind* record);
  void AppendInstructions(const char* text);
  void StateChange(int state, RequestImp* node);
  void AddListener(RequestListener* l) { _listeners.AppendEntry(l); }
  void RemoveListener(RequestListener* l) { _listeners.RemoveEntry(l); }
  RequestImp* FindNode(const char* name);

  void SetTable(DSTable* table);
  DSTable* Table() { return _table; }
  TableId& Table_Id() { return _tableId; }
  RequestDefinition& Definition() { return _definition; }
  const char* Instructions() const { return _instructions; }
  void SetThresholds(AGF_NCS_Thresholds* first, AGF_NCS_Thresholds* second);
  void SetDataPolicy(DataPolicy* policy) { _policy = policy; }
  DataPolicy* Policy() { return _policy; }
  RowCursor& Cursor() { return _cursor; }
  LinkedList& Nodes() { return _nodes; }
  uint32_t Handle() const { return _handle; }
  uint32_t PublicError() const { return _publicError; }
  int BadTargets() const { return _badTargets; }
  bool AllNodes() const { return _allNodes; }
  void SetRequirements(uint32_t bits) { _requirements = bits; }

 private:
  void RemoveNode(RequestImp* node);

  LinkedList _listeners;
  DataPolicy* _policy;
  LinkedList _nodes;
  TableId _tableId;
  RequestDefinition _definition;
  char* _instructions;
  RowCursor _cursor;
  DSTable* _table;
  bool _allNodes;
  uint32_t _requirements;
  AGF_NCS_Thresholds* _thresholds;
  AGF_NCS_Thresholds* _second;
  uint32_t _handle;
  uint32_t _publicError;
  int _version1;
  int _version2;
  int _badTargets;
  VXAGF_Lock* _lock;
};

// The request under a handle, with a use held (drop it with RES1_Drop).
ProxyRequest* UseProxyRequest(uint32_t handle);
