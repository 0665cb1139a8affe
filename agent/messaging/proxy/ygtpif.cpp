/*
 * Marshals the agent and proxy RPC interfaces. StartAgent and StopAgent write an NDR request, send
 * it with rpc__sar on the agent interface and read the key and status back; a communication
 * failure becomes the status and any other fault is raised again. The stubs in
 * ProxyInterface_server_epv decode a request in the sender's data representation, call the manager
 * entry from the epv and reply with a status word. Received sample rows are widened to the table's
 * row length and, for a sender with another representation, converted column by column. Each entry
 * runs the one-time conversion setup first.
 */
#include "agent/messaging/proxy/ygtpif.h"

#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "agent/messaging/proxy/internal/ygtptrc.h"
#include "agent/messaging/proxy/ygtpimp.h"
#include "agent/messaging/proxy/ygtptabl.h"
#include "agent/messaging/ygtbuffd.h"
#include "runtime/ynw/fault.h"
#include "runtime/ynw/ndr.h"
#include "runtime/yrs/bss1.h"

RAS1_UNIT("ygtpif");

using namespace agtproxy::internal;

namespace {

// Builds an interface identifier from the two given values plus fixed remaining fields, and
// records how many operations the interface has.
rpc__if_spec_t MakeSpec(uint32_t high, uint16_t low, uint16_t opcnt) {
  rpc__if_spec_t s{};
  s.vers = kInterfaceVersion;
  s.opcnt = opcnt;
  s.id.time_high = high;
  s.id.time_low = low;
  s.id.reserved = 0;
  s.id.family = 2;
  const uint8_t host[7] = {0xC6, 0xD2, 0x23, 0x0C, 0x00, 0x00, 0x00};
  memcpy(s.id.host, host, sizeof host);
  return s;
}

BSS1_OnceGate g_convGate = BSS1_ONCE_INIT;
void InitConversion(void*) { YNWR1_InitData(); }
// The once gate makes YNWR1_InitData run a single time, however many stubs and calls arrive here.
void ConversionSetUp() { BSS1_INITIALIZE_ONCE(g_convGate, InitConversion, nullptr); }

constexpr uint32_t kStubBuffer = 1024;

// The request body: the stack buffer while it fits, else a runtime packet.
struct RequestBody {
  uint8_t local[kStubBuffer];
  void* pkt = nullptr;
  uint8_t* buf = local;
  uint32_t cap = kStubBuffer - rpc__pkt_hdr_size;
  explicit RequestBody(uint32_t need) {
    if (need + rpc__pkt_hdr_size > kStubBuffer) {
      pkt = rpc__alloc_pkt(need);
      if (!pkt) ynw_raise(ynw_s_fault_no_memory);
      buf = static_cast<uint8_t*>(pkt);
      cap = need;
    }
  }
  ~RequestBody() {
    if (pkt) rpc__free_pkt(pkt);
  }
};

struct Reply {
  uint8_t out[256];
  rpc__reply_t r{};
  ~Reply() { rpc__free_reply(&r); }
};

// Runs a client call: communication failures become the status, others go on.
template <class F>
void ClientCall(uint32_t* status, F&& body) {
  // Protect returns the fault the body raised, or 0 when it ran through; on success the body has
  // already set *status from the reply.
  uint32_t st = yrs::Protect(body);
  if (st == 0) return;
  if (ynw_is_comm_failure(st)) {
    *status = st;
    return;
  }
  ynw_raise(st);
}

void PutFixed(NdrWriter& w, const char* text, uint32_t size) {
  // The text is truncated or zero-padded to exactly size bytes, and size must not exceed the
  // 256-byte buffer.
  char buf[256] = {};
  if (text) strncpy(buf, text, size);
  w.PutChars(buf, size);
}

// out needs size + 1 bytes for the terminator added after the field.
void GetFixed(NdrReader& r, char* out, uint32_t size) {
  std::string s = r.GetChars(size);
  memcpy(out, s.data(), size);
  out[size] = '\0';
}

const ProxyInterface_epv_t* Managers(const void* epv) {
  if (!epv) ynw_raise(ynw_s_unknown_if);
  return static_cast<const ProxyInterface_epv_t*>(epv);
}

void ReplyStatus(rpc__call_t* call, uint32_t status) {
  NdrWriter w(call->out, call->out_max);
  w.PutU32(status);
  call->out_len = w.Size();
}

// ---- server stubs ----

void RegisterStub(handle_t h, rpc__call_t* call, const void* epv) {
  ConversionSetUp();
  NdrReader r(call->in, call->in_len, call->drep);
  // Fields are read in the order the sender wrote them: the two strings, alignment to 4, then
  // port, version and capabilities.
  std::string node = r.GetString(kNodeNameMax);
  std::string affinity = r.GetString(kAffinityMax);
  r.Align(4);
  uint32_t port = r.GetU32();
  uint32_t version = r.GetU32();
  uint32_t caps = r.GetU32();
  uint32_t st = Managers(epv)->AGF_NCS_Register(h, node.c_str(), affinity.c_str(), port, version, caps);
  ReplyStatus(call, st);
}

void StoppedStub(handle_t h, rpc__call_t* call, const void* epv) {
  ConversionSetUp();
  NdrReader r(call->in, call->in_len, call->drep);
  RequestKey key;
  key.proxyHandle = r.GetU32();
  key.agentHandle = r.GetU32();
  uint32_t reason = r.GetU32();
  uint32_t st = Managers(epv)->AGF_Stopped(h, &key, reason);
  ReplyStatus(call, st);
}

void SampleStub(handle_t h, rpc__call_t* call, const void* epv) {
  ConversionSetUp();
  NdrReader r(call->in, call->in_len, call->drep);
  RequestKey key;
  key.proxyHandle = r.GetU32();
  key.agentHandle = r.GetU32();
  uint16_t capacity = r.GetU16();
  r.Align(4);
  // The two unnamed words are read only to move past them.
  r.GetU32();
  uint32_t handle = r.GetU32();
  uint32_t rowLength = r.GetU32();
  uint32_t rowCount = r.GetU32();
  r.GetU32();
  uint16_t blocks = r.GetU16();
  // The block count is checked against the declared capacity and the bytes left, e.g. 3 blocks
  // need 3 * kSampleBlockSize bytes, before data points into the request buffer without a copy.
  if (blocks > capacity) ynw_raise(ynw_s_invalid_bound);
  uint32_t bytes = uint32_t(blocks) * kSampleBlockSize;
  if (bytes > r.Remaining()) ynw_raise(ynw_s_invalid_bound);
  const uint8_t* data = call->in + r.Pos();
  AGF_NCS_Sample_Data_t native{};
  uint32_t st = AGF_NCS_Sample_Data_t_from_xmit_rep(call->drep, handle, rowLength, rowCount, data, bytes, &native);
  if (st) ynw_raise(st);
  // The manager's data-arrived operation takes the rows over; what it leaves is freed here.
  uint32_t result = 0;
  // Protecting the manager call lets the rows be freed even when it faults; the fault is raised
  // only afterwards.
  uint32_t fault = yrs::Protect([&] { result = Managers(epv)->AGF_NCS_Sample(h, &key, &native); });
  free(native.rows);
  if (fault) ynw_raise(fault);
  ReplyStatus(call, result);
}

void RegisterSubnodeStub(handle_t h, rpc__call_t* call, const void* epv) {
  ConversionSetUp();
  NdrReader r(call->in, call->in_len, call->drep);
  char thru[kThruNodeSize + 1];
  GetFixed(r, thru, kThruNodeSize);
  r.GetU16();  // the sender's list length: the counted array's own count is what arrived
  uint16_t max = r.GetU16();
  uint16_t count = r.GetU16();
  // The element count must fit both the declared maximum and the bytes that arrived.
  if (count > max || count > r.Remaining()) ynw_raise(ynw_s_invalid_bound);
  std::string list(count, '\0');
  for (uint16_t i = 0; i < count; ++i) list[i] = static_cast<char>(r.GetU8());
  if (ynw_drep_char(call->drep) != ynw_drep_char(YNWR1_NativeDrep()))
    YNWR1_TranslateChars(call->drep, YNWR1_NativeDrep(), reinterpret_cast<const uint8_t*>(list.data()),
                         reinterpret_cast<uint8_t*>(list.data()), list.size());
  // The list ends at its first NUL, so "ab" plus two NULs received as 4 bytes passes length 2 to
  // the manager.
  list.resize(strnlen(list.c_str(), list.size()));
  char affinity[kAffinitySize + 1], product[kProductSize + 1], version[kVersionTextSize + 1], flag[kRegFlagSize + 1];
  GetFixed(r, affinity, kAffinitySize);
  GetFixed(r, product, kProductSize);
  GetFixed(r, version, kVersionTextSize);
  GetFixed(r, flag, kRegFlagSize);
  uint32_t st = Managers(epv)->AGF_Register_Subnode(h, thru, static_cast<uint16_t>(list.size()), list.c_str(),
                                                     affinity, product, version, flag);
  ReplyStatus(call, st);
}

void NodeLookupStub(handle_t h, rpc__call_t* call, const void* epv) {
  ConversionSetUp();
  NdrReader r(call->in, call->in_len, call->drep);
  uint32_t cursor = r.GetU32();
  NodeLookupRecord rec{};
  std::string node = r.GetString(kNodeNameMax);
  std::string second = r.GetString(kNodeNameMax);
  strncpy(rec.node, node.c_str(), sizeof rec.node - 1);
  strncpy(rec.second, second.c_str(), sizeof rec.second - 1);
  GetFixed(r, rec.affinity, kAffinitySize);
  r.Align(4);
  rec.word = r.GetU32();
  uint16_t maximum = r.GetU16();
  // Clamping bounds the entry array, which gets one extra zeroed slot.
  if (maximum > kNodeLookupMax) maximum = kNodeLookupMax;
  std::unique_ptr<NodeLookupEntry[]> entries(new NodeLookupEntry[size_t(maximum) + 1]());
  uint16_t count = 0;
  uint32_t st = Managers(epv)->AGF_NCS_NodeLookup(h, &cursor, &rec, maximum, &count, entries.get());
  // A count above maximum is held to maximum so the writes below stay inside the array.
  if (count > maximum) count = maximum;
  // Each entry at most 2 * 130 + 45 + 3 + 4 bytes; the reply goes to a packet when it is larger
  // than the runtime's buffer.
  uint32_t need = 16 + (uint32_t(count) + 1) * 320;
  uint8_t* out = call->out;
  uint32_t cap = call->out_max;
  if (need > cap) {
    void* pkt = rpc__alloc_pkt(need);
    if (!pkt) ynw_raise(ynw_s_fault_no_memory);
    // The reply then goes into the packet, handed to the call as out_pkt, instead of call->out.
    call->out_pkt = pkt;
    out = static_cast<uint8_t*>(pkt);
    cap = need;
  }
  NdrWriter w(out, cap);
  w.PutU32(cursor);
  w.PutU16(count);
  // The reply declares maximum + 1 slots and count + 1 entries. The loop writes that many, the
  // last being the extra slot, which is zeroed unless the manager filled it.
  w.PutU16(static_cast<uint16_t>(maximum + 1));
  w.PutU16(static_cast<uint16_t>(count + 1));
  for (uint32_t i = 0; i <= count; ++i) {
    NodeLookupEntry& e = entries[i];
    // Forcing the last byte to NUL keeps PutString inside each field.
    e.node[sizeof e.node - 1] = '\0';
    e.proxyAddress[sizeof e.proxyAddress - 1] = '\0';
    w.PutString(e.node, kNodeNameMax);
    w.PutString(e.proxyAddress, kNodeNameMax);
    PutFixed(w, e.affinity, kAffinitySize);
    w.Align(4);
    w.PutU32(e.capabilities);
  }
  w.Align(4);
  w.PutU32(st);
  call->out_len = w.Size();
}

}  // namespace

