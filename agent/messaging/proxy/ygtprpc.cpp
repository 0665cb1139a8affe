/*
 * Provides the RPC transport for proxy requests, on both the calling and the receiving side.
 * RPCBind is a registration record that holds an agent's socket address and an RPC binding handle;
 * it is built from an address or read from a registration file, and rebinds when a newer
 * registration arrives. Each record makes one RPCRequestImp per request, which starts or stops the
 * agent over that binding, wraps the call in yrs::Protect, and reports the outcome through
 * startFailed/Started or StopFailed/Stopped. The manager functions receive the agent's calls back;
 * they find the per-node request by its proxy handle, hold a use on it, and release it with
 * BaseDrop.
 */
#include "agent/messaging/proxy/ygtprpc.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "agent/messaging/proxy/internal/ygtptrc.h"
#include "agent/messaging/proxy/ygtpreq.h"
#include "agent/messaging/ygtbulck.h"
#include "agent/messaging/ygtbureg.h"
#include "platform/file.h"
#include "runtime/ynw/socket.h"
#include "runtime/ynw/uuid.h"
#include "runtime/yrs/pfm1.h"

RAS1_UNIT("ygtprpc");

using namespace agtproxy::internal;

// ---- RPCBind ----

RPCBind::RPCBind(const char* node) : RegBind(node, 0, 0, ""), _binding(nullptr), _length(0) {
  // The record starts with length 0 and no binding, so BindHandle reports ynw_s_bad_addr until an
  // address is filled in; RPCBind_FromFile relies on this.
  memset(&_address, 0, sizeof _address);
}

RPCBind::RPCBind(const char* node, uint32_t version, uint32_t capabilities, const char* affinity,
                 const socket__addr_t* address, uint32_t length)
    : RegBind(node, version, capabilities, affinity), _binding(nullptr), _length(0) {
  RAS1_ENTRY("RPCBind::RPCBind");
  memset(&_address, 0, sizeof _address);
  // The address is copied only when it is non-null, non-empty and fits; otherwise _length stays 0,
  // binding fails and MarkBound is not called, so the record stays unbound.
  if (address && length && length <= sizeof _address) {
    memcpy(&_address, address, length);
    _length = length;
  }
  uint32_t st = BindHandle(&_binding, &uuid__nil);
  if (st == 0) MarkBound();
}

// Always returns the new record, which the caller owns, even on failure. A base-field error comes
// back as its status, and a missing address line as AGF_REGFILE_ENTRY. An unparseable address
// keeps status 0 but leaves the record unbound with length 0, so later starts fail with
// AGF_BINDING_NOT_BOUND and make no call.
RPCBind* RPCBind::RPCBind_FromFile(platform::File& file, int* status) {
  RAS1_ENTRY("RPCBind::RPCBind_FromFile");
  auto* r = new RPCBind("");
  *status = r->RegBind_FromFile(file);
  if (*status) return r;
  std::string line;
  if (file.ReadLine(line) != ERROR_SUCCESS) {
    *status = static_cast<int>(AGF_REGFILE_ENTRY);
    return r;
  }
  // The address text is cut to 256 characters before it is parsed.
  if (line.size() > 256) line.resize(256);
  uint32_t len = sizeof r->_address, st = 0;
  socket__from_name(socket__unspec, line.c_str(), static_cast<uint32_t>(line.size()), 0, &r->_address, &len, &st);
  if (st) {
    RAS1_LINE(kError, "Invalid socket address: %s, status=%x", line.c_str(), st);
    r->_length = 0;
    return r;
  }
  r->_length = len;
  if (r->BindHandle(&r->_binding, &uuid__nil) == 0) r->MarkBound();
  return r;
}

RPCBind::~RPCBind() {
  if (_binding) {
    uint32_t st;
    rpc__free_handle(_binding, &st);
  }
}

// The status begins as ynw_s_bad_addr, so a record with no address fails without calling
// rpc__bind. On any failure *out is reset to null, which lets callers test the handle itself.
uint32_t RPCBind::BindHandle(handle_t* out, const uuid__t* object) {
  RAS1_ENTRY("RPCBind::BindHandle");
  *out = nullptr;
  uint32_t st = ynw_s_bad_addr;
  if (_length) rpc__bind(object, &_address, _length, out, &st);
  PrintSelf();
  if (st) {
    RAS1_LINE(kError, "Call to rpc__bind() failed with error: %x\n ", st);
    *out = nullptr;
  }
  return st;
}

