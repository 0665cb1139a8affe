// The sender program agtnote: delivers one message ("MESSAGE(" keyword text) or one trace
// command to one agent, at a given address or found through the program's own proxy and
// discovery, and ends. Everything it reports goes to the trace (unit ygtamesg).
//
//   MessageCommand cmd{};
//   if (parseArgs(&cmd, argc, argv) == 0 && DiscoverAgent(&cmd) == 0) sendCommand(&cmd);
//   return AgtnoteMain(argc, argv);                 // the whole program
#pragma once

#include <stdint.h>

class RegBind;

constexpr int kCommandTextMax = 4096;
constexpr int kAgentAddressMax = 128;
constexpr int kForNodeMax = 32;
constexpr int kTraceCommandMax = 50;
constexpr int kDiscoveryWaitSeconds = 90;
constexpr int32_t kDiscoveryWaiting = 2;

struct MessageCommand {
  char text[kCommandTextMax + 1];
  char agentAddress[kAgentAddressMax + 1];
  char tableName[12];
  char forNode[kForNodeMax + 1];
  int32_t discoveryStatus;
};

// 0 on success, 1 on a command-line error.
int parseArgs(MessageCommand* cmd, int argc, char** argv);
// The final discovery status: 0 found.
int32_t DiscoverAgent(MessageCommand* cmd);
// The registration callback: takes the first matching agent of the host being discovered.
void agentFound(MessageCommand* cmd, RegBind* registration);
// The RPC status of the send (0 delivered).
uint32_t sendCommand(MessageCommand* cmd);
// The program: 0 when a send was attempted or the agent was not found, 1 on a command-line
// error or an unusable address.
int AgtnoteMain(int argc, char** argv);

// The protocol family of the agent's address (process-wide).
uint16_t AgtnoteFamily();
