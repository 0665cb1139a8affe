// The export interfaces' records and the marshalling of their texts and property lists.
#include "warehouse/server/ywpxrpci.h"

#include <string.h>

#include <string>

#include "runtime/ynw/fault.h"
#include "runtime/ynw/uuid.h"
#include "warehouse/server/internal/ywpxndr.h"

namespace {

// An interface spec carries the protocol version, the number of operations, the well-known IP port
// and the id decoded from its text form.
rpc__if_spec_t MakeSpec(const char* uuid, uint16_t opcnt, uint16_t ipPort) {
  rpc__if_spec_t s{};
  s.vers = YWP_EXPORT_VERSION;
  s.opcnt = opcnt;
  s.port[socket__internet] = ipPort;
  uint32_t st;
  uuid__decode(uuid, &s.id, &st);
  return s;
}

constexpr uint32_t kVarCharHead = 2 + 2 + 4 + 2;  // maximum, padding, length, count

}  // namespace

// The export interface has five operations, 0 to 4; the callback interface has one and no
// well-known port.
const rpc__if_spec_t YWP_EXPORT_v100_s_ifspec =
    MakeSpec("865fc14a0000.02.0a.09.fe.31.00.00.00", 5, YWP_EXPORT_WELLKNOWN_IP_PORT);
const rpc__if_spec_t YWP_EXPORT_CALLBACK_v100_s_ifspec = MakeSpec("865fc6b30000.02.0a.09.fe.31.00.00.00", 1, 0);

// The default n of -2 measures s, with a null s counting as 0. -1 makes the empty-array record
// with no characters. calloc zero-fills the record, and the header plus n bytes leave room for the
// NUL after the text: "node1" takes 8 + 5 bytes, and text[5] is 0.
YWP_VarChar* YWP_VarChar_new(const char* s, int32_t n) {
  if (n == -2) n = s ? static_cast<int32_t>(strlen(s)) : 0;
  if (n < -1) return nullptr;
  size_t room = sizeof(YWP_VarChar) + (n > 0 ? static_cast<size_t>(n) : 0);
  YWP_VarChar* v = static_cast<YWP_VarChar*>(calloc(1, room));
  if (!v) return nullptr;
  v->length = n;
  if (n > 0 && s) memcpy(v->text, s, static_cast<size_t>(n));
  return v;
}

void YWP_VarChar_free(YWP_VarChar* v) { free(v); }

// A count of 0 still allocates the one entry the struct declares, with lastIndex -1 marking the
// list empty; a count of 3 adds two entries to the struct.
YWP_PropertyList* YWP_PropertyList_new(int count) {
  if (count < 0) return nullptr;
  size_t n = count > 0 ? static_cast<size_t>(count) : 1;
  auto* list = static_cast<YWP_PropertyList*>(calloc(1, sizeof(YWP_PropertyList) + (n - 1) * sizeof(YWP_Property)));
  if (list) list->lastIndex = count - 1;
  return list;
}

YWP_PropertyList_V101* YWP_PropertyList_V101_new(int count) {
  if (count < 0) return nullptr;
  size_t n = count > 0 ? static_cast<size_t>(count) : 1;
  auto* list = static_cast<YWP_PropertyList_V101*>(
      calloc(1, sizeof(YWP_PropertyList_V101) + (n - 1) * sizeof(YWP_Property_V101)));
  if (list) list->lastIndex = count - 1;
  return list;
}

