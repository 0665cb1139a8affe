/*
 * Finds agents by calling every port of a range on a host with a REGISTER or REGISTER_UMSG command
 * through AGF_NCS_StartAgent. Initialize must run first: each available family's setup reads its
 * port settings, the default family and the thread count are chosen, and the auto-discovery
 * entries are looked up in the discovery library. An AgentDiscovery is a thread pool: its family's
 * handler builds a host, the host is queued once per port, each task takes the next port under the
 * pool mutex, and the last task to finish deletes the host. Auto-discovery runs the library's
 * start entry on its own thread; each node it reports is added to the registration list and its
 * host probed by the one shared AgentDiscovery.
 */
#include "agent/messaging/proxy/ygtpdisc.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>

#include "agent/messaging/proxy/internal/ygtptrc.h"
#include "agent/messaging/proxy/ygtpreg.h"
#include "agent/messaging/proxy/ygtprpc.h"
#include "agent/messaging/ygtbudyn.h"
#include "agent/messaging/ygtbuffd.h"
#include "agent/messaging/ygtbureg.h"
#include "platform/library.h"
#include "runtime/ynw/socket.h"
#include "runtime/ynw/uuid.h"
#include "runtime/yrs/bss1.h"
#include "runtime/yrs/pfm1.h"

RAS1_UNIT("ygtpdisc");

using namespace agtproxy::internal;

namespace {

constexpr uint32_t kMaxFamilies = 10;
// ip.pipe probes 16 ports 4096 apart, each with its low 12 bits set; from the fallback base 4095
// they run 4095, 8191, and so on up to 4095 + 15 × 4096 = 65535.
constexpr uint32_t kPipeRange = 16;
constexpr uint32_t kPipeStep = 4096;
constexpr uint32_t kPipeLowBits = 0xFFF;
constexpr uint32_t kPipeFallbackBase = 4095;
constexpr int kDefaultThreads = 5;
constexpr char kDiscoveryLibrary[] = "yuqs1API";
constexpr char kKnownFlag[] = "H";

// Process-wide discovery state.
uint16_t g_defaultFamily = 0;
// Defaults, replaced by IPHost::Setup from VXAGF_IP_PORT and YRQ_SCAN_RANGE.
uint32_t g_ipBase = 38213;
int g_ipRange = 10;
uint32_t g_pipeBase = kPipeFallbackBase;
int g_threads = kDefaultThreads;
typedef void* (*StartEntry)(void*);
typedef void (*StopEntry)();
// Null until the discovery library supplies them; without g_start auto-discovery does not start,
// and without g_stop YRQS_StopAutoDiscovery refuses.
StartEntry g_start = nullptr;
StopEntry g_stop = nullptr;
// The one running auto-discovery, read and changed under g_autoMutex by start and stop.
AgentDiscovery* g_auto = nullptr;
ywh_t g_autoThread;
// Handed to the auto-discovery thread by address, so it lives as long as the thread; its strdup'd
// strings are freed when discovery stops or fails to start.
YUQS_DiscoveryParms g_parms;
ywh_mutex_t g_autoMutex = YWH_MUTEX_INITIALIZER;

DiscoveryHost* IPFromName(const char* n) { return new IPHost(n); }
DiscoveryHost* IPFromRecord(RegBind* r) { return new IPHost(r); }
DiscoveryHost* PipeFromName(const char* n) { return new IPPipe(n); }
DiscoveryHost* PipeFromRecord(RegBind* r) { return new IPPipe(r); }

// Ends at the family-0 entry; a family not listed has no handler, and AddHost then returns
// VXAGF_NO_MEMORY.
const FamilyHandler kHandlers[] = {
    {socket__internet, IPHost::Setup, IPFromName, IPFromRecord},
    {socket__ip_pipe, IPPipe::Initialize, PipeFromName, PipeFromRecord},
    {0, nullptr, nullptr, nullptr},
};

const FamilyHandler* HandlerFor(uint16_t family) {
  for (const FamilyHandler* h = kHandlers; h->family; ++h)
    if (h->family == family) return h;
  return nullptr;
}

// An unset or empty variable gives the default; a non-numeric value gives 0 through atoi.
int IntSetting(const char* name, const char* def) {
  const char* v = BSS1_GetEnv(name, def);
  return atoi(v && *v ? v : def);
}

// The discovery library, by full path: the program's folder, else the folder of built
// programs that VX_BIN names. Never the current directory or the linker's search.
std::string LibraryPath() {
  std::string file = platform::NativeLibraryName(kDiscoveryLibrary);
  std::filesystem::path self = platform::ModuleFileName();
  std::filesystem::path here = std::filesystem::path(self).parent_path() / file;
  std::error_code ec;
  if (std::filesystem::exists(here, ec)) return here.string();
  if (const char* bin = getenv("VX_BIN"); bin && *bin) {
    std::filesystem::path there = std::filesystem::path(bin) / file;
    if (std::filesystem::exists(there, ec)) return there.string();
  }
  // Returns the program-folder path even when that file is absent, so the load fails there rather
  // than being searched for elsewhere.
  return here.string();
}

}  // namespace