rpc__if_spec_t AgentInterface_v131_if_spec = MakeSpec(0x6F21B9A2, 0xEB62, 2);
rpc__if_spec_t ProxyInterface_v131_if_spec = MakeSpec(0x6F21C4AD, 0x7F33, 5);

// The stubs' order pairs each stub with one of the five operations declared in
// ProxyInterface_v131_if_spec.
const rpc__server_stub_t ProxyInterface_server_epv[5] = {RegisterStub, StoppedStub, SampleStub, RegisterSubnodeStub,
                                                         NodeLookupStub};

void AGF_NCS_StartAgent(handle_t h, uint32_t word, RequestKey* key, const TableId* table, const char* node,
                        const RequestDefinition* def, uint16_t textLength, const char* text,
                        AGF_NCS_Thresholds* thresholds, uint32_t* status) {
  RAS1_ENTRY("AGF_NCS_StartAgent");
  ConversionSetUp();
  *status = 0;
  const FilterForm* form = AGF_NCS_Thresholds_to_xmit_rep(thresholds);
  uint32_t formBytes = form ? form->lastByte + 1u : 0;
  // Estimated body size: fixed fields, text and terminator, filter data. E.g. textLength 10 and no
  // filter give 423 bytes; a one-triplet filter adds 78.
  uint32_t need = 64 + 24 + 2 * 130 + 40 + 8 + uint32_t(textLength) + 1 + 16 + formBytes;
  ClientCall(status, [&] {
    RequestBody body(need);
    NdrWriter w(body.buf, body.cap);
    w.PutU32(word);
    w.PutU32(key->proxyHandle);
    w.PutU32(key->agentHandle);
    w.PutChars(table->application, sizeof table->application);
    w.PutChars(table->table, sizeof table->table);
    w.PutString(node ? node : "", kNodeNameMax);
    w.Align(4);
    w.PutU32(def->sampleType);
    w.PutU32(def->interval);
    w.PutString(std::string(def->name, strnlen(def->name, sizeof def->name)), kRequestNameMax);
    w.PutU16(textLength);
    // The text and its terminator.
    std::string t(text ? text : "", text ? strnlen(text, textLength) : 0);
    t.resize(textLength, '\0');
    t.push_back('\0');
    w.PutCounted(t.data(), uint32_t(textLength) + 1, uint32_t(textLength) + 1);
    // The filter travels as its data length, its four header words, the length again, then the
    // data bytes.
    if (form) {
      w.PutU16(static_cast<uint16_t>(formBytes));
      w.PutU16(form->type);
      w.PutU16(form->planLen);
      w.PutU16(form->litLen);
      w.PutU16(form->lastByte);
      w.PutU16(static_cast<uint16_t>(formBytes));
      w.PutBytes(form->bytes, formBytes);
    } else {
      // Without a filter, an empty array filter is sent: length 1, type 1, no triplets, litLen 78,
      // lastByte 0 and one zero byte.
      w.PutU16(1);
      w.PutU16(kFilterArray);
      w.PutU16(0);
      w.PutU16(kTripletSize);
      w.PutU16(0);
      w.PutU16(1);
      w.PutU8(0);
    }
    Reply rep;
    uint32_t st = 0;
    rpc__sar(h, 0, &AgentInterface_v131_if_spec, kOpStartAgent, body.buf, w.Size(), rep.out, sizeof rep.out, &rep.r,
             &st);
    // The reply's request key replaces the caller's, and the status follows it.
    NdrReader r(rep.r.body, rep.r.len, rep.r.drep);
    key->proxyHandle = r.GetU32();
    key->agentHandle = r.GetU32();
    *status = r.GetU32();
  });
}

