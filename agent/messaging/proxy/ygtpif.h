// The two RPC interfaces between agents and the proxy, as they travel.
//
// AgentInterface is offered by every agent: the proxy and the sender program start and stop
// requests on it through the client stubs here. ProxyInterface is offered by the proxy: the
// server stubs here read an agent's registrations, stops, rows and look-ups and hand them to
// the managers of the table given at registration (slot order as in ProxyInterface_epv_t).
//
//   RequestKey key{1, 0};
//   uint32_t st;
//   AGF_NCS_StartAgent(h, 0, &key, &table, "", &def, len, text, &filter, &st);
//   VXGT_reg_register_mgr(&uuid__nil, &uuid__nil, &ProxyInterface_v131_if_spec,
//                         ProxyInterface_server_epv, &managers, "", 0, 0, 0xFFFF, &st);
#pragma once

#include <stdint.h>

#include "agent/messaging/proxy/ygtpfilt.h"
#include "runtime/ynw/rpc.h"

constexpr uint32_t kInterfaceVersion = 131;
constexpr uint32_t kNodeNameMax = 127;
constexpr uint32_t kAffinityMax = 45;          // a registration's affinity string
constexpr uint32_t kAffinitySize = 45;         // fixed arrays of affinity
constexpr uint32_t kRequestNameMax = 33;
constexpr uint32_t kSampleBlockSize = 512;
constexpr uint32_t kSampleHeaderSize = 20;
constexpr uint32_t kThruNodeSize = 33;
constexpr uint32_t kProductSize = 9;
constexpr uint32_t kVersionTextSize = 11;
constexpr uint32_t kRegFlagSize = 2;
// The most entries one look-up answers, whatever the caller asks.
constexpr uint16_t kNodeLookupMax = 256;
// Sample type of a request that runs once.
constexpr uint32_t kSampleOnDemand = 3;

// Operation numbers.
constexpr uint32_t kOpStartAgent = 0;
constexpr uint32_t kOpStopAgent = 1;
constexpr uint32_t kOpRegister = 0;
constexpr uint32_t kOpStopped = 1;
constexpr uint32_t kOpSample = 2;
constexpr uint32_t kOpRegisterSubnode = 3;
constexpr uint32_t kOpNodeLookup = 4;

struct RequestKey {
  uint32_t proxyHandle;
  uint32_t agentHandle;
};

struct TableId {
  char application[12];
  char table[12];
};

struct RequestDefinition {
  uint32_t sampleType;
  uint32_t interval;   // milliseconds
  char name[34];
};

struct AGF_NCS_Sample_Data_t {
  uint32_t requestHandle;
  uint32_t rowLength;
  uint32_t rowCount;
  uint32_t totalBytes;
  uint8_t* rows;       // from malloc; whoever takes the rows over frees them
};

struct NodeLookupEntry {
  char node[128];
  char proxyAddress[128];
  char affinity[48];
  uint32_t capabilities;
};

struct NodeLookupRecord {
  char node[128];
  char second[128];
  char affinity[kAffinitySize + 1];
  uint32_t word;
};

extern rpc__if_spec_t AgentInterface_v131_if_spec;
extern rpc__if_spec_t ProxyInterface_v131_if_spec;

// ---- AgentInterface client stubs ----
//
// Communication failures (0x1C01xxxx) are returned in *status; other raised statuses pass on
// to the caller's fault frame.
void AGF_NCS_StartAgent(handle_t h, uint32_t word, RequestKey* key, const TableId* table, const char* node,
                        const RequestDefinition* def, uint16_t textLength, const char* text,
                        AGF_NCS_Thresholds* thresholds, uint32_t* status);
void AGF_NCS_StopAgent(handle_t h, RequestKey* key, uint32_t* status);

// ---- ProxyInterface server side ----

struct ProxyInterface_epv_t {
  uint32_t (*AGF_NCS_Register)(handle_t h, const char* node, const char* affinity, uint32_t port, uint32_t version,
                               uint32_t capabilities);
  uint32_t (*AGF_Stopped)(handle_t h, RequestKey* key, uint32_t reason);
  uint32_t (*AGF_NCS_Sample)(handle_t h, RequestKey* key, AGF_NCS_Sample_Data_t* data);
  uint32_t (*AGF_Register_Subnode)(handle_t h, const char* thruNode, uint16_t listLength, const char* list,
                                   const char* affinity, const char* product, const char* version,
                                   const char* flag);
  uint32_t (*AGF_NCS_NodeLookup)(handle_t h, uint32_t* cursor, const NodeLookupRecord* record, uint16_t maximum,
                                 uint16_t* count, NodeLookupEntry* entries);
};

extern const rpc__server_stub_t ProxyInterface_server_epv[5];

// Rows as sent (the 20-byte header words already native, then the blocks in the sender's
// form) into the native form for the per-node request the header names. blockBytes is how
// many row bytes arrived; a sample that claims more, or rows of length 0, is refused with
// ynw_s_invalid_bound.
uint32_t AGF_NCS_Sample_Data_t_from_xmit_rep(uint32_t senderDrep, uint32_t requestHandle, uint32_t rowLength,
                                             uint32_t rowCount, const uint8_t* blocks, uint32_t blockBytes,
                                             AGF_NCS_Sample_Data_t* native);

class DSTable;
// Converts rowCount rows column by column from the sender's form (stride sourceLength) into
// target (stride targetLength); columns at or beyond the received length are zero-filled.
void AGF_NCS_TranslateSample(uint32_t senderDrep, const uint8_t* source, uint8_t* target, uint32_t rowCount,
                             uint32_t sourceLength, uint32_t targetLength, DSTable* table);