uint16_t AGF_DefaultDiscoveryFamily() { return g_defaultFamily; }
int AGF_DiscoveryThreads() { return g_threads; }

// ---- hosts ----

DiscoveryHost::DiscoveryHost(const char* name) {
  memset(_name, 0, sizeof _name);
  // No name means the host's own name from DeriveHostname, or "localhost" when that fails.
  if (name && *name) {
    strncpy(_name, name, 128);
  } else if (AgentDiscovery::DeriveHostname(this) != 0) {
    strcpy(_name, "localhost");
  }
}

// Only an RPC binding gives an address; the name stays empty, so probes of such a host trace an
// empty name.
DiscoveryHost::DiscoveryHost(RegBind* record) {
  memset(_name, 0, sizeof _name);
  if (record && record->Kind() == kRPCBind) {
    auto* b = static_cast<RPCBind*>(record);
    memcpy(&_address, &b->Address(), b->AddressLength());
    _length = b->AddressLength();
  }
}

IPHost::IPHost(const char* name) : DiscoveryHost(name) {
  _base = g_ipBase;
  _range = g_ipRange;
}
IPHost::IPHost(RegBind* record) : DiscoveryHost(record) {
  _base = g_ipBase;
  _range = g_ipRange;
}

// The first call gives the base, then each call one more: base 38213 and range 10 probe 38213 to
// 38222.
uint32_t IPHost::NextPort() {
  _current = _current == 0 ? _base : _current + 1;
  return _current;
}

// A negative range becomes 0, and Queue drops a host of range 0 without a probe.
void IPHost::Setup() {
  g_ipBase = static_cast<uint32_t>(IntSetting("VXAGF_IP_PORT", "38213"));
  g_ipRange = IntSetting("YRQ_SCAN_RANGE", "10");
  if (g_ipRange < 0) g_ipRange = 0;
}

IPPipe::IPPipe(const char* name) : DiscoveryHost(name) {
  _base = g_pipeBase;
  _range = kPipeRange;
}
IPPipe::IPPipe(RegBind* record) : DiscoveryHost(record) {
  _base = g_pipeBase;
  _range = kPipeRange;
}

// The first call gives the base, then steps of 4096.
uint32_t IPPipe::NextPort() {
  _current = _current == 0 ? _base : _current + kPipeStep;
  return _current;
}

// The base is the loopback ip.pipe address's well-known port with the low 12 bits set; any failure
// leaves the 4095 fallback.
void IPPipe::Initialize() {
  RAS1_ENTRY("IPPipe::Initialize");
  const char name[] = "ip.pipe:#127.0.0.1";
  socket__addr_t a;
  uint32_t len = sizeof a, st = 0;
  socket__from_name(socket__unspec, name, sizeof name - 1, 0, &a, &len, &st);
  if (st) {
    RAS1_LINE(kError, "Unable to find resolve %s to socket, st=%x", name, st);
    g_pipeBase = kPipeFallbackBase;
    return;
  }
  socket__set_wk_port(&a, &len, 1, &st);
  if (st) {
    RAS1_LINE(kError, "Unable to set wk port for ip.pipe.");
    g_pipeBase = kPipeFallbackBase;
    return;
  }
  g_pipeBase = socket__inq_port(&a, len, &st) | kPipeLowBits;
  RAS1_LINE(kFlow, "Register on ip.pipe port %d, with range %d", static_cast<int>(g_pipeBase), kPipeRange);
}

// ---- AgentDiscovery ----

