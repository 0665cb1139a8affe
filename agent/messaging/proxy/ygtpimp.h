// RequestImp: the part of a proxy request that concerns one target node: its name and
// subnode list, the request's key on that node, a small state machine, the rows that arrived
// from the node and the retries. Starts and stops are queued on the request thread pool so
// that a node's traffic stays on its thread. The transport is a kind: RPCRequestImp talks to
// a registered agent (ygtprpc.h), StubRequestImp stands for a node that is not registered.
//
//   RequestImp* imp = record->MakeRequest(request);   // or new StubRequestImp(name, request)
//   imp->Start();                                     // queued; state 1, then 3 or 4
//   RequestImp* same = UseRequestImp(key.proxyHandle);  // held until BaseDrop
#pragma once

#include <stdint.h>

#include "agent/messaging/proxy/ygtpif.h"
#include "agent/messaging/proxy/ygtptabl.h"

class ProxyRequest;
class RegBind;
class VXAGF_RecursiveLock;

constexpr unsigned AGF_REQ_NOT_FOUND = 0x210102BD;
constexpr unsigned AGF_REQ_NO_RETRIES = 0x210102BE;
constexpr unsigned AGF_REQ_NOT_REGISTERED = 0x210102BF;
constexpr unsigned AGF_REQ_STALE_BINDING = 0x210102C1;
constexpr unsigned AGF_REQ_TARGET_REFUSED = 0x210102C4;
constexpr unsigned AGF_BINDING_NOT_BOUND = 0x21020003;

enum RequestState {
  kReqCreated = 0,
  kReqStartQueued = 1,
  kReqStopping = 2,
  kReqStarted = 3,
  kReqStartFailed = 4,
  kReqStopped = 5,
  kReqStopFailed = 6,
  kReqRowsArrived = 7,
  kReqDestroyed = 8,
};

// Subnode lists grow in steps of this many bytes.
constexpr uint32_t kSubnodeListStep = 3200;

class RequestImp {
 public:
  RequestImp(const char* node, ProxyRequest* owner);  // RequestImp_constr

  virtual RegBind* Registration() = 0;
  virtual int CommFailure() = 0;
  virtual uint32_t BindUsed() = 0;
  virtual int Start();
  virtual int RetryStart();
  virtual void Started();
  virtual int Stop();
  virtual int RetryStop();
  virtual void Stopped(uint32_t reason);
  virtual uint32_t TimeOut() { return _timeOut; }
  virtual bool TimedOut(uint32_t now);
  virtual void DataArrived(uint8_t* rows, uint32_t rowLength, uint32_t rowCount);
  virtual ~RequestImp();  // RequestImp_destr
  virtual void startFailed(uint32_t reason);
  virtual void StopFailed(uint32_t reason);
  virtual uint32_t requestStart() = 0;
  virtual uint32_t requestStop() = 0;
  virtual void ClearRetries() { _retries = 0; }
  virtual void PrintSelf();

  RequestImp(const RequestImp&) = delete;
  RequestImp& operator=(const RequestImp&) = delete;

  // State 2: the stop task is about to call requestStop.
  void BeginStop();
  void AppendSubnodeList(const char* name);
  // Takes a kept copy (from malloc) as the list.
  void SetSubnodeList(char* list, uint32_t size);
  const char* SubnodeList() const { return _subnodes; }
  // Removes one whole name and its comma; true when it was there.
  bool RemoveSubnode(const char* name);
  bool HasSubnodes();
  int Distribution();
  int CheckRegBind(RegBind* record);
  unsigned checkForStaleBinding();
  void DumpSelf();

  // The row at index under the node's lock: taken at row 0, given back when no row is left.
  const uint8_t* ReadRow(uint32_t index);
  void Discard();

  const char* NodeName() const { return _node; }
  RequestKey& Key() { return _key; }
  int State();
  uint32_t Reason();
  ProxyRequest* Owner() const { return _owner; }
  DSTable* Table();
  void SetTimeOut(uint32_t t) { _timeOut = t; }
  ArrivedData& Data() { return _data; }
  void Lock();
  void Unlock();

  // Handle of the resource registry.
  uint32_t Handle() const { return _key.proxyHandle; }
  void BaseDrop();
  void BaseDestroy();

 protected:
  void SetState(int state);

  RequestKey _key;
  char* _subnodes;
  uint32_t _listLength;
  char _node[129];
  int _retries;
  int _state;
  ProxyRequest* _owner;
  uint32_t _timeOut;
  ArrivedData _data;
  uint32_t _reason;
  VXAGF_RecursiveLock* _lock;
  bool _reading = false;
};

class StubRequestImp : public RequestImp {
 public:
  using RequestImp::RequestImp;
  RegBind* Registration() override { return nullptr; }
  int CommFailure() override { return 4; }
  uint32_t BindUsed() override { return 0; }
  uint32_t requestStart() override;
  uint32_t requestStop() override;
  void PrintSelf() override;
};

// The object under a proxy handle, with a use held; null when there is none.
RequestImp* UseRequestImp(uint32_t handle);
void BaseDrop(uint32_t handle);
