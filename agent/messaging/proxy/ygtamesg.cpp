/*
 * Builds one command from the command line and sends it to one agent over RPC. parseArgs fills a
 * MessageCommand with the text ("MESSAGE(...)" or "trace:..."), the target table, the address and
 * an optional node name. An address holding "[port]" is used as it stands; otherwise DiscoverAgent
 * starts a standalone proxy, installs agentFound as the registration callback and probes the
 * host's ports until a matching agent registers or 90 seconds pass. sendCommand then appends
 * "SENDTO(" with the proxy name of g_family and calls AGF_NCS_StartAgent. The waiting thread and
 * the callback share g_mutex, g_cond and the command; g_family and g_discoveryNet are
 * process-wide.
 */
#include "agent/messaging/proxy/ygtamesg.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "agent/messaging/proxy/internal/ygtptrc.h"
#include "agent/messaging/proxy/ygtpdisc.h"
#include "agent/messaging/proxy/ygtpfilt.h"
#include "agent/messaging/proxy/ygtpif.h"
#include "agent/messaging/proxy/ygtprpc.h"
#include "agent/messaging/ygtbufwk.h"
#include "agent/messaging/ygtbureg.h"
#include "agent/messaging/ygtbustr.h"
#include "runtime/ynw/socket.h"
#include "runtime/ynw/uuid.h"
#include "runtime/yrs/bss1.h"
#include "runtime/yrs/pfm1.h"
#include "runtime/ywh/ywh.h"

RAS1_UNIT("ygtamesg");

using namespace agtproxy::internal;

namespace {

// The table for messages; a trace command goes to CLACTRMT instead, with its text as the CLCMD
// threshold.
constexpr char kMessageTable[] = "YGTCOMMAND";
constexpr char kTraceTable[] = "CLACTRMT";
constexpr char kTraceColumn[] = "CLCMD";
constexpr uint16_t kOperEqual = 1;
// Room kept for "SENDTO(", the proxy's address text and ")".
constexpr size_t kSendToRoom = 8 + socket__name_max + 16;

// Set from the address's family prefix in AgtnoteMain, or by discovery; sendCommand names this
// family's proxy in the SENDTO part.
uint16_t g_family = 0;
ywh_mutex_t g_mutex = YWH_MUTEX_INITIALIZER;
ywh_cond_t g_cond = YWH_COND_INITIALIZER;
// The host being discovered: only its agents are taken.
socket__net_addr_t g_discoveryNet = 0;
// Stays false when the discovery host could not be resolved, and agentFound then ignores every
// registration.
bool g_haveDiscoveryNet = false;

// The longest value each keyword option keeps; a longer value is cut, so -c with 40 characters
// keeps 16.
struct KeywordOption {
  char letter;
  const char* keyword;
  size_t limit;
};
const KeywordOption kKeywordOptions[] = {
    {'c', "category=", 16}, {'s', "severity=", 16}, {'o', "originnode=", 32},
    {'n', "sitname=", 34},  {'r', "table=", 25},    {'w', "timestamp=", 16},
};

// Adds s only as far as it fits in kCommandTextMax; text has one byte more for the terminator.
// Example: with 4090 used, adding 10 copies 6 and ends at index 4096. A full text only gets
// re-terminated.
void Append(MessageCommand* cmd, const std::string& s) {
  size_t used = strlen(cmd->text);
  size_t room = kCommandTextMax - used;
  size_t n = s.size() < room ? s.size() : room;
  memcpy(cmd->text + used, s.data(), n);
  cmd->text[used + n] = '\0';
}

void Usage() {
  RAS1_ENTRY("main");
  RAS1_ALWAYS("\nUsage:\nagtnote [-h host] [-f for_node] [-c category] [-s severity] [-n sitname] message\n\t[-h host] "
              "[-f for_node] -t trace command\n");
}

// Adapts the registration callback's signature to agentFound; the third argument is ignored.
void FoundCallback(void* arg, RegBind* record, const char*) { agentFound(static_cast<MessageCommand*>(arg), record); }

}  // namespace

uint16_t AgtnoteFamily() { return g_family; }