void AGF_NCS_StopAgent(handle_t h, RequestKey* key, uint32_t* status) {
  RAS1_ENTRY("AGF_NCS_StopAgent");
  ConversionSetUp();
  *status = 0;
  ClientCall(status, [&] {
    uint8_t req[64];
    NdrWriter w(req, sizeof req);
    w.PutU32(key->proxyHandle);
    w.PutU32(key->agentHandle);
    Reply rep;
    uint32_t st = 0;
    // The request is only the two key words; the reply carries only a status.
    rpc__sar(h, 0, &AgentInterface_v131_if_spec, kOpStopAgent, req, w.Size(), rep.out, sizeof rep.out, &rep.r, &st);
    NdrReader r(rep.r.body, rep.r.len, rep.r.drep);
    *status = r.GetU32();
  });
}

uint32_t AGF_NCS_Sample_Data_t_from_xmit_rep(uint32_t senderDrep, uint32_t requestHandle, uint32_t rowLength,
                                             uint32_t rowCount, const uint8_t* blocks, uint32_t blockBytes,
                                             AGF_NCS_Sample_Data_t* native) {
  RAS1_ENTRY("AGF_NCS_Sample_Data_t_from_xmit_rep");
  *native = AGF_NCS_Sample_Data_t{requestHandle, rowLength, 0, 0, nullptr};
  if (rowCount == 0) return 0;
  // The peer's claims are checked against what arrived before anything is read.
  if (rowLength == 0 || uint64_t(rowLength) * rowCount > blockBytes) {
    RAS1_LINE(kError, "Sample refused: %u rows of %u bytes in %u bytes received", rowCount, rowLength, blockBytes);
    return ynw_s_invalid_bound;
  }
  RequestImp* imp = UseRequestImp(requestHandle);
  // A handle with no request behind it yields success with no rows.
  if (!imp) return 0;
  DSTable* table = imp->Table();
  uint32_t tableLength = table ? table->RowLength() : 0;
  // Rows take the longer of the received and table row lengths. E.g. 40 bytes received for a
  // 48-byte table give 48-byte rows whose last 8 bytes stay zero from calloc.
  uint32_t length = rowLength > tableLength ? rowLength : tableLength;
  if (rowLength < tableLength)
    RAS1_LINE(kFlow, "Rcvd sz %d less than requested sz %d zero filling difference.", static_cast<int>(rowLength),
              static_cast<int>(tableLength));
  auto* rows = static_cast<uint8_t*>(calloc(rowCount, length));
  if (!rows) {
    // The reference taken by UseRequestImp is dropped before throwing, as it is at the normal end.
    BaseDrop(requestHandle);
    vxagf_ras_throw_sa(VXAGF_NO_MEMORY, "ygtpif", __LINE__);
  }
  // Conversion runs only for a sender of another representation with a known table. Otherwise rows
  // are copied whole when the lengths match, else one at a time into the wider rows.
  if (senderDrep != YNWR1_NativeDrep() && table) {
    AGF_NCS_TranslateSample(senderDrep, blocks, rows, rowCount, rowLength, length, table);
  } else if (length == rowLength) {
    memcpy(rows, blocks, size_t(rowLength) * rowCount);
  } else {
    for (uint32_t i = 0; i < rowCount; ++i) memcpy(rows + size_t(i) * length, blocks + size_t(i) * rowLength, rowLength);
  }
  native->rowLength = length;
  native->rowCount = rowCount;
  native->totalBytes = length * rowCount;
  native->rows = rows;
  BaseDrop(requestHandle);
  return 0;
}

