// Client stubs of YWP_EXPORT.
#include <string.h>

#include "runtime/ynw/fault.h"
#include "warehouse/server/internal/ywpxndr.h"
#include "warehouse/server/ywpxrpci.h"

using namespace ywprpc;

namespace {

constexpr uint32_t kCreateFixed = 204;
// Bytes reserved per property entry for each of the two list versions.
constexpr uint32_t kEntryV100 = 39, kEntryV101 = 85;
constexpr uint32_t kSendHead = 54;

// One body serves both create versions, which differ only in operation, bytes per entry and list
// type.
template <class List>
uint32_t CreateCall(handle_t h, uint32_t op, uint32_t entryBytes, uint32_t clientHandle, uint16_t exportType,
                    uint16_t format, uint32_t reserved1, uint32_t reserved2, uint16_t reserved3, uint16_t reserved4,
                    uint16_t columnCount, uint16_t rowLength, const YWP_VarChar* originNode,
                    const YWP_VarChar* notifySocket, const YWP_VarChar* reserved5, const YWP_VarChar* reserved6,
                    const YWP_VarChar* tableName, const YWP_VarChar* const route[YWP_ROUTE_PARMS],
                    const List* properties, const YWP_VarChar* reserved7, uint32_t* requestHandle,
                    uint32_t* status) {
  const YWP_VarChar* texts[] = {originNode, notifySocket, reserved5, reserved6, tableName};
  // The estimate is kept in 64 bits so a long property list cannot wrap before the rpc__max_body
  // check, which raises ynw_s_too_big.
  uint64_t estimate = kCreateFixed + VarCharWireSize(reserved7);
  for (const YWP_VarChar* t : texts) estimate += VarCharWireSize(t);
  for (int i = 0; i < YWP_ROUTE_PARMS; ++i) estimate += VarCharWireSize(route ? route[i] : nullptr);
  // No list, or lastIndex -1, counts as zero entries; lastIndex 9 with V101 adds 10 × 85 = 850
  // bytes.
  int32_t last = properties ? properties->lastIndex : -1;
  estimate += static_cast<uint64_t>(last + 1) * entryBytes;
  if (estimate > rpc__max_body) ynw_raise(ynw_s_too_big);
  RequestBuffer req(static_cast<uint32_t>(estimate));
  NdrWriter w(req.data(), req.capacity());
  w.PutU32(clientHandle);
  w.PutU16(exportType);
  w.PutU16(format);
  w.PutU32(reserved1);
  w.PutU32(reserved2);
  w.PutU16(reserved3);
  w.PutU16(reserved4);
  w.PutU16(columnCount);
  w.PutU16(rowLength);
  // After the scalars come the five texts in the order of texts, every route slot, the property
  // list and reserved7; a null route sends each slot as a null text.
  for (const YWP_VarChar* t : texts) PutVarChar(w, t);
  for (int i = 0; i < YWP_ROUTE_PARMS; ++i) PutVarChar(w, route ? route[i] : nullptr);
  PutPropertyList(w, properties);
  PutVarChar(w, reserved7);
  Reply rep;
  uint32_t st;
  rpc__sar(h, 0, &YWP_EXPORT_v100_s_ifspec, op, req.data(), w.Size(), rep.out, sizeof rep.out, &rep.r, &st);
  // The reply is read as request handle, status, then result.
  NdrReader r(rep.r.body, rep.r.len, rep.r.drep);
  *requestHandle = r.GetU32();
  *status = r.GetU32();
  return r.GetU32();
}

}  // namespace

uint32_t YWP_CreateExportRequest(handle_t h, uint32_t clientHandle, uint16_t exportType, uint16_t format,
                                 uint32_t reserved1, uint32_t reserved2, uint16_t reserved3, uint16_t reserved4,
                                 uint16_t columnCount, uint16_t rowLength, const YWP_VarChar* originNode,
                                 const YWP_VarChar* notifySocket, const YWP_VarChar* reserved5,
                                 const YWP_VarChar* reserved6, const YWP_VarChar* tableName,
                                 const YWP_VarChar* const route[YWP_ROUTE_PARMS], const YWP_PropertyList* properties,
                                 const YWP_VarChar* reserved7, uint32_t* requestHandle, uint32_t* status) {
  return CreateCall(h, YWP_OP_CREATE, kEntryV100, clientHandle, exportType, format, reserved1, reserved2, reserved3,
                    reserved4, columnCount, rowLength, originNode, notifySocket, reserved5, reserved6, tableName,
                    route, properties, reserved7, requestHandle, status);
}