// Returns 1 with nothing written when there are no arguments. Only the second character of an
// option is read, so "-cx" acts as "-c". The text starts as "MESSAGE(" and each keyword is
// appended with a ";" before all but the first.
int parseArgs(MessageCommand* cmd, int argc, char** argv) {
  RAS1_ENTRY("parseArgs");
  if (argc < 2) return 1;
  strcpy(cmd->text, "MESSAGE(");
  strcpy(cmd->tableName, kMessageTable);
  const char* env = BSS1_GetEnv("VXAGF_AGENT_SOCK", nullptr);
  std::string address = env ? env : "";
  bool haveAddress = env != nullptr;
  bool keywordMet = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] == '-') {
      char letter = arg[1];
      // An option standing last takes no value.
      bool hasValue = i + 1 < argc;
      if (letter == 'a' || letter == 'h') {
        // The option standing last leaves no address at all.
        haveAddress = hasValue;
        address = hasValue ? argv[++i] : "";
        continue;
      }
      if (letter == 'f') {
        memset(cmd->forNode, 0, sizeof cmd->forNode);
        // The field was zeroed first, so the copy stays terminated; 40 characters in give 32.
        if (hasValue) strncpy(cmd->forNode, argv[++i], kForNodeMax);
        continue;
      }
      // Every later argument joins the command, each followed by a blank, so "-t a b" gives
      // "trace:a b " (10 characters, counted with the prefix against the limit of 50); the break
      // keeps those arguments from being read as options.
      if (letter == 't') {
        strcpy(cmd->text, "trace:");
        strcpy(cmd->tableName, kTraceTable);
        std::string words = "trace:";
        for (int k = i + 1; k < argc; ++k) words += std::string(argv[k]) + " ";
        if (words.size() > static_cast<size_t>(kTraceCommandMax)) {
          RAS1_LINE(kError, "Trace command too long, %d max chars.", kTraceCommandMax);
          return 1;
        }
        strcpy(cmd->text, words.c_str());
        break;
      }
      const KeywordOption* k = nullptr;
      for (const KeywordOption& o : kKeywordOptions)
        if (o.letter == letter) k = &o;
      if (!k) {
        RAS1_LINE(kError, "Unknown option %s", arg);
        return 1;
      }
      // The separator goes in even when the earlier keyword had no value, so "-s B -c" leaves
      // "MESSAGE(severity=B;".
      if (keywordMet) Append(cmd, ";");
      keywordMet = true;
      if (hasValue) {
        std::string value = argv[++i];
        if (value.size() > k->limit) value.resize(k->limit);
        Append(cmd, std::string(k->keyword) + value);
      }
      continue;
    }
    // A non-option argument is taken as the message only when it stands last.
    if (i != argc - 1) {
      RAS1_LINE(kError, "Invalid option: %s", arg);
      return 1;
    }
    if (keywordMet) Append(cmd, ";");
    Append(cmd, "message=");
    // The message is cut so that ")" and the SENDTO part still fit the text.
    std::string message = arg;
    size_t used = strlen(cmd->text);
    // The room left after one byte for ")" and kSendToRoom; the comparison keeps the unsigned
    // subtraction from wrapping to a huge room.
    size_t room = kCommandTextMax > used + 1 + kSendToRoom ? kCommandTextMax - used - 1 - kSendToRoom : 0;
    if (message.size() > room) message.resize(room);
    Append(cmd, message);
    Append(cmd, ")");
  }
  // An empty address is the signal for AgtnoteMain to run discovery.
  if (haveAddress && !address.empty()) {
    memset(cmd->agentAddress, 0, sizeof cmd->agentAddress);
    strncpy(cmd->agentAddress, address.c_str(), kAgentAddressMax);
  } else {
    RAS1_LINE(kDetail, "Missing agent info from environment.");
    RAS1_LINE(kDetail, "Trying default settings.");
    cmd->agentAddress[0] = '\0';
  }
  RAS1_LINE(kDetail, "Sending [%s] to %s via %s.", cmd->text, cmd->agentAddress, cmd->tableName);
  return 0;
}

