// The agent's side of the agent/proxy interfaces, for the agent double and the tests that
// act as an agent: AgentInterface served from handlers, ProxyInterface called.
//
//   agentwire::Serve(OnStart, OnStop, &st);             // registers AgentInterface
//   uint32_t s = agentwire::Register(proxy, "node1", "", myPort, 2, 0);
//   agentwire::Sample(proxy, key, key.proxyHandle, rowLength, rows);
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "agent/messaging/proxy/ygtpif.h"

namespace agentwire {

// One AGF_NCS_StartAgent call as the agent read it.
struct StartCall {
  uint32_t word = 0;
  RequestKey key{};
  std::string application, table, node;
  RequestDefinition def{};
  std::string text;
  uint16_t filterType = 0, planLen = 0, litLen = 0, lastByte = 0;
  std::vector<uint8_t> filterBytes;
};

// The start handler sets key.agentHandle and returns the status to send back.
using StartHandler = std::function<uint32_t(StartCall& call)>;
using StopHandler = std::function<uint32_t(RequestKey& key)>;

void Serve(StartHandler onStart, StopHandler onStop, uint32_t* status);

// ProxyInterface client calls; the reply's status is returned, communication failures
// raise through the fault frames.
uint32_t Register(handle_t h, const std::string& node, const std::string& affinity, uint32_t port, uint32_t version,
                  uint32_t capabilities);
uint32_t Stopped(handle_t h, RequestKey key, uint32_t reason);
// rows.size() / rowLength rows, in blocks of 512 bytes; capacity 0 means as many as needed.
uint32_t Sample(handle_t h, RequestKey key, uint32_t requestHandle, uint32_t rowLength, uint32_t rowCount,
                const std::vector<uint8_t>& rows, uint16_t capacity = 0);
uint32_t RegisterSubnode(handle_t h, const std::string& thru, const std::string& list, const std::string& affinity,
                         const std::string& product, const std::string& version, const std::string& flag);
struct LookupReply {
  uint32_t cursor = 0;
  uint16_t count = 0;
  std::vector<NodeLookupEntry> entries;  // count + 1 as sent
  uint32_t status = 0;
};
LookupReply NodeLookup(handle_t h, uint32_t cursor, uint16_t maximum);

// The proxy's address text inside "REGISTER(...)" / "REGISTER_UMSG(...)" / "SENDTO(...)".
std::string Inside(const std::string& text, const std::string& keyword);

}  // namespace agentwire