void AgentDiscovery::Initialize() {
  // Runs the setup of every available family that has a handler; when the family list fails, none
  // runs. The default family is the first listed one with bit 2 set, and once set it stays. The
  // thread count comes from YRQ_DISCOVER_THREADS, default 5.
  RAS1_ENTRY("AgentDiscovery::Initialize");
  uint16_t families[kMaxFamilies];
  uint32_t count = kMaxFamilies, st = 0;
  socket__valid_families(&count, families, &st);
  if (st) {
    RAS1_LINE(kError, "Unable to find valid families, st=%x", st);
    count = 0;
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (const FamilyHandler* h = HandlerFor(families[i])) h->setup();
    if (!g_defaultFamily && (families[i] & 2)) g_defaultFamily = families[i];
  }
  g_threads = IntSetting("YRQ_DISCOVER_THREADS", "5");
  YRQ_DynamicLibrary* lib = YRQ_CreateDynamicLibrary();
  if (lib->LoadLibrary(LibraryPath().c_str()) == 0) {
    g_start = reinterpret_cast<StartEntry>(lib->GetSymbol("YUQS_StartLocalNetworkDiscovery"));
    g_stop = reinterpret_cast<StopEntry>(lib->GetSymbol("YUQS_StopLocalNetworkDiscovery"));
  }
  delete lib;
}

// A thread count of 0 takes g_threads; this constructor sends REGISTER.
AgentDiscovery::AgentDiscovery(int threads, uint16_t family)
    : ThreadPool(threads ? threads : g_threads) {
  Setup("REGISTER(", threads, family);
}

// The unnamed first int only selects this constructor, which sends REGISTER_UMSG.
AgentDiscovery::AgentDiscovery(int, int threads, uint16_t family) : ThreadPool(threads ? threads : g_threads) {
  Setup("REGISTER_UMSG(", threads, family);
}

void AgentDiscovery::Setup(const char* keyword, int, uint16_t family) {
  _family = family ? family : g_defaultFamily;
  _handler = HandlerFor(_family);
  const char* proxy = VXGT_reg_family_name(_family);
  snprintf(_command, sizeof _command, "%s%s)", keyword, proxy ? proxy : "");
  memset(&_table, 0, sizeof _table);
  strcpy(_table.application, "YRQ");
  strcpy(_table.table, "YGTCOMMAND");
  memset(&_definition, 0, sizeof _definition);
  _definition.sampleType = kSampleOnDemand;
  _thresholds = new Proxy_ArrayFilter;
  _key = {0, 0};
  ywh_mutex_init(&_mutex, nullptr);
}

AgentDiscovery::~AgentDiscovery() {
  delete _thresholds;
  ywh_mutex_destroy(&_mutex);
}

// The pool takes the host. Pending is raised by the whole range before the first task is queued,
// so a task finishing early cannot bring it to zero and delete the host while the rest are still
// being queued. A range of 0 deletes the host and returns 0; a failed Enqueue returns its status
// at once.
int AgentDiscovery::Queue(DiscoveryHost* host) {
  host->SetOwner(this);
  int range = host->Range();
  if (range <= 0) {
    delete host;
    return 0;
  }
  ywh_mutex_lock(&_mutex);
  host->Pending() += range;
  ywh_mutex_unlock(&_mutex);
  for (int i = 0; i < range; ++i) {
    int st = Enqueue(FindAgent, host);
    if (st) {
      ywh_mutex_lock(&_mutex);
      bool last = --host->Pending() == 0;
      ywh_mutex_unlock(&_mutex);
      if (last) delete host;
      return st;
    }
  }
  return 0;
}

// Resolves the name in the pool's family into the host's address; a failure deletes the host and
// returns the status. A null name probes this host itself.
int AgentDiscovery::AddHost(const char* name) {
  RAS1_ENTRY("AgentDiscovery::AddHost");
  if (!_handler) return VXAGF_NO_MEMORY;
  DiscoveryHost* host = _handler->fromName(name);
  uint32_t st = 0;
  host->AddressLength() = sizeof host->Address();
  socket__from_name(_family, host->Name(), static_cast<uint32_t>(strlen(host->Name())), 0, &host->Address(),
                    &host->AddressLength(), &st);
  if (st) {
    delete host;
    return static_cast<int>(st);
  }
  return Queue(host);
}

// The record's address is taken as it is, without resolving.
int AgentDiscovery::AddHost(RegBind* record) {
  if (!_handler) return VXAGF_NO_MEMORY;
  return Queue(_handler->fromRecord(record));
}