// Ignores anything but an RPC binding, a binding of another node when forNode is set (case
// ignored), and a binding whose network address is not the host being discovered. Otherwise, under
// g_mutex, writes "host[port]" as a numeric address, stores the conversion status and wakes
// DiscoverAgent; a nonzero conversion status ends the wait with that status.
void agentFound(MessageCommand* cmd, RegBind* registration) {
  RAS1_ENTRY("agentFound");
  if (!registration || registration->Kind() != kRPCBind) return;
  if (cmd->forNode[0] && AGF_CaseCompare(cmd->forNode, registration->NodeName()) != 0) return;
  auto* r = static_cast<RPCBind*>(registration);
  uint32_t st = 0;
  socket__net_addr_t net = 0;
  socket__inq_netaddr(&r->Address(), r->AddressLength(), &net, &st);
  if (st || !g_haveDiscoveryNet || net != g_discoveryNet) {
    RAS1_LINE(kDetail, "Registration of %s is not from the host being discovered, ignored.", r->NodeName());
    return;
  }
  ywh_mutex_lock(&g_mutex);
  char host[socket__name_max];
  uint32_t hl = sizeof host, port = 0;
  socket__to_numeric_name(&r->Address(), r->AddressLength(), host, &hl, &port, &st);
  if (st == 0) snprintf(cmd->agentAddress, sizeof cmd->agentAddress, "%s[%d]", host, static_cast<int>(port));
  cmd->discoveryStatus = static_cast<int32_t>(st);
  ywh_cond_signal(&g_cond);
  ywh_mutex_unlock(&g_mutex);
}

// An address holding "[" is final and returns 0 at once. The callback is installed before any
// probe goes out, so no registration can be missed, and removed on every return. A "family:"
// prefix picks the family; an empty host becomes localhost.
int32_t DiscoverAgent(MessageCommand* cmd) {
  RAS1_ENTRY("DiscoverAgent");
  if (strchr(cmd->agentAddress, '[')) return 0;
  AGF_InitializeStandaloneProxy();
  AGF_AddRegistrationCallback(FoundCallback, cmd);
  uint16_t family = 0;
  std::string host = cmd->agentAddress;
  if (const char* colon = strchr(cmd->agentAddress, ':')) {
    uint32_t st = 0;
    family = socket__family_from_name(cmd->agentAddress, static_cast<uint32_t>(colon - cmd->agentAddress), &st);
    if (st) {
      RAS1_LINE(kError, "Unable to determine family from %s", cmd->agentAddress);
      AGF_RemoveRegistrationCallback(FoundCallback, cmd);
      return 1;
    }
    host = colon + 1;
  }
  if (host.empty()) host = "localhost";
  ywh_mutex_lock(&g_mutex);
  cmd->discoveryStatus = kDiscoveryWaiting;
  ywh_mutex_unlock(&g_mutex);
  RAS1_LINE(kFlow, "Starting agent discovery for %d:%s", family, host.c_str());
  // g_mutex is held from before the probes are queued until the timed wait releases it, and
  // agentFound signals under the same mutex, so a registration cannot be signalled before the wait
  // has begun.
  ywh_mutex_lock(&g_mutex);
  // The three-argument constructor sends REGISTER_UMSG; a thread count of 0 takes the configured
  // default, family 0 the default family.
  auto* discovery = new AgentDiscovery(1, 0, family);
  g_family = discovery->Family();
  {
    socket__addr_t a;
    uint32_t len = sizeof a, st = 0;
    socket__from_name(g_family, host.c_str(), static_cast<uint32_t>(host.size()), 0, &a, &len, &st);
    if (st == 0) socket__inq_netaddr(&a, len, &g_discoveryNet, &st);
    g_haveDiscoveryNet = st == 0;
  }
  discovery->AddHost(host.c_str());
  // The deadline is absolute and in whole seconds; after each wake the loop checks the status and
  // the time again, because a wait can end early.
  time_t deadline = BSS1_GetTime(nullptr) + kDiscoveryWaitSeconds;
  while (cmd->discoveryStatus == kDiscoveryWaiting) {
    struct timespec until = {deadline, 0};
    ywh_cond_timedwait(&g_cond, &g_mutex, &until);
    if (cmd->discoveryStatus == kDiscoveryWaiting && BSS1_GetTime(nullptr) >= deadline) {
      RAS1_LINE(kError, "Timeout trying to find agent.");
      break;
    }
  }
  // discovery is not used after Done, which may delete it.
  discovery->Done();
  int32_t status = cmd->discoveryStatus;
  ywh_mutex_unlock(&g_mutex);
  // The send reads the address next: a registration arriving now must not change it.
  AGF_RemoveRegistrationCallback(FoundCallback, cmd);
  if (status == 0) RAS1_LINE(kDetail, "Sending command to %s", cmd->agentAddress);
  return status;
}