void RPCBind::PrintSelf() {
  RAS1_ENTRY("RPCBind::PrintSelf");
  // Formats the address only when flow tracing is on and an address is set.
  if (!(RAS1__flags & kFlow) || !_length) return;
  char name[socket__name_max];
  uint32_t nl = sizeof name, port = 0, st = 0;
  socket__to_numeric_name(&_address, _length, name, &nl, &port, &st);
  if (st == 0) RAS1_LINE(kFlow, "Binding handle to socket: %s[%u]\n", name, port);
}

RequestImp* RPCBind::MakeRequest(ProxyRequest* owner) { return new RPCRequestImp(NodeName(), owner, this); }

// When the newer record has an address, the existing binding is retargeted in place, or a binding
// is created if none exists, and then the address is copied. When it has none, the old address and
// binding are kept. Bound is marked under the registration lock and only if a binding now exists.
void RPCBind::Update(RegBind* newer) {
  RAS1_ENTRY("RPCBind::Update");
  auto* n = static_cast<RPCBind*>(newer);
  if (n->_length) {
    uint32_t st = 0;
    if (_binding) {
      rpc__set_binding(_binding, &n->_address, n->_length, &st);
    } else {
      rpc__bind(&uuid__nil, &n->_address, n->_length, &_binding, &st);
    }
    if (st) RAS1_LINE(kError, "Call to rpc__bind() failed with error: %x\n ", st);
    memcpy(&_address, &n->_address, n->_length);
    _length = n->_length;
  }
  NewBindAddress(newer);
  VXAGF_LockMutex hold(AGF_RegistrationLock());
  if (_binding) MarkBound();
}

const char* RPCBind::ProxyAddress() {
  if (!_length) return nullptr;
  return VXGT_reg_family_name(_address.family);
}

// Tries the resolved name first and falls back to the numeric form, then returns the text after
// the first colon. Output is capped at the smaller of size and 100 bytes, terminator included:
// with size 256, at most 99 characters are kept. Returns 1 when there is no address, both
// conversions fail, or the name has no colon.
int RPCBind::HostName(char* buffer, int size) {
  if (size <= 0) return 1;
  buffer[0] = '\0';
  if (!_length) return 1;
  char name[socket__name_max];
  uint32_t nl = sizeof name, port = 0, st = 0;
  socket__to_name(&_address, _length, name, &nl, &port, &st);
  if (st) {
    nl = sizeof name;
    socket__to_numeric_name(&_address, _length, name, &nl, &port, &st);
    if (st) return 1;
  }
  const char* colon = strchr(name, ':');
  if (!colon) return 1;
  int keep = size < 100 ? size : 100;
  snprintf(buffer, static_cast<size_t>(keep), "%s", colon + 1);
  return 0;
}

int RPCBind::NodeAddress(char* buffer, int size) {
  RAS1_ENTRY("RPCBind::NodeAddress");
  if (size <= 0) return 1;
  buffer[0] = '\0';
  if (!_length) return 1;
  char name[socket__name_max];
  uint32_t nl = sizeof name, port = 0, st = 0;
  socket__to_numeric_name(&_address, _length, name, &nl, &port, &st);
  if (st) return 1;
  snprintf(buffer, static_cast<size_t>(size), "%s", name);
  char tail[16];
  snprintf(tail, sizeof tail, "[%u]", port);
  size_t need = strlen(buffer) + strlen(tail) + 1;
  if (need > static_cast<size_t>(size)) {
    RAS1_LINE(kError, "Not enough space to add port, passed %u need %u.", static_cast<unsigned>(size),
              static_cast<unsigned>(need));
    return 1;
  }
  strcat(buffer, tail);
  RAS1_LINE(kFlow, "Hostaddr=%s", buffer);
  return 0;
}

// After the base fields, writes one address line in the name[port] form; a record with no address
// writes "[0]".
int RPCBind::writeRegistration(platform::File& file) {
  RAS1_ENTRY("RPCBind::writeRegistration");
  int st = RegBind::writeRegistration(file);
  if (st) return st;
  char name[socket__name_max] = "";
  uint32_t nl = sizeof name, port = 0, s = 0;
  if (_length) socket__to_numeric_name(&_address, _length, name, &nl, &port, &s);
  char line[socket__name_max + 16];
  snprintf(line, sizeof line, "%s[%u]\n", s ? "" : name, port);
  if (file.Write(line) != ERROR_SUCCESS) {
    RAS1_LINE(kError, "Error writing node %s to  registration file: %d", NodeName(), EIO);
    return EIO;
  }
  return 0;
}