uint32_t YWP_CreateExportRequest_V101(handle_t h, uint32_t clientHandle, uint16_t exportType, uint16_t format,
                                      uint32_t reserved1, uint32_t reserved2, uint16_t reserved3,
                                      uint16_t reserved4, uint16_t columnCount, uint16_t rowLength,
                                      const YWP_VarChar* originNode, const YWP_VarChar* notifySocket,
                                      const YWP_VarChar* reserved5, const YWP_VarChar* reserved6,
                                      const YWP_VarChar* tableName, const YWP_VarChar* const route[YWP_ROUTE_PARMS],
                                      const YWP_PropertyList_V101* properties, const YWP_VarChar* reserved7,
                                      uint32_t* requestHandle, uint32_t* status) {
  return CreateCall(h, YWP_OP_CREATE_V101, kEntryV101, clientHandle, exportType, format, reserved1, reserved2,
                    reserved3, reserved4, columnCount, rowLength, originNode, notifySocket, reserved5, reserved6,
                    tableName, route, properties, reserved7, requestHandle, status);
}

uint32_t YWP_SendData(handle_t h, const YWP_SendBuff* b, uint32_t* status) {
  // The byte count is lastByteIndex + 1, bounded by the maximum and by the buffer size sizeIndex +
  // 1: lastByteIndex 99 with sizeIndex 199 sends 100 bytes, and a nonzero count needs data. Any
  // violation raises ynw_s_invalid_bound before anything is marshalled.
  uint32_t bytes = b->lastByteIndex + 1;
  if (bytes > YWP_SENDBUFF_MAX_BYTES || b->sizeIndex + 1 > YWP_SENDBUFF_MAX_BYTES || bytes > b->sizeIndex + 1 ||
      (bytes && !b->data))
    ynw_raise(ynw_s_invalid_bound);
  uint8_t head[kSendHead + 2];
  NdrWriter w(head, sizeof head);
  w.PutU16(static_cast<uint16_t>(b->sizeIndex + 1));
  for (uint32_t v : b->reserved0) w.PutU32(v);
  w.PutU32(b->flags);
  w.PutU32(b->reserved5);
  w.PutU32(b->reserved6);
  w.PutU32(b->requestHandle);
  w.PutU32(static_cast<uint32_t>(b->rowCount));
  w.PutU32(b->lastByteIndex);
  w.PutU32(b->sizeIndex);
  w.PutU16(static_cast<uint16_t>(bytes));
  // The rows go from the caller's buffer, behind the header: no copy.
  rpc__iov_t in[2] = {{head, w.Size()}, {b->data, bytes}};
  Reply rep;
  rpc__iov_t out[1] = {{rep.out, sizeof rep.out}};
  uint32_t st;
  // With no bytes to send, only the header vector goes out.
  rpc__sar_v(h, 0, &YWP_EXPORT_v100_s_ifspec, YWP_OP_SENDDATA, in, bytes ? 2 : 1, out, 1, &rep.r, &st);
  NdrReader r(rep.r.body, rep.r.len, rep.r.drep);
  *status = r.GetU32();
  return r.GetU32();
}

uint32_t YWP_DestroyExportRequest(handle_t h, uint32_t requestHandle, uint32_t* status) {
  // Eight bytes hold the single u32 request handle.
  uint8_t req[8];
  NdrWriter w(req, sizeof req);
  w.PutU32(requestHandle);
  Reply rep;
  uint32_t st;
  rpc__sar(h, 0, &YWP_EXPORT_v100_s_ifspec, YWP_OP_DESTROY, req, w.Size(), rep.out, sizeof rep.out, &rep.r, &st);
  NdrReader r(rep.r.body, rep.r.len, rep.r.drep);
  *status = r.GetU32();
  return r.GetU32();
}

uint32_t YWP_QueryServerInfo(handle_t h, uint16_t* version, uint32_t* info1, uint32_t* info2, uint32_t* info3,
                             YWP_VarChar** text, uint32_t* status) {
  // The caller's current text, or a null text, goes out, with 8 bytes of room beyond its wire
  // size.
  RequestBuffer req(VarCharWireSize(text ? *text : nullptr) + 8);
  NdrWriter w(req.data(), req.capacity());
  PutVarChar(w, text ? *text : nullptr);
  Reply rep;
  uint32_t st;
  rpc__sar(h, 0, &YWP_EXPORT_v100_s_ifspec, YWP_OP_QUERY, req.data(), w.Size(), rep.out, sizeof rep.out, &rep.r,
           &st);
  NdrReader r(rep.r.body, rep.r.len, rep.r.drep);
  *version = r.GetU16();
  *info1 = r.GetU32();
  *info2 = r.GetU32();
  *info3 = r.GetU32();
  bool bad = false;
  // A bad returned text raises ynw_s_invalid_bound only after status and result are read, so the
  // caller's version, info and status outputs are already written.
  VarCharPtr back = GetVarChar(r, &bad);
  *status = r.GetU32();
  uint32_t result = r.GetU32();
  if (bad) ynw_raise(ynw_s_invalid_bound);
  // The caller's text is freed and replaced by the server's; with a null text pointer, the
  // returned text is dropped along with back.
  if (text) {
    YWP_VarChar_free(*text);
    *text = back.release();
  }
  return result;
}