namespace ywprpc {

// The header plus the characters and the NUL: a 5-character text takes 10 + 5 + 1 = 16 bytes. For
// the empty array PutVarChar writes only 8 bytes, so the size given is never less than what is
// written.
uint32_t VarCharWireSize(const YWP_VarChar* v) {
  uint32_t n = v && v->length > 0 ? static_cast<uint32_t>(v->length) : 0;
  return kVarCharHead + n + 1;
}

// Maximum and count both include the NUL (length + 1), with the length between them. A null record
// goes out as an empty text: count 1 and a lone NUL. The empty array goes out as count 0 and
// length 0xFFFFFFFF. A length of 65535 or more cannot fit the 16-bit count and raises.
void PutVarChar(NdrWriter& w, const YWP_VarChar* v) {
  int32_t length = v ? v->length : 0;
  if (length == -1) {
    w.PutU16(0);
    w.PutU32(0xFFFFFFFFu);
    w.PutU16(0);
    return;
  }
  if (length < 0 || length >= 0xFFFF) ynw_raise(ynw_s_string_too_long);
  uint16_t count = static_cast<uint16_t>(length + 1);
  w.PutU16(count);
  w.PutU32(static_cast<uint32_t>(length));
  w.PutU16(count);
  if (length > 0) w.PutChars(v->text, static_cast<uint32_t>(length));
  w.PutU8(0);
}

// Counts beyond the maximum or the bytes left raise a fault. Any other mismatch sets *bad and
// returns a zero-length record, so the caller can reject the call. For example, "abc" arrives as
// maximum 4, length 3, count 4, with chars[3] equal to '\0'.
VarCharPtr GetVarChar(NdrReader& r, bool* bad) {
  uint16_t max = r.GetU16();
  int32_t length = static_cast<int32_t>(r.GetU32());
  uint16_t count = r.GetU16();
  if (count > max || count > r.Remaining()) ynw_raise(ynw_s_invalid_bound);
  // The receiver's room: the maximum count and the head, as the sender declared it.
  VarCharPtr v(static_cast<YWP_VarChar*>(calloc(1, sizeof(YWP_VarChar) + max + 7u)));
  if (!v) ynw_raise(ynw_s_fault_no_memory);
  std::string chars = r.GetChars(count);
  // Count 0 with length -1 is exactly what PutVarChar sends for the empty array.
  if (length == -1 && count == 0) {
    v->length = -1;
    return v;
  }
  // The length names the terminator's position; a text that runs past its count, or a
  // terminator out of place, is refused.
  if (length < 0 || static_cast<uint32_t>(length) + 1 != count || chars[static_cast<size_t>(length)] != '\0') {
    *bad = true;
    v->length = 0;
    return v;
  }
  v->length = length;
  memcpy(v->text, chars.data(), count);
  return v;
}

namespace {

// Lists share the text head's shape: the count, then lastIndex, then the count again. A lastIndex
// of -1 gives count 0.
void PutListHead(NdrWriter& w, int32_t lastIndex) {
  if (lastIndex < -1 || lastIndex >= 0xFFFF) ynw_raise(ynw_s_invalid_bound);
  uint16_t count = static_cast<uint16_t>(lastIndex + 1);
  w.PutU16(count);
  w.PutU32(static_cast<uint32_t>(lastIndex));
  w.PutU16(count);
}

void PutName(NdrWriter& w, const char* name, size_t field) { w.PutChars(name, static_cast<uint32_t>(field)); }

// The head of a received list: its entries, checked against the maximum and the body.
uint16_t GetListHead(NdrReader& r, uint32_t entryBytes, bool* bad) {
  uint16_t max = r.GetU16();
  int32_t lastIndex = static_cast<int32_t>(r.GetU32());
  uint16_t count = r.GetU16();
  // entryBytes is an entry's fixed size, so a count whose entries could not fit in the rest of the
  // packet is refused before anything is allocated.
  if (count > max || static_cast<uint64_t>(count) * entryBytes > r.Remaining()) ynw_raise(ynw_s_invalid_bound);
  // A lastIndex that disagrees with the count only marks the call bad; the count entries are still
  // read, so the reader stays in step.
  if (lastIndex + 1 != count) *bad = true;
  return count;
}

void GetName(NdrReader& r, char* name, size_t field, int16_t nameLength, bool* bad) {
  // The whole fixed field is read whatever nameLength says, so the next entry starts in the right
  // place even when the length is bad.
  std::string chars = r.GetChars(static_cast<uint32_t>(field));
  memcpy(name, chars.data(), field);
  if (nameLength < 0 || static_cast<size_t>(nameLength) > field) *bad = true;
}

}  // namespace

void PutPropertyList(NdrWriter& w, const YWP_PropertyList* list) {
  int32_t last = list ? list->lastIndex : -1;
  PutListHead(w, last);
  for (int32_t i = 0; i <= last; ++i) {
    const YWP_Property& p = list->entries[i];
    // Each entry starts on a 2-byte boundary: three 16-bit fields, then all 32 bytes of the name
    // field.
    w.Align(2);
    w.PutU16(static_cast<uint16_t>(p.type));
    w.PutU16(static_cast<uint16_t>(p.length));
    w.PutU16(static_cast<uint16_t>(p.nameLength));
    PutName(w, p.name, sizeof p.name);
  }
}

void PutPropertyList(NdrWriter& w, const YWP_PropertyList_V101* list) {
  int32_t last = list ? list->lastIndex : -1;
  PutListHead(w, last);
  for (int32_t i = 0; i <= last; ++i) {
    const YWP_Property_V101& p = list->entries[i];
    w.Align(2);
    w.PutU16(static_cast<uint16_t>(p.type));
    w.PutU16(static_cast<uint16_t>(p.length));
    w.PutU16(static_cast<uint16_t>(p.scale));
    w.PutU16(static_cast<uint16_t>(p.precision));
    w.PutU32(static_cast<uint32_t>(p.reserved1));
    w.PutU32(static_cast<uint32_t>(p.reserved2));
    w.PutU16(static_cast<uint16_t>(p.nameLength));
    PutName(w, p.name, sizeof p.name);
  }
}

ListPtr GetPropertyList(NdrReader& r, bool* bad) {
  // 6 is the three 16-bit fields before the name.
  uint16_t count = GetListHead(r, 6 + YWP_PROPERTY_NAME_MAX, bad);
  ListPtr list(YWP_PropertyList_new(count));
  if (!list) ynw_raise(ynw_s_fault_no_memory);
  for (uint16_t i = 0; i < count; ++i) {
    YWP_Property& p = list->entries[i];
    r.Align(2);
    p.type = static_cast<int16_t>(r.GetU16());
    p.length = static_cast<int16_t>(r.GetU16());
    p.nameLength = static_cast<int16_t>(r.GetU16());
    GetName(r, p.name, sizeof p.name, p.nameLength, bad);
  }
  return list;
}

ListV101Ptr GetPropertyListV101(NdrReader& r, bool* bad) {
  // 18 is four 16-bit fields, two 32-bit fields and the 16-bit name length.
  uint16_t count = GetListHead(r, 18 + YWP_PROPERTY_V101_NAME_MAX, bad);
  ListV101Ptr list(YWP_PropertyList_V101_new(count));
  if (!list) ynw_raise(ynw_s_fault_no_memory);
  for (uint16_t i = 0; i < count; ++i) {
    YWP_Property_V101& p = list->entries[i];
    r.Align(2);
    p.type = static_cast<int16_t>(r.GetU16());
    p.length = static_cast<int16_t>(r.GetU16());
    p.scale = static_cast<int16_t>(r.GetU16());
    p.precision = static_cast<int16_t>(r.GetU16());
    p.reserved1 = static_cast<int32_t>(r.GetU32());
    p.reserved2 = static_cast<int32_t>(r.GetU32());
    p.nameLength = static_cast<int16_t>(r.GetU16());
    GetName(r, p.name, sizeof p.name, p.nameLength, bad);
  }
  return list;
}

// The call's own reply area is used when n fits in it; otherwise a packet is allocated and
// recorded in call->out_pkt.
uint8_t* ReplyRoom(rpc__call_t* call, uint32_t n) {
  if (n <= call->out_max) return call->out;
  void* pkt = rpc__alloc_pkt(n);
  if (!pkt) ynw_raise(ynw_s_fault_no_memory);
  call->out_pkt = pkt;
  return static_cast<uint8_t*>(pkt);
}

RequestBuffer::RequestBuffer(uint32_t estimate) {
  // When the estimate plus the packet header fits in the local buffer, no packet is allocated and
  // m_pkt stays empty, so the destructor frees nothing.
  if (estimate + rpc__pkt_hdr_size <= sizeof m_local) return;
  m_pkt = rpc__alloc_pkt(estimate);
  if (!m_pkt) ynw_raise(ynw_s_fault_no_memory);
  m_capacity = estimate;
}

RequestBuffer::~RequestBuffer() {
  if (m_pkt) rpc__free_pkt(m_pkt);
}

}  // namespace ywprpc
