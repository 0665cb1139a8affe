// The registration managers and the standalone proxy of the sender program.
#include <stdlib.h>
#include <string.h>

#include <string>

#include "agent/messaging/proxy/internal/ygtptrc.h"
#include "agent/messaging/proxy/ygtpdisc.h"
#include "agent/messaging/proxy/ygtpreq.h"
#include "agent/messaging/proxy/ygtprpc.h"
#include "agent/messaging/ygtbuffd.h"
#include "agent/messaging/ygtbufwk.h"
#include "agent/messaging/ygtbureg.h"
#include "agent/messaging/ygtbutil.h"
#include "runtime/ynw/socket.h"
#include "runtime/yrs/bss1.h"
#include "runtime/ywh/ywh.h"

RAS1_UNIT("ygtpsap");

using namespace agtproxy::internal;

namespace {

// The port AGF_RegisterRPCAgent uses when its caller passes port 0.
constexpr uint32_t kDefaultAgentPort = 38213;
// The capacity of the family array; socket__valid_families gets it in and returns the real count.
constexpr uint32_t kMaxFamilies = 128;
// The flag passed to the callbacks for agent registrations. AGF_Register_Subnode updates an
// existing subnode's product only when its flag equals this one.
constexpr char kAgentFlag[] = "Y";

// The caller's address with the port it registered.
uint32_t CallerAddress(handle_t h, uint32_t port, socket__addr_t* addr, uint32_t* len) {
  // The length goes in as the buffer size and comes back as the address length. Each failing step
  // returns its status through status_message, which logs it.
  uint32_t st = 0;
  *len = sizeof *addr;
  rpc__inq_binding(h, addr, len, &st);
  if (st) return status_message(st, "Call to inq_binding failed");
  socket__set_port(addr, len, port, &st);
  if (st) return status_message(st, "Call to set port failed");
  return 0;
}

// A registered agent's record, when it has an address.
RPCBind* Agent(const char* name) {
  // Returns null when the lookup fails, the record is not an RPCBind, or it holds no address
  // (length 0).
  RegBind* r = nullptr;
  if (AGF_FindRegistration(nullptr, name, &r) != 0 || !r || r->Kind() != kRPCBind) return nullptr;
  auto* b = static_cast<RPCBind*>(r);
  return b->AddressLength() ? b : nullptr;
}

}  // namespace

// Logs only a nonzero status, and only while error tracing is on. It returns the status unchanged
// so callers can return through it.
unsigned status_message(unsigned status, const char* text) {
  RAS1_ENTRY("status_message");
  if (status && (RAS1__flags & kError)) {
    char buf[32];
    snprintf(buf, sizeof buf, "status 0x%x", status);
    RAS1_LINE(kError, "%s: %s", text, buf);
  }
  return status;
}

// Takes the caller's host from binding h with the registered port. It refuses a node already held
// by an agent on another host, then adds or merges a new record and notifies the callbacks.
uint32_t AGF_NCS_Register(handle_t h, const char* node, const char* affinity, uint32_t port, uint32_t version,
                          uint32_t capabilities) {
  RAS1_ENTRY("AGF_NCS_Register");
  socket__addr_t addr;
  uint32_t len = 0;
  uint32_t st = CallerAddress(h, port, &addr, &len);
  if (st) return st;
  RAS1_LINE(kDetail, "Register %s[%d] running AGF manager V%d[%x]\n", node, static_cast<int>(port),
            static_cast<int>(version), capabilities);
  // A node that is known from one host does not move to another by a call from there.
  if (RPCBind* present = Agent(node)) {
    if (!present->SameHost(&addr, len)) {
      RAS1_LINE(kError, "Registration of node %s from another host refused.", node);
      return AGF_REG_OTHER_HOST;
    }
  }
  auto* record = new (std::nothrow) RPCBind(node, version, capabilities, affinity, &addr, len);
  if (!record) vxagf_ras_throw_sa(VXAGF_NO_MEMORY, "ygtpsap", __LINE__);
  // kRegAdded means the list now owns the record. kRegUpdated means the list kept its own record,
  // so the new one is deleted and the listed one is notified. Any other result leaves the record
  // outside the list.
  int add = AGF_AddRegistration(nullptr, record);
  RegBind* passed = record;
  bool outside = false;
  if (add == kRegUpdated) {
    delete record;
    AGF_FindRegistration(nullptr, node, &passed);
  } else if (add != kRegAdded) {
    outside = true;
  } else if (passed->RequestIndex() < 0) {
    // A newly added record gets a request index only if it has none yet.
    passed->DetermineRequestIndex();
  }
  if (passed) AGF_NotifyRegistration(passed, kAgentFlag);
  // A record the list did not take is nobody's once the callbacks have seen it.
  if (outside) delete record;
  // This returns 0 even when the list refused the record.
  return 0;
}