// Each task takes its port under the pool mutex, so the tasks of one host, running on different
// workers, get distinct ports; the call itself runs unlocked so probes overlap. The CallAgent
// status is not used.
void AgentDiscovery::FindAgent(void* arg) {
  auto* host = static_cast<DiscoveryHost*>(arg);
  AgentDiscovery* d = host->Owner();
  ywh_mutex_lock(&d->_mutex);
  uint32_t port = host->NextPort();
  ywh_mutex_unlock(&d->_mutex);
  d->CallAgent(host, port);
  ywh_mutex_lock(&d->_mutex);
  bool last = --host->Pending() == 0;
  ywh_mutex_unlock(&d->_mutex);
  if (last) delete host;
}

// Probes one port on a copy of the host's address; port 0 keeps the address's own port. A failed
// port set or bind skips the call, an exception in the call becomes its status, and the handle is
// freed after a successful bind.
uint32_t AgentDiscovery::CallAgent(DiscoveryHost* host, uint32_t port) {
  RAS1_ENTRY("AgentDiscovery::CallAgent");
  socket__addr_t a;
  uint32_t len = host->AddressLength(), st = 0;
  memcpy(&a, &host->Address(), sizeof a);
  if (port) socket__set_port(&a, &len, port, &st);
  RAS1_LINE(kFlow, "Trying port %u on host %s.", port, host->Name());
  handle_t h = nullptr;
  if (st == 0) rpc__bind(&uuid__nil, &a, len, &h, &st);
  if (st == 0) {
    RequestKey key = _key;
    uint32_t fault = yrs::Protect([&] {
      AGF_NCS_StartAgent(h, 0, &key, &_table, host->Name(), &_definition, static_cast<uint16_t>(strlen(_command)),
                         _command, _thresholds, &st);
    });
    if (fault) {
      RAS1_LINE(kError, "AGF_NCS_StartAgent raised exception %x.", fault);
      st = fault;
    }
    uint32_t s2;
    rpc__free_handle(h, &s2);
  }
  if (st) RAS1_LINE(kFlow, "CallAgent ending with status = %x", st);
  return st;
}

namespace {
void StopTask(void* pool) { static_cast<AgentDiscovery*>(pool)->Stop(); }
}  // namespace

// The caller must not use the object after Done, since it may already be deleted.
void AgentDiscovery::Done() {
  // Behind the probes already queued; a pool without workers stops (and goes) at once.
  if (Workers() == 0) {
    delete this;
    return;
  }
  Enqueue(StopTask, this);
}

// Turns each available family's own network address into a name and takes the text after the first
// ":" as the host name. Returns 0 at the first name with a colon, 1 when none had one, and the
// status of any failing call, which ends the search instead of trying the next family.
int AgentDiscovery::DeriveHostname(DiscoveryHost* host) {
  RAS1_ENTRY("AgentDiscovery::DeriveHostname");
  uint16_t families[kMaxFamilies];
  uint32_t count = kMaxFamilies, st = 0;
  socket__valid_families(&count, families, &st);
  if (st) {
    RAS1_LINE(kError, "Call to socket__valid_families() failed!\n");
    return static_cast<int>(st);
  }
  for (uint32_t i = 0; i < count; ++i) {
    socket__net_addr_t net = 0;
    socket__inq_my_netaddr(families[i], &net, &st);
    if (st) {
      RAS1_LINE(kError, "Call to socket__inq_my_netaddr() failed!\n");
      return static_cast<int>(st);
    }
    socket__addr_t a{};
    a.family = families[i];
    uint32_t len = sizeof a;
    socket__set_netaddr(&a, &len, net, &st);
    if (st) {
      RAS1_LINE(kError, "Call to socket__set_netaddr() failed!\n");
      return static_cast<int>(st);
    }
    char name[socket__name_max];
    uint32_t nl = sizeof name, port = 0;
    socket__to_name(&a, len, name, &nl, &port, &st);
    if (st) {
      RAS1_LINE(kError, "Call to socket__to_name() failed!\n");
      return static_cast<int>(st);
    }
    const char* colon = strchr(name, ':');
    if (!colon) continue;
    // Writes through the name getter, at most 128 characters and a terminator.
    snprintf(const_cast<char*>(host->Name()), 129, "%s", colon + 1);
    RAS1_LINE(kFlow, "Derived <%s> as the hostname.", host->Name());
    return 0;
  }
  return 1;
}