// Compares only the network address and the family, never the port. Returns false when either side
// has no address or either inquiry fails.
bool RPCBind::SameHost(const socket__addr_t* address, uint32_t length) const {
  if (!_length || !address || !length) return false;
  uint32_t st = 0;
  socket__net_addr_t a = 0, b = 0;
  socket__inq_netaddr(&_address, _length, &a, &st);
  if (st) return false;
  socket__inq_netaddr(address, length, &b, &st);
  if (st) return false;
  return a == b && _address.family == address->family;
}

// ---- the RPC per-node request ----

RPCRequestImp::RPCRequestImp(const char* node, ProxyRequest* owner, RPCBind* record)
    : RequestImp(node, owner), _record(record), _commFailure(0), _bindUsed(0) {}

void RPCRequestImp::PrintSelf() {
  RAS1_ENTRY("RPCRequestImp::PrintSelf");
  RequestImp::PrintSelf();
  if (!(RAS1__flags & kFlow) || !_record || !_record->Binding()) return;
  socket__addr_t a;
  uint32_t len = sizeof a, st = 0, port = 0;
  rpc__inq_binding(_record->Binding(), &a, &len, &st);
  char name[socket__name_max] = "";
  uint32_t nl = sizeof name;
  if (st == 0) socket__to_name(&a, len, name, &nl, &port, &st);
  if (st) {
    RAS1_LINE(kFlow, "socket__to_name failed, stcode = %x", st);
    return;
  }
  RAS1_LINE(kFlow, "RPC request <%u> to node %s address %s[%d]", _key.proxyHandle, _node, name,
            static_cast<int>(port));
}

// Clears the agent handle first, so a nonzero handle afterwards shows the agent accepted. The
// request is refused without a call if it has no owner or the owner's filter returns 1. With a
// subnode list, the owner builds node-specific instructions, which are freed at the end; otherwise
// the shared text is sent. Exactly one of startFailed or Started follows, depending on status.
uint32_t RPCRequestImp::requestStart() {
  RAS1_ENTRY("RPCRequestImp::requestStart");
  PrintSelf();
  _key.agentHandle = 0;
  uint32_t status = 0;
  char* built = nullptr;
  if (!_owner || _owner->FilterTarget(_record, _subnodes) == 1) {
    status = AGF_REQ_TARGET_REFUSED;
  } else {
    AGF_NCS_Thresholds* filter = _owner->ThresholdsFor(_record);
    if (_subnodes) built = _owner->BuildInstructionsForNode(this, 0);
    const char* text = built ? built : _owner->Instructions();
    size_t len = text ? strlen(text) : 0;
    // The length goes out as 16 bits, so a 70000-byte text is sent as its first 65534 bytes.
    if (len > 0xFFFE) len = 0xFFFE;
    _bindUsed = _record->RegistrationTime();
    _commFailure = 0;
    if (!_record->BindUsed() || !_record->Binding()) {
      RAS1_LINE(kFlow, "RPC handle is inactive.\n");
      status = AGF_BINDING_NOT_BOUND;
    } else {
      // Protect returns a nonzero code if the call raised, and that code replaces the status.
      uint32_t fault = yrs::Protect([&] {
        AGF_NCS_StartAgent(_record->Binding(), 0, &_key, &_owner->Table_Id(), _node, &_owner->Definition(),
                           static_cast<uint16_t>(len), text, filter, &status);
      });
      if (fault) {
        RAS1_LINE(kError, "AGF_NCS_StartAgent raised exception %x.", fault);
        status = fault;
      }
    }
  }
  // Comm failures are flagged separately from refusals by the agent.
  if (status && ynw_is_comm_failure(status)) _commFailure = 1;
  if (status) startFailed(status);
  else Started();
  free(built);
  return status;
}