void AGF_NCS_TranslateSample(uint32_t senderDrep, const uint8_t* source, uint8_t* target, uint32_t rowCount,
                             uint32_t sourceLength, uint32_t targetLength, DSTable* table) {
  RAS1_ENTRY("AGF_NCS_TranslateSample");
  YNWR1_InitData();
  // The plan of each column first, then the rows: the per-row work is a swap or a copy.
  struct Plan {
    int kind;
    uint32_t count, size, off, len;
  };
  std::vector<Plan> plans;
  LinkedListIter it(table->Columns());
  while (void* v = it.Next()) {
    auto* c = static_cast<DSColumn*>(v);
    // Columns default to a byte copy; this covers unsupported types after their error line and
    // one-byte bitstrings.
    int kind = ynw_conv_byte;
    uint32_t element = 1;
    switch (c->Type()) {
      case 0: case 3: break;
      case 2: case 500: case 501: kind = ynw_conv_int16; element = 2; break;
      case 4: case 456: case 457: case 496: case 497: kind = ynw_conv_int32; element = 4; break;
      case 448: case 449: case 452: case 453: kind = ynw_conv_char; break;
      case 460: case 461: kind = ynw_conv_cstring; element = c->Length(); break;
      case 480: case 481: kind = ynw_conv_float32; element = 4; break;
      case 1008:
        if (c->Length() != 1)
          RAS1_LINE(kError, "Unsupported bitstring type %d, length %d, in %s.%s", c->Type(), c->Length(), table->Name(),
                    c->Name());
        break;
      default:
        RAS1_LINE(kError, "Unsupported type %d in %s.%s", c->Type(), table->Name(), c->Name());
        break;
    }
    uint32_t off = c->Offset();
    uint32_t len = c->Length();
    // Columns starting past the target row, or of zero length, are skipped; one that runs past the
    // row's end is cut there.
    if (off >= targetLength || len == 0) continue;
    if (off + len > targetLength) len = targetLength - off;
    // A number column narrower than its element is copied as bytes.
    if (element > len) kind = ynw_conv_byte;
    // A column the sender's rows do not hold whole stays zero.
    if (off + len > sourceLength) continue;
    // Bytes and characters convert as len one-byte elements; numbers and strings as a single
    // element of their size.
    uint32_t count = kind == ynw_conv_byte || kind == ynw_conv_char ? len : 1;
    uint32_t size = kind == ynw_conv_byte || kind == ynw_conv_char ? 1 : element;
    plans.push_back({kind, count, size, off, len});
  }
  // Numbers are swapped only when the integer byte orders differ; float columns get the same
  // 32-bit swap.
  const bool swap = ynw_drep_int(senderDrep) != ynw_drep_int(YNWR1_NativeDrep());
  for (uint32_t i = 0; i < rowCount; ++i) {
    const uint8_t* srow = source + size_t(i) * sourceLength;
    uint8_t* trow = target + size_t(i) * targetLength;
    for (const Plan& p : plans) {
      const uint8_t* src = srow + p.off;
      uint8_t* dst = trow + p.off;
      switch (p.kind) {
        case ynw_conv_int16: {
          uint16_t v;
          memcpy(&v, src, 2);
          if (swap) v = __builtin_bswap16(v);
          memcpy(dst, &v, 2);
          break;
        }
        case ynw_conv_int32:
        case ynw_conv_float32: {
          uint32_t v;
          memcpy(&v, src, 4);
          if (swap) v = __builtin_bswap32(v);
          memcpy(dst, &v, 4);
          break;
        }
        case ynw_conv_byte:
          memcpy(dst, src, p.len);
          break;
        default:
          // Character and string columns go to YNWR1_ConvertArray with the plan's count and size.
          YNWR1_ConvertArray(senderDrep, p.kind, p.count, p.size, src, dst);
          break;
      }
    }
  }
}