// For a trace command the text becomes the CLCMD equality threshold and is cleared, so the sent
// text is the SENDTO part alone, as "SENDTO()" when the family has no proxy name. The address is
// parsed with its own family prefix; a parse or bind failure returns its status with nothing sent.
// Protect turns an exception in the call into a status.
uint32_t sendCommand(MessageCommand* cmd) {
  RAS1_ENTRY("sendCommand");
  auto* filter = new Proxy_ArrayFilter;
  if (strcmp(cmd->tableName, kTraceTable) == 0) {
    filter->AddThreshold(kTraceColumn, kOperEqual, cmd->text);
    cmd->text[0] = '\0';
  }
  const char* proxy = VXGT_reg_family_name(g_family);
  Append(cmd, std::string("SENDTO(") + (proxy ? proxy : "") + ")");
  uint32_t status = 0;
  socket__addr_t addr;
  uint32_t len = sizeof addr;
  socket__from_name(socket__unspec, cmd->agentAddress, static_cast<uint32_t>(strlen(cmd->agentAddress)), 0, &addr,
                    &len, &status);
  if (status) {
    RAS1_LINE(kError, "Unable to create socket to agent <%s>.", cmd->agentAddress);
    delete filter;
    return status;
  }
  handle_t h = nullptr;
  rpc__bind(&uuid__nil, &addr, len, &h, &status);
  if (status) {
    // Nothing is sent over a binding that failed.
    RAS1_LINE(kError, "Unable to bind to socket <%s>, status = %x.", cmd->agentAddress, status);
  } else {
    RequestKey key{1, 0};
    TableId table{};
    strcpy(table.application, "YRQ");
    snprintf(table.table, sizeof table.table, "%s", cmd->tableName);
    RequestDefinition def{};
    def.sampleType = kSampleOnDemand;
    uint32_t fault = yrs::Protect([&] {
      AGF_NCS_StartAgent(h, 0, &key, &table, "", &def, static_cast<uint16_t>(strlen(cmd->text)), cmd->text, filter,
                         &status);
    });
    if (fault) {
      RAS1_LINE(kError, "Exception in RPC call, status = %x", fault);
      status = fault;
    }
    if (status) RAS1_LINE(kError, "Unable to send message, status = %x", status);
    uint32_t s2;
    // The binding is freed whatever the call returned.
    rpc__free_handle(h, &s2);
  }
  delete filter;
  return status;
}

// Returns 1 on a command-line error or an address with "[" but no usable "family:" prefix; a
// failed discovery is only traced and still returns 0. The prefix sets g_family, so SENDTO names
// that family's proxy.
int AgtnoteMain(int argc, char** argv) {
  RAS1_ENTRY("main");
  static MessageCommand cmd;
  memset(&cmd, 0, sizeof cmd);
  if (parseArgs(&cmd, argc, argv) != 0) {
    Usage();
    return 1;
  }
  // Runs only after parsing succeeded, and before discovery or any send.
  VXAGF_InitializeClasses("ygtamesg", __LINE__);
  if (!strchr(cmd.agentAddress, '[')) {
    if (DiscoverAgent(&cmd) == 0) sendCommand(&cmd);
    else RAS1_LINE(kError, "Unable to find agent %s", cmd.forNode);
    return 0;
  }
  const char* colon = strchr(cmd.agentAddress, ':');
  if (!colon) {
    RAS1_LINE(kError, "%s missing family specification.", cmd.agentAddress);
    return 1;
  }
  uint32_t st = 0;
  uint16_t family = socket__family_from_name(cmd.agentAddress, static_cast<uint32_t>(colon - cmd.agentAddress), &st);
  if (st) {
    RAS1_LINE(kError, "Unable to determine family from %s", cmd.agentAddress);
    return 1;
  }
  g_family = family;
  sendCommand(&cmd);
  return 0;
}