// Mirrors requestStart: an unbound record yields AGF_BINDING_NOT_BOUND with no call, and the
// outcome ends in StopFailed or Stopped(0).
uint32_t RPCRequestImp::requestStop() {
  RAS1_ENTRY("RPCRequestImp::requestStop");
  PrintSelf();
  _bindUsed = _record->RegistrationTime();
  _commFailure = 0;
  uint32_t status = 0;
  if (!_record->BindUsed() || !_record->Binding()) {
    RAS1_LINE(kFlow, "RPC handle is inactive.\n");
    status = AGF_BINDING_NOT_BOUND;
  } else {
    uint32_t fault = yrs::Protect([&] { AGF_NCS_StopAgent(_record->Binding(), &_key, &status); });
    if (fault) {
      RAS1_LINE(kError, "AGF_NCS_StopAgent raised exception %x.", fault);
      status = fault;
    }
  }
  if (status && ynw_is_comm_failure(status)) _commFailure = 1;
  if (status) StopFailed(status);
  else Stopped(0);
  return status;
}

// ---- managers ----

unsigned AGF_RegisterWithControllerInit() {
  // Creates the registration list before the manager is registered, so that incoming Register
  // calls have a list to add to. Returns the first failure, or else the load status.
  RAS1_ENTRY("AGF_RegisterWithControllerInit");
  AGF_CreateRegistrationList();
  static ProxyInterface_epv_t managers = {AGF_NCS_Register, AGF_Stopped, AGF_NCS_Sample, AGF_Register_Subnode,
                                          AGF_NCS_NodeLookup};
  unsigned st = 0;
  VXGT_reg_register_mgr(&uuid__nil, &uuid__nil, &ProxyInterface_v131_if_spec, ProxyInterface_server_epv, &managers,
                        "", 0, 0, VXGT_REG_NO_BROKER, &st);
  if (st) {
    RAS1_LINE(kError, "Cannot register proxy interface, rc=%d", static_cast<int>(st));
    return st;
  }
  VXGT_reg_load(&st);
  return st;
}

// UseRequestImp holds a use on the request, which BaseDrop releases after Stopped; an unknown
// handle is answered with AGF_REQ_NOT_FOUND.
uint32_t AGF_Stopped(handle_t, RequestKey* key, uint32_t reason) {
  RAS1_ENTRY("AGF_Stopped");
  RequestImp* imp = UseRequestImp(key->proxyHandle);
  if (!imp) {
    RAS1_LINE(kDetail, "Stopped command arrived with no matching request.");
    return AGF_REQ_NOT_FOUND;
  }
  RAS1_LINE(kDetail, "Request %s <%u,%u> on node <%s> stopped, reason <%u>.", imp->Owner()->Definition().name,
            key->proxyHandle, key->agentHandle, imp->NodeName(), reason);
  imp->Stopped(reason);
  imp->BaseDrop();
  return 0;
}

uint32_t AGF_NCS_Sample(handle_t, RequestKey* key, AGF_NCS_Sample_Data_t* data) {
  RAS1_ENTRY("AGF_NCS_Sample");
  RequestImp* imp = UseRequestImp(key->proxyHandle);
  if (!imp) {
    RAS1_LINE(kDetail, "Sample <%u,%u> arrived with no matching request.", key->proxyHandle, key->agentHandle);
    return AGF_REQ_NOT_FOUND;
  }
  ProxyRequest* owner = imp->Owner();
  RAS1_LINE(kDetail, "Rcvd %d rows sz %d tbl %.12s.%.12s req %s <%u,%u> node <%s>", static_cast<int>(data->rowCount),
            static_cast<int>(data->rowLength), owner->Table_Id().application, owner->Table_Id().table,
            owner->Definition().name, key->proxyHandle, key->agentHandle, imp->NodeName());
  // DataArrived now owns the row buffer, and nulling data->rows leaves the incoming structure no
  // longer pointing at it.
  uint8_t* rows = data->rows;
  data->rows = nullptr;  // taken over
  imp->DataArrived(rows, data->rowLength, data->rowCount);
  // The agent's reply is this check's status rather than a fixed 0.
  uint32_t st = imp->checkForStaleBinding();
  imp->BaseDrop();
  return st;
}

// Passes the cursor and the limits straight to the registration lookup; the lookup record argument
// is not used.
uint32_t AGF_NCS_NodeLookup(handle_t, uint32_t* cursor, const NodeLookupRecord*, uint16_t maximum, uint16_t* count,
                            NodeLookupEntry* entries) {
  return static_cast<uint32_t>(AGF_LookupRegistrations(nullptr, cursor, maximum, count, entries));
}
