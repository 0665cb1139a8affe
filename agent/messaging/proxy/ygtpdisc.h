// Agent discovery: probes a range of RPC ports on a host and asks whatever agent answers to
// register with the proxy ("REGISTER(" or "REGISTER_UMSG(" and the proxy's own address, sent
// to the agent's YGTCOMMAND table). Success shows only as a registration (ygtpreg.h).
// Optionally a network-wide auto-discovery runs in the outside library "yuqs1API" and
// reports each node it finds.
//
//   AgentDiscovery::Initialize();                       // once per process
//   AgentDiscovery* d = new AgentDiscovery(1, 0, socket__internet);   // REGISTER_UMSG(
//   d->AddHost("localhost");                            // YRQ_SCAN_RANGE probes
//   d->Done();                                          // d goes with its pool
#pragma once

#include <stdint.h>

#include "agent/messaging/proxy/ygtpfilt.h"
#include "agent/messaging/proxy/ygtpif.h"
#include "agent/messaging/ygtbthrp.h"
#include "runtime/ynw/types.h"
#include "runtime/ywh/ywh.h"

class AgentDiscovery;
class RegBind;

class DiscoveryHost {
 public:
  // From a name (none: the local host name, else "localhost").
  explicit DiscoveryHost(const char* name);
  // From a registration record's address; no name.
  explicit DiscoveryHost(RegBind* record);
  virtual ~DiscoveryHost() = default;
  // The port of the next probe (the base port first).
  virtual uint32_t NextPort() = 0;

  const char* Name() const { return _name; }
  socket__addr_t& Address() { return _address; }
  uint32_t& AddressLength() { return _length; }
  AgentDiscovery* Owner() const { return _owner; }
  void SetOwner(AgentDiscovery* d) { _owner = d; }
  int Range() const { return _range; }
  int& Pending() { return _pending; }

 protected:
  char _name[129];
  uint32_t _base = 0;
  uint32_t _current = 0;
  int _range = 0;
  int _pending = 0;
  socket__addr_t _address{};
  uint32_t _length = 0;
  AgentDiscovery* _owner = nullptr;
};

class IPHost : public DiscoveryHost {
 public:
  explicit IPHost(const char* name);
  explicit IPHost(RegBind* record);
  uint32_t NextPort() override;
  static void Setup();
};

class IPPipe : public DiscoveryHost {
 public:
  explicit IPPipe(const char* name);
  explicit IPPipe(RegBind* record);
  uint32_t NextPort() override;
  static void Initialize();
};

// One row of the family handler table.
struct FamilyHandler {
  uint16_t family;
  void (*setup)();
  DiscoveryHost* (*fromName)(const char* name);
  DiscoveryHost* (*fromRecord)(RegBind* record);
};

class AgentDiscovery : public ThreadPool {
 public:
  // "REGISTER(" ; threads 0: YRQ_DISCOVER_THREADS; family 0: the default family.
  AgentDiscovery(int threads, uint16_t family);
  // "REGISTER_UMSG("; the flag is not used.
  AgentDiscovery(int flag, int threads, uint16_t family);
  ~AgentDiscovery() override;

  static void Initialize();
  int AddHost(const char* name);
  int AddHost(RegBind* record);
  uint32_t CallAgent(DiscoveryHost* host, uint32_t port);
  void Done();
  uint16_t Family() const { return _family; }
  const char* CommandText() const { return _command; }
  static int DeriveHostname(DiscoveryHost* host);

 private:
  void Setup(const char* keyword, int threads, uint16_t family);
  int Queue(DiscoveryHost* host);
  static void FindAgent(void* host);

  uint16_t _family;
  const FamilyHandler* _handler;
  char _command[160];
  TableId _table;
  RequestDefinition _definition;
  Proxy_ArrayFilter* _thresholds;
  RequestKey _key;
  ywh_mutex_t _mutex;
};

// Settings read by Initialize.
uint16_t AGF_DefaultDiscoveryFamily();
int AGF_DiscoveryThreads();

// A node the auto-discovery library reports: five texts (name, address, ...) and a word.
struct YUQS_NodeRecord {
  char* text[5];
  uint32_t word;
};
typedef int (*YUQS_NodeCallback)(YUQS_NodeRecord* node);

// The parameter block of the library's start entry (words 4 to 6 are the library's).
struct YUQS_DiscoveryParms {
  void* word[8];
};

int YRQS_InitiateAutoDiscovery(const char* network, const char* netmask, uint32_t interval);
int NetworkNodeDiscoveredCallback(YUQS_NodeRecord* node);
int YRQS_StopAutoDiscovery();
