// The proxy's RPC side: RPCBind (a registration record that holds a binding to the agent),
// the per-node request that talks to such an agent, and the ProxyInterface managers that
// concern running requests, with their registration at the RPC registration base.
//
//   RPCBind* r = new RPCBind("node1", 2, 0, "", &addr, len);   // binds at once
//   AGF_RegisterWithControllerInit();                          // managers reachable
#pragma once

#include <stdint.h>

#include "agent/messaging/proxy/ygtpimp.h"
#include "agent/messaging/proxy/ygtpreg.h"

class RPCBind : public RegBind {
 public:
  RPCBind(const char* node, uint32_t version, uint32_t capabilities, const char* affinity,
          const socket__addr_t* address, uint32_t length);
  // A record read from the registration file after its type line.
  static RPCBind* RPCBind_FromFile(platform::File& file, int* status);
  ~RPCBind() override;

  RequestImp* MakeRequest(ProxyRequest* owner) override;
  void Update(RegBind* newer) override;
  int Kind() override { return kRPCBind; }
  const char* ProxyAddress() override;
  int HostName(char* buffer, int size) override;
  int NodeAddress(char* buffer, int size) override;
  int writeRegistration(platform::File& file) override;

  uint32_t BindHandle(handle_t* out, const uuid__t* object);
  void PrintSelf();
  handle_t Binding() const { return _binding; }
  const socket__addr_t& Address() const { return _address; }
  uint32_t AddressLength() const { return _length; }
  // True when the host part of address is this record's host (ports may differ).
  bool SameHost(const socket__addr_t* address, uint32_t length) const;

 private:
  RPCBind(const char* node);
  handle_t _binding;
  socket__addr_t _address;
  uint32_t _length;
};

class RPCRequestImp : public RequestImp {
 public:
  RPCRequestImp(const char* node, ProxyRequest* owner, RPCBind* record);
  RegBind* Registration() override { return _record; }
  int CommFailure() override { return _commFailure; }
  uint32_t BindUsed() override { return _bindUsed; }
  uint32_t requestStart() override;
  uint32_t requestStop() override;
  void PrintSelf() override;

 private:
  RPCBind* _record;
  int _commFailure;
  uint32_t _bindUsed;
};

unsigned AGF_RegisterWithControllerInit();
uint32_t AGF_Stopped(handle_t h, RequestKey* key, uint32_t reason);
uint32_t AGF_NCS_Sample(handle_t h, RequestKey* key, AGF_NCS_Sample_Data_t* data);
uint32_t AGF_NCS_NodeLookup(handle_t h, uint32_t* cursor, const NodeLookupRecord* record, uint16_t maximum,
                            uint16_t* count, NodeLookupEntry* entries);
// The two registration managers (ygtpsap.cpp).
uint32_t AGF_NCS_Register(handle_t h, const char* node, const char* affinity, uint32_t port, uint32_t version,
                          uint32_t capabilities);
uint32_t AGF_Register_Subnode(handle_t h, const char* thruNode, uint16_t listLength, const char* list,
                              const char* affinity, const char* product, const char* version, const char* flag);
unsigned AGF_RegisterRPCAgent(const char* node, const char* affinity, const char* address, uint16_t family,
                              uint32_t port);

// The standalone proxy of the sender program.
int AGF_InitializeStandaloneProxy();
unsigned AGF_StandaloneRegistration();
void AGF_StandaloneListen(const char* listenThreads);
void* ListenTask(void* arg);
unsigned status_message(unsigned status, const char* text);