// Host checks run only when h is given and its address can be read; without that, any caller may
// change the records. Subnodes take the thru node's capabilities, or 0 when it is not registered.
uint32_t AGF_Register_Subnode(handle_t h, const char* thruNode, uint16_t listLength, const char* list,
                              const char* affinity, const char* product, const char* version, const char* flag) {
  RAS1_ENTRY("AGF_Register_Subnode");
  socket__addr_t caller;
  uint32_t callerLen = 0;
  bool haveCaller = h && CallerAddress(h, 0, &caller, &callerLen) == 0;
  uint32_t caps = 0;
  RegBind* thru = nullptr;
  if (AGF_FindRegistration(nullptr, thruNode, &thru) == 0 && thru) {
    if (thru->Kind() == kRPCBind && haveCaller && !static_cast<RPCBind*>(thru)->SameHost(&caller, callerLen)) {
      RAS1_LINE(kError, "Subnodes of %s from another host refused.", thruNode);
      return AGF_REG_OTHER_HOST;
    }
    // The thru node is marked as having subnodes before any name is processed.
    thru->SetHasSubnodes();
    caps = thru->Capabilities();
  }
  // The list need not be NUL-terminated within listLength. For example, listLength 5 over
  // "ab,cdXYZ" keeps "ab,cd", and an earlier NUL ends it sooner.
  std::string copy(list ? list : "", list ? strnlen(list, listLength) : 0);
  RAS1_LINE(kFlow, "SubnodeList allocated at <%p>", static_cast<const void*>(copy.c_str()));
  RAS1_LINE(kFlow, "Registering w/ p:%s v:%s r:%s aff:%s\n", product, version, flag, affinity);
  for (const std::string& name : SplitNames(copy.c_str())) {
    const char* token = name.c_str();
    if (!token[0]) {
      RAS1_LINE(kFlow, "Empty subnode string found, thrunode <%s>, continuing.", thruNode);
      continue;
    }
    RAS1_LINE(kDetail, "Registering subnode [%s]", token);
    RegBind* present = nullptr;
    // present stays null when the name is unknown.
    AGF_FindRegistration(nullptr, token, &present);
    if (present) {
      // Only the host a record came from may change it.
      RPCBind* owner = present->Kind() == kRPCBind ? static_cast<RPCBind*>(present)
                       : present->ThruNode()       ? Agent(present->ThruNode())
                                                   : nullptr;
      // A subnode's owner is the agent record of its thru node; with no caller address, no
      // ownership check is made.
      if (owner && haveCaller && !owner->SameHost(&caller, callerLen)) {
        RAS1_LINE(kError, "Subnode %s belongs to another host, not changed.", token);
        continue;
      }
    }
    // Only a subnode under this same thru node is kept. An agent record, or a subnode under
    // another thru node, is removed, deleted and recreated.
    bool sameThru = present && present->Kind() == kSubnode && present->ThruNode() &&
                    strcmp(present->ThruNode(), thruNode) == 0;
    if (present && !sameThru) {
      AGF_RemoveRegistration(nullptr, token);
      delete present;
      present = nullptr;
    }
    if (!present) {
      auto* s = new (std::nothrow) SubnodeBind(token, thruNode, affinity, product, version, caps);
      if (!s) vxagf_ras_throw_sa(VXAGF_NO_MEMORY, "ygtpsap", __LINE__);
      // A subnode the list refuses is deleted and gets no notification.
      if (AGF_AddRegistration(nullptr, s) != kRegAdded) {
        delete s;
        continue;
      }
      present = s;
    } else if (flag && strcmp(flag, kAgentFlag) == 0) {
      auto* s = static_cast<SubnodeBind*>(present);
      s->SetProduct(product, version);
      s->SetCapabilities(caps);
    }
    // New and kept subnodes are both notified, with the caller's flag.
    AGF_NotifyRegistration(present, flag);
  }
  return 0;
}

