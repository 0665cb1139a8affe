// An agent for the proxy's and agtnote's tests. It serves AgentInterface on a loopback port
// (the first free one of --port P --range N, or any free one), prints its address
// ("ip:#127.0.0.1[port]") and records every call to the --record file, one line each:
//
//   START<TAB>key=1,0<TAB>table=YRQ.YGTCOMMAND<TAB>node=<TAB>type=3<TAB>text=...<TAB>filter=1,1,78,77
//       [<TAB>triplet=CLCMD,1,trace:a b ]
//   MESSAGE<TAB>severity=...<TAB>message=...              (a "MESSAGE(" text as a message row)
//   STOP<TAB>key=5,9
//
// A "REGISTER(" or "REGISTER_UMSG(" text makes it register (AGF_NCS_Register) as --node at
// the proxy address inside the parentheses. Instructions holding "SAMPLE(n,len)" make it
// send n rows of len bytes (byte i of row r is r + i) to the proxy it registered with, and
// "STOPPED(reason)" an AGF_Stopped; both after the start's reply.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "agent/messaging/proxy/ygtpmsg.h"
#include "platform/file.h"
#include "runtime/ynw/fault.h"
#include "runtime/ynw/socket.h"
#include "runtime/ynw/uuid.h"
#include "tests/doubles/agentwire.h"

