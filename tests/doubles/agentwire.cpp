/*
 * Plays the agent's end of the agent/proxy RPC. Serve stores the two handlers in file-level state
 * and registers a stub table for AgentInterface. The stubs decode each incoming call with
 * NdrReader, pass it to the stored handler and encode the handler's status back. The remaining
 * functions build ProxyInterface requests with NdrWriter in a fixed field order and send them
 * through rpc__sar. All but NodeLookup go through CallForStatus and return only the reply's first
 * 32-bit word.
 */
#include "tests/doubles/agentwire.h"

#include <cstring>

#include "runtime/ynw/fault.h"
#include "runtime/ynw/ndr.h"
#include "runtime/ynw/uuid.h"

namespace agentwire {

namespace {

// Set by Serve and read by the stubs on every call; an empty handler makes its stub reply with
// status 0.
StartHandler g_start;
StopHandler g_stop;

// Keeps the raw reply buffer beside the reply record that rpc__sar fills, so the record is freed
// when the call's scope ends, after the reader has finished with its body.
struct Reply {
  uint8_t out[1024];
  rpc__reply_t r{};
  ~Reply() { rpc__free_reply(&r); }
};

// Sends one ProxyInterface operation and returns the first unsigned 32-bit word of the reply body
// as the status.
uint32_t CallForStatus(handle_t h, uint32_t op, const uint8_t* body, uint32_t len) {
  Reply rep;
  uint32_t st = 0;
  rpc__sar(h, 0, &ProxyInterface_v131_if_spec, op, body, len, rep.out, sizeof rep.out, &rep.r, &st);
  NdrReader r(rep.r.body, rep.r.len, rep.r.drep);
  return r.GetU32();
}

// Decodes the start call in wire order: a word, the two key halves, 12-character application and
// table fields, the node string, sample type, interval and request name, a text with a 16-bit
// length, then the filter header and the filter bytes.
void StartStub(handle_t, rpc__call_t* call, const void*) {
  NdrReader r(call->in, call->in_len, call->drep);
  StartCall c;
  c.word = r.GetU32();
  c.key.proxyHandle = r.GetU32();
  c.key.agentHandle = r.GetU32();
  // The fixed 12-character fields may carry trailing NULs; assigning them through c_str keeps only
  // the part before the first NUL.
  std::string app = r.GetChars(12), table = r.GetChars(12);
  c.application = app.c_str();
  c.table = table.c_str();
  c.node = r.GetString(kNodeNameMax);
  c.def.sampleType = r.GetU32();
  c.def.interval = r.GetU32();
  std::string name = r.GetString(kRequestNameMax);
  // Copies at most size-1 bytes into the value-initialised def, so a longer name is cut off but
  // its last byte stays zero.
  strncpy(c.def.name, name.c_str(), sizeof c.def.name - 1);
  uint16_t len = r.GetU16();
  // One byte more than the announced length gives the counted read room for a terminator; strnlen
  // then ends the text at the first NUL or at len, e.g. len 5 with "ab\0.." gives "ab".
  std::vector<char> text(size_t(len) + 1);
  r.GetCounted(text.data(), uint32_t(text.size()), uint32_t(len) + 1);
  c.text.assign(text.data(), strnlen(text.data(), len));
  uint16_t max = r.GetU16();
  c.filterType = r.GetU16();
  c.planLen = r.GetU16();
  c.litLen = r.GetU16();
  c.lastByte = r.GetU16();
  uint16_t count = r.GetU16();
  // The filter count must fit both the sender's declared maximum and the bytes left in the body;
  // otherwise the call faults with an invalid bound before anything is resized.
  if (count > max || count > r.Remaining()) ynw_raise(ynw_s_invalid_bound);
  c.filterBytes.resize(count);
  r.GetBytes(c.filterBytes.data(), count);
  // The handler may change c.key (it sets agentHandle), and the reply echoes the key as it then
  // stands, followed by the status.
  uint32_t st = g_start ? g_start(c) : 0;
  NdrWriter w(call->out, call->out_max);
  w.PutU32(c.key.proxyHandle);
  w.PutU32(c.key.agentHandle);
  w.PutU32(st);
  call->out_len = w.Size();
}

// Reads the request key and answers with the handler's status alone.
void StopStub(handle_t, rpc__call_t* call, const void*) {
  NdrReader r(call->in, call->in_len, call->drep);
  RequestKey key;
  key.proxyHandle = r.GetU32();
  key.agentHandle = r.GetU32();
  uint32_t st = g_stop ? g_stop(key) : 0;
  NdrWriter w(call->out, call->out_max);
  w.PutU32(st);
  call->out_len = w.Size();
}

const rpc__server_stub_t kStubs[] = {StartStub, StopStub};

}  // namespace

// The handlers are stored before registering, so a call that arrives right after registration
// already finds them; the outcome of the registration goes to status.
void Serve(StartHandler onStart, StopHandler onStop, uint32_t* status) {
  g_start = std::move(onStart);
  g_stop = std::move(onStop);
  rpc__register_mgr(&uuid__nil, &AgentInterface_v131_if_spec, kStubs, nullptr, status);
}

// Node and affinity go out as bounded strings, which can end at any byte offset, hence the
// alignment to 4 before the three 32-bit fields.
uint32_t Register(handle_t h, const std::string& node, const std::string& affinity, uint32_t port, uint32_t version,
                  uint32_t capabilities) {
  uint8_t req[512];
  NdrWriter w(req, sizeof req);
  w.PutString(node, kNodeNameMax);
  w.PutString(affinity, kAffinityMax);
  w.Align(4);
  w.PutU32(port);
  w.PutU32(version);
  w.PutU32(capabilities);
  return CallForStatus(h, kOpRegister, req, w.Size());
}

uint32_t Stopped(handle_t h, RequestKey key, uint32_t reason) {
  uint8_t req[64];
  NdrWriter w(req, sizeof req);
  w.PutU32(key.proxyHandle);
  w.PutU32(key.agentHandle);
  w.PutU32(reason);
  return CallForStatus(h, kOpStopped, req, w.Size());
}

uint32_t Sample(handle_t h, RequestKey key, uint32_t requestHandle, uint32_t rowLength, uint32_t rowCount,
                const std::vector<uint8_t>& rows, uint16_t capacity) {
  // Rounds the rows up to whole blocks, e.g. 1,100 bytes with 512-byte blocks gives 3; with
  // capacity 0 the declared capacity equals that block count.
  uint16_t blocks = static_cast<uint16_t>((rows.size() + kSampleBlockSize - 1) / kSampleBlockSize);
  if (capacity == 0) capacity = blocks;
  // The 64 extra bytes cover the fixed fields ahead of the block data.
  std::vector<uint8_t> req(64 + size_t(blocks) * kSampleBlockSize);
  NdrWriter w(req.data(), uint32_t(req.size()));
  w.PutU32(key.proxyHandle);
  w.PutU32(key.agentHandle);
  w.PutU16(capacity);
  w.PutU32(0);
  w.PutU32(requestHandle);
  w.PutU32(rowLength);
  w.PutU32(rowCount);
  w.PutU32(0);
  w.PutU16(blocks);
  // The last block is zero-filled to full size; with no rows nothing follows the block count.
  std::vector<uint8_t> padded(rows);
  padded.resize(size_t(blocks) * kSampleBlockSize);
  if (!padded.empty()) w.PutBytes(padded.data(), uint32_t(padded.size()));
  return CallForStatus(h, kOpSample, req.data(), w.Size());
}

uint32_t RegisterSubnode(handle_t h, const std::string& thru, const std::string& list, const std::string& affinity,
                         const std::string& product, const std::string& version, const std::string& flag) {
  std::vector<uint8_t> req(512 + list.size());
  NdrWriter w(req.data(), uint32_t(req.size()));
  // Writes s as exactly n characters: shorter text is padded with NULs and longer text is cut to
  // n.
  auto fixed = [&](const std::string& s, uint32_t n) {
    std::string f = s;
    f.resize(n, '\0');
    w.PutChars(f.data(), n);
  };
  fixed(thru, kThruNodeSize);
  // The 16-bit count excludes the terminator, while the counted array that follows carries it,
  // e.g. "a,b" sends 3 and then 4 characters.
  w.PutU16(static_cast<uint16_t>(list.size()));
  std::string withNul = list + '\0';
  w.PutCounted(withNul.data(), uint32_t(withNul.size()), uint32_t(withNul.size()));
  fixed(affinity, kAffinitySize);
  fixed(product, kProductSize);
  fixed(version, kVersionTextSize);
  fixed(flag, kRegFlagSize);
  return CallForStatus(h, kOpRegisterSubnode, req.data(), w.Size());
}

// Sends a lookup with empty node names, a zeroed affinity and a zero word around the cursor and
// maximum, then decodes the entries itself, because the reply carries more than a status.
LookupReply NodeLookup(handle_t h, uint32_t cursor, uint16_t maximum) {
  uint8_t req[512];
  NdrWriter w(req, sizeof req);
  w.PutU32(cursor);
  w.PutString("", kNodeNameMax);
  w.PutString("", kNodeNameMax);
  char aff[kAffinitySize] = {};
  w.PutChars(aff, kAffinitySize);
  w.Align(4);
  w.PutU32(0);
  w.PutU16(maximum);
  Reply rep;
  uint32_t st = 0;
  rpc__sar(h, 0, &ProxyInterface_v131_if_spec, kOpNodeLookup, req, w.Size(), rep.out, sizeof rep.out, &rep.r, &st);
  NdrReader r(rep.r.body, rep.r.len, rep.r.drep);
  LookupReply out;
  out.cursor = r.GetU32();
  out.count = r.GetU16();
  uint16_t max = r.GetU16();
  uint16_t n = r.GetU16();
  // A count above the reply's own maximum faults before any entry is read.
  if (n > max) ynw_raise(ynw_s_invalid_bound);
  for (uint16_t i = 0; i < n; ++i) {
    NodeLookupEntry e{};
    std::string node = r.GetString(kNodeNameMax), proxy = r.GetString(kNodeNameMax);
    strncpy(e.node, node.c_str(), sizeof e.node - 1);
    strncpy(e.proxyAddress, proxy.c_str(), sizeof e.proxyAddress - 1);
    // The affinity is a fixed block without a terminator, so it is copied byte for byte.
    std::string aff2 = r.GetChars(kAffinitySize);
    memcpy(e.affinity, aff2.data(), kAffinitySize);
    r.Align(4);
    e.capabilities = r.GetU32();
    out.entries.push_back(e);
  }
  // The status follows the last entry, after realigning to 4.
  r.Align(4);
  out.status = r.GetU32();
  return out;
}

// Returns the text after the first occurrence of keyword up to the next ')', or to the end when no
// ')' follows, and "" when the keyword is absent; e.g. Inside("REGISTER(ip:1[80])", "REGISTER(")
// gives "ip:1[80]".
std::string Inside(const std::string& text, const std::string& keyword) {
  size_t at = text.find(keyword);
  if (at == std::string::npos) return "";
  size_t from = at + keyword.size();
  size_t to = text.find(')', from);
  return text.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

}  // namespace agentwire