// ---- auto-discovery ----

int YRQS_InitiateAutoDiscovery(const char* network, const char* netmask, uint32_t interval) {
  // Returns 3 when already running, 4 when YRQ_AUTODISCOVER begins with N or n or the start entry
  // is missing, else the thread-create status. Arguments win over YRQ_AUTODISC_NETWORK,
  // YRQ_AUTODISC_NETMASK and YRQ_AUTODISC_INTERVAL; an interval of 0 with the variable unset stays
  // 0. g_autoMutex is held throughout, so start and stop cannot overlap.
  RAS1_ENTRY("YRQS_InitiateAutoDiscovery");
  ywh_mutex_lock(&g_autoMutex);
  if (g_auto) {
    ywh_mutex_unlock(&g_autoMutex);
    return 3;
  }
  const char* on = BSS1_GetEnv("YRQ_AUTODISCOVER", "Y");
  if ((on && (on[0] == 'N' || on[0] == 'n')) || !g_start) {
    ywh_mutex_unlock(&g_autoMutex);
    return 4;
  }
  g_auto = new AgentDiscovery(0, 0);
  // The probe of this host itself is queued first, before any reported node.
  g_auto->AddHost(static_cast<const char*>(nullptr));
  memset(&g_parms, 0, sizeof g_parms);
  g_parms.word[0] = reinterpret_cast<void*>(NetworkNodeDiscoveredCallback);
  const char* net = network ? network : BSS1_GetEnv("YRQ_AUTODISC_NETWORK", nullptr);
  const char* mask = netmask ? netmask : BSS1_GetEnv("YRQ_AUTODISC_NETMASK", nullptr);
  g_parms.word[1] = net ? strdup(net) : nullptr;
  g_parms.word[2] = mask ? strdup(mask) : nullptr;
  uint32_t every = interval ? interval : static_cast<uint32_t>(IntSetting("YRQ_AUTODISC_INTERVAL", "0"));
  g_parms.word[3] = reinterpret_cast<void*>(static_cast<uintptr_t>(every));
  g_parms.word[7] = nullptr;
  // On failure the strings are freed and g_auto cleared, so a later call can start again.
  int st = ywh_create(&g_autoThread, nullptr, g_start, &g_parms);
  if (st) {
    RAS1_LINE(kError, "Unable to create discover thread: %d", st);
    free(g_parms.word[1]);
    free(g_parms.word[2]);
    g_auto->Done();
    g_auto = nullptr;
  }
  ywh_mutex_unlock(&g_autoMutex);
  return st;
}

int NetworkNodeDiscoveredCallback(YUQS_NodeRecord* node) {
  RAS1_ENTRY("NetworkNodeDiscoveredCallback");
  const char* t[5];
  for (int i = 0; i < 5; ++i) t[i] = node && node->text[i] ? node->text[i] : "";
  RAS1_LINE(kFlow, "Discovered [%s] [%s] [%s] [%s] [%s]\n", t[0], t[1], t[2], t[3], t[4]);
  const char* name = t[0][0] ? t[0] : t[1];
  auto* record = new KnownNodeBind(name, 0, 0, "");
  int st = AGF_AddRegistration(nullptr, record);
  AGF_NotifyRegistration(record, kKnownFlag);
  // A name the list holds as another kind keeps that record; this one is nobody's.
  if (st != kRegAdded) delete record;
  std::string host = std::string("#") + t[1];
  if (g_auto) g_auto->AddHost(host.c_str());
  if (node) node->word = 0;
  return st;
}

int YRQS_StopAutoDiscovery() {
  // Returns 2 when nothing runs or the stop entry is missing. The thread is joined before g_parms'
  // strings are freed, because the thread reads them.
  RAS1_ENTRY("YRQS_StopAutoDiscovery");
  ywh_mutex_lock(&g_autoMutex);
  if (!g_auto || !g_stop) {
    ywh_mutex_unlock(&g_autoMutex);
    return 2;
  }
  g_stop();
  ywh_join(g_autoThread, nullptr);
  free(g_parms.word[1]);
  free(g_parms.word[2]);
  g_auto->Done();
  g_auto = nullptr;
  ywh_mutex_unlock(&g_autoMutex);
  return 0;
}