namespace {

// Path of the record file; when it is empty, Record writes nothing.
std::string g_record;
std::string g_node = "agentdouble";
std::string g_affinity;
// Filled in main once a port is bound, and sent to the proxy when registering.
uint32_t g_port = 0;
uint32_t g_version = 2;
uint32_t g_caps = 0;
// Proxy of the latest registration; RegisterAt's thread writes it and Callbacks' thread reads it,
// both under g_mutex.
std::string g_proxy;
// Also serializes Record, so lines from the detached threads never interleave.
std::mutex g_mutex;
MessageList* g_messages = nullptr;

// Opens the file for append once per line; a failed open drops the line silently.
void Record(const std::string& line) {
  std::lock_guard<std::mutex> hold(g_mutex);
  if (g_record.empty()) return;
  platform::File f;
  if (f.OpenAppend(g_record) != ERROR_SUCCESS) return;
  f.Write(line + "\n");
}

// Turns tabs and newlines into \t and \n so that a text stays inside one tab-separated record
// line.
std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

// Resolves the address and binds an RPC handle to it with the nil UUID, returning nullptr if
// either step fails; the caller frees the handle.
handle_t Bind(const std::string& address) {
  socket__addr_t a;
  uint32_t len = sizeof a, st = 0;
  socket__from_name(socket__unspec, address.c_str(), uint32_t(address.size()), 0, &a, &len, &st);
  if (st) return nullptr;
  handle_t h = nullptr;
  rpc__bind(&uuid__nil, &a, len, &h, &st);
  return st ? nullptr : h;
}

// Runs on its own detached thread. The recorded status is the fault caught by ynw_protect when
// there was one, else the call's status, and g_proxy is set whatever that status.
void RegisterAt(std::string proxy) {
  handle_t h = Bind(proxy);
  if (!h) {
    Record("REGISTER_FAILED\tproxy=" + proxy);
    return;
  }
  uint32_t st = 0;
  uint32_t fault = ynw_protect([&] { st = agentwire::Register(h, g_node, g_affinity, g_port, g_version, g_caps); });
  {
    std::lock_guard<std::mutex> hold(g_mutex);
    g_proxy = proxy;
  }
  Record("REGISTERED\tproxy=" + proxy + "\tstatus=" + std::to_string(fault ? fault : st));
  uint32_t s2;
  rpc__free_handle(h, &s2);
}

// Pauses 50 ms so that OnStart's reply normally goes first, then uses the latest registered proxy;
// with none registered yet, nothing is sent.
void Callbacks(agentwire::StartCall call) {
  usleep(50 * 1000);
  std::string proxy;
  {
    std::lock_guard<std::mutex> hold(g_mutex);
    proxy = g_proxy;
  }
  handle_t h = proxy.empty() ? nullptr : Bind(proxy);
  if (!h) return;
  std::string sample = agentwire::Inside(call.text, "SAMPLE(");
  if (!sample.empty()) {
    // For "SAMPLE(2,3)" the rows are 0,1,2 and 1,2,3; a number sscanf cannot read stays 0, so no
    // bytes are sent.
    unsigned n = 0, len = 0;
    sscanf(sample.c_str(), "%u,%u", &n, &len);
    std::vector<uint8_t> rows(size_t(n) * len);
    for (unsigned r = 0; r < n; ++r)
      for (unsigned i = 0; i < len; ++i) rows[size_t(r) * len + i] = static_cast<uint8_t>(r + i);
    uint32_t st = 0;
    uint32_t fault = ynw_protect([&] { st = agentwire::Sample(h, call.key, call.key.proxyHandle, len, n, rows); });
    Record("SAMPLE_SENT\tstatus=" + std::to_string(fault ? fault : st));
  }
  std::string stopped = agentwire::Inside(call.text, "STOPPED(");
  if (!stopped.empty()) {
    uint32_t st = 0;
    // The reason is read as a decimal number, and text without digits gives 0.
    uint32_t fault = ynw_protect([&] { st = agentwire::Stopped(h, call.key, uint32_t(strtoul(stopped.c_str(), nullptr, 10))); });
    Record("STOPPED_SENT\tstatus=" + std::to_string(fault ? fault : st));
  }
  uint32_t s2;
  rpc__free_handle(h, &s2);
}

// The call is recorded before the agent handle is assigned, so the line shows the handle as
// received; each start then gets the next number from 100 up.
uint32_t OnStart(agentwire::StartCall& c) {
  static uint32_t next = 100;
  std::string line = "START\tkey=" + std::to_string(c.key.proxyHandle) + "," + std::to_string(c.key.agentHandle) +
                     "\ttable=" + c.application + "." + c.table + "\tnode=" + c.node +
                     "\ttype=" + std::to_string(c.def.sampleType) + "\ttext=" + Escape(c.text) +
                     "\tfilter=" + std::to_string(c.filterType) + "," + std::to_string(c.planLen) + "," +
                     std::to_string(c.litLen) + "," + std::to_string(c.lastByte);
  if (c.filterType == kFilterArray) {
    // Reads at most planLen triplets, and only those lying wholly inside the filter bytes.
    for (uint16_t i = 0; i < c.planLen && size_t(i + 1) * kTripletSize <= c.filterBytes.size(); ++i) {
      ThresholdTriplet t;
      memcpy(&t, c.filterBytes.data() + size_t(i) * kTripletSize, sizeof t);
      // Forces terminators before the fields are appended as C strings.
      t.column[11] = '\0';
      t.value[63] = '\0';
      line += std::string("\ttriplet=") + t.column + "," + std::to_string(t.oper) + "," + t.value;
    }
  }
  Record(line);
  c.key.agentHandle = next++;
  // When both forms appear, the REGISTER_UMSG form is used.
  std::string reg = agentwire::Inside(c.text, "REGISTER_UMSG(");
  if (reg.empty()) reg = agentwire::Inside(c.text, "REGISTER(");
  if (!reg.empty()) std::thread(RegisterAt, reg).detach();
  if (c.text.rfind("MESSAGE(", 0) == 0) {
    size_t end = c.text.rfind(")SENDTO(");
    // The keywords run from just after the 8 characters of "MESSAGE(" up to the last ")SENDTO(",
    // or to the end when there is none.
    std::string keywords = c.text.substr(8, end == std::string::npos ? std::string::npos : end - 8);
    MessageRow row;
    // The row is filled with blanks before parsing; field() then cuts trailing blanks from its
    // fixed-width fields.
    memset(&row, ' ', sizeof row);
    std::vector<char> buf(keywords.begin(), keywords.end());
    buf.push_back('\0');
    ParseMessage(buf.data(), &row);
    StoreMessage(g_messages, &row);
    auto field = [](const char* p, size_t n) {
      std::string s(p, n);
      while (!s.empty() && s.back() == ' ') s.pop_back();
      return s;
    };
    Record("MESSAGE\tseverity=" + field(row.severity, 16) + "\tcategory=" + field(row.category, 16) +
           "\tmessage=" + Escape(field(row.message, 256)));
  }
  if (c.text.find("SAMPLE(") != std::string::npos || c.text.find("STOPPED(") != std::string::npos)
    std::thread(Callbacks, c).detach();
  return 0;
}

uint32_t OnStop(RequestKey& key) {
  Record("STOP\tkey=" + std::to_string(key.proxyHandle) + "," + std::to_string(key.agentHandle));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  uint32_t base = 0, range = 1;
  // Options come in pairs, so an unknown option or a last one without a value is skipped; --caps
  // also accepts hex with 0x.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string o = argv[i];
    if (o == "--port") base = uint32_t(atoi(argv[i + 1]));
    else if (o == "--range") range = uint32_t(atoi(argv[i + 1]));
    else if (o == "--node") g_node = argv[i + 1];
    else if (o == "--record") g_record = argv[i + 1];
    else if (o == "--affinity") g_affinity = argv[i + 1];
    else if (o == "--caps") g_caps = uint32_t(strtoul(argv[i + 1], nullptr, 0));
  }
  g_messages = new MessageList;
  uint32_t st = 0;
  socket__addr_t a;
  uint32_t len = 0;
  bool bound = false;
  // Without --port, any free port is taken.
  if (base == 0) {
    len = sizeof a;
    rpc__use_family(socket__internet, &a, &len, &st);
    bound = st == 0;
  }
  // Otherwise ports base to base+range-1 are tried in turn, e.g. --port 7000 --range 3 tries 7000,
  // 7001 and 7002.
  for (uint32_t p = base; base != 0 && !bound && p < base + range; ++p) {
    rpc__if_spec_t at = AgentInterface_v131_if_spec;
    at.port[socket__internet] = static_cast<uint16_t>(p);
    len = sizeof a;
    rpc__use_family_wk(socket__internet, &at, &a, &len, &st);
    bound = st == 0;
  }
  if (!bound) {
    fprintf(stderr, "agentdouble: no port, status %x\n", st);
    return 2;
  }
  char host[socket__name_max];
  uint32_t hl = sizeof host;
  // g_port is filled here, before any start can trigger a registration that sends it.
  socket__to_numeric_name(&a, len, host, &hl, &g_port, &st);
  agentwire::Serve(OnStart, OnStop, &st);
  if (st) {
    fprintf(stderr, "agentdouble: register %x\n", st);
    return 2;
  }
  // Printed and flushed only after Serve succeeds, so a parent reading stdout gets the address
  // before listening begins.
  printf("%s[%u]\n", host, g_port);
  fflush(stdout);
  rpc__listen(8, &st);
  return 0;
}