unsigned AGF_RegisterRPCAgent(const char* node, const char* affinity, const char* address, uint16_t family,
                              uint32_t port) {
  RAS1_ENTRY("AGF_RegisterRPCAgent");
  // With no address the node name is resolved instead; the record gets version 0 and capabilities
  // 1.
  if (!address || !*address) address = node;
  if (port == 0) port = kDefaultAgentPort;
  socket__addr_t addr;
  uint32_t len = sizeof addr, st = 0;
  socket__from_name(family, address, static_cast<uint32_t>(strlen(address)), port, &addr, &len, &st);
  if (st) return st;
  auto* record = new (std::nothrow) RPCBind(node, 0, 1, affinity, &addr, len);
  if (!record) vxagf_ras_throw_sa(VXAGF_NO_MEMORY, "ygtpsap", __LINE__);
  int add = AGF_AddRegistration(nullptr, record);
  AppendRegistration(nullptr, record);
  if (add != kRegAdded) delete record;
  // This returns the list's add result. A name that cannot be resolved returns the socket status
  // instead, and no record is made.
  return static_cast<unsigned>(add);
}

// ---- the standalone proxy ----

unsigned AGF_StandaloneRegistration() {
  // Enables each valid socket family for registration; a failure for one family is ignored.
  RAS1_ENTRY("AGF_StandaloneRegistration");
  uint16_t families[kMaxFamilies];
  uint32_t count = kMaxFamilies, st = 0;
  socket__valid_families(&count, families, &st);
  if (st) return st;
  for (uint32_t i = 0; i < count; ++i) {
    RAS1_LINE(kFlow, "Register family: %d", families[i]);
    unsigned s = 0;
    VXGT_reg_use_family(families[i], &s);
  }
  return 0;
}

void* ListenTask(void* arg) {
  RAS1_ENTRY("ListenTask");
  char* text = static_cast<char*>(arg);
  // The argument is owned here and freed at once.
  int fallback = text && *text ? atoi(text) : 5;
  free(text);
  const char* v = BSS1_GetEnv("VXAGF_LISTEN_THREADS", nullptr);
  // VXAGF_LISTEN_THREADS overrides the argument, and a non-positive count falls back. For example,
  // arg "8" with env "0" gives 8, and arg "x" with env unset gives 5.
  int count = v && *v ? atoi(v) : fallback;
  if (count <= 0) count = fallback > 0 ? fallback : 5;
  uint32_t st = 0;
  // rpc__listen blocks until listening ends; only then is its status logged.
  rpc__listen(static_cast<uint32_t>(count), &st);
  RAS1_LINE(kError, "rpc__listen exited with status code = %x", st);
  return nullptr;
}

void AGF_StandaloneListen(const char* listenThreads) {
  RAS1_ENTRY("AGF_StandaloneListen");
  ywh_t thread;
  // The text is copied because the thread outlives the caller's string. ListenTask frees it, or
  // this function does when thread creation fails.
  char* arg = strdup(listenThreads ? listenThreads : "5");
  int st = ywh_create(&thread, nullptr, ListenTask, arg);
  if (st) {
    free(arg);
    RAS1_LINE(kError, "Unable to create listen task, status = %d", st);
    return;
  }
  // The thread is detached because nothing joins it.
  ywh_detach(thread);
}

namespace {
// This gate makes StartProxy run at most once per process.
BSS1_OnceGate g_proxyGate = BSS1_ONCE_INIT;

void StartProxy(void*) {
  // YRQNMTHR sets the request thread count, "2" when unset.
  int threads = atoi(BSS1_GetEnv("YRQNMTHR", "2"));
  VXAGF_InitializeClasses("ygtpsap", __LINE__);
  ProxyRequest::InitializeClass(threads);
  AGF_StandaloneRegistration();
  AGF_RegisterWithControllerInit();
  AGF_CreateRegistrationCallbacks();
  AgentDiscovery::Initialize();
  // Listening starts last, after the classes, families, managers, callbacks and discovery are in
  // place.
  AGF_StandaloneListen(BSS1_GetEnv("YRQ_LISTEN", "5"));
}
}  // namespace

int AGF_InitializeStandaloneProxy() {
  RAS1_ENTRY("AGF_InitializeStandaloneProxy");
  // Later calls do nothing more, and the result is always 0.
  BSS1_INITIALIZE_ONCE(g_proxyGate, StartProxy, nullptr);
  return 0;
}
