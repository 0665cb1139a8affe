// Marshalling of the export interfaces' texts and property lists, shared by the stubs of
// both directions. Readers check every count against its maximum (invalid-bound fault) and
// mark an argument that breaks its own layout (a length unlike its count, a missing
// terminator, a name longer than its field) in `bad`, so the stub answers with a status.
#pragma once

#include <stdint.h>
#include <stdlib.h>

#include <memory>

#include "runtime/ynw/ndr.h"
#include "warehouse/server/ywpxrpci.h"

namespace ywprpc {

struct FreeDeleter {
  void operator()(void* p) const { free(p); }
};
using VarCharPtr = std::unique_ptr<YWP_VarChar, FreeDeleter>;
using ListPtr = std::unique_ptr<YWP_PropertyList, FreeDeleter>;
using ListV101Ptr = std::unique_ptr<YWP_PropertyList_V101, FreeDeleter>;

// Bytes a text takes on the wire at most (for the size estimates).
uint32_t VarCharWireSize(const YWP_VarChar* v);

// Rule 2 of the wire: 16-bit maximum, the 32-bit length (aligned), 16-bit count, the
// characters with their NUL. A null record travels as the empty text.
void PutVarChar(NdrWriter& w, const YWP_VarChar* v);
VarCharPtr GetVarChar(NdrReader& r, bool* bad);

void PutPropertyList(NdrWriter& w, const YWP_PropertyList* list);
void PutPropertyList(NdrWriter& w, const YWP_PropertyList_V101* list);
ListPtr GetPropertyList(NdrReader& r, bool* bad);
ListV101Ptr GetPropertyListV101(NdrReader& r, bool* bad);

// A reply body of n bytes: the runtime's buffer when it is large enough, else a packet.
uint8_t* ReplyRoom(rpc__call_t* call, uint32_t n);

// A request body: a buffer of the stub's own, or a runtime packet when the estimate and
// the runtime's header need more than 1024 bytes.
class RequestBuffer {
 public:
  explicit RequestBuffer(uint32_t estimate);
  ~RequestBuffer();
  RequestBuffer(const RequestBuffer&) = delete;
  RequestBuffer& operator=(const RequestBuffer&) = delete;
  uint8_t* data() { return m_pkt ? static_cast<uint8_t*>(m_pkt) : m_local; }
  uint32_t capacity() const { return m_capacity; }

 private:
  uint8_t m_local[1024];
  void* m_pkt = nullptr;
  uint32_t m_capacity = sizeof m_local;
};

// The reply of a client call, freed when it goes.
struct Reply {
  uint8_t out[1024];
  rpc__reply_t r{};
  ~Reply() { rpc__free_reply(&r); }
};

}  // namespace ywprpc
