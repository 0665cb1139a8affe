// Server stubs of YWP_EXPORT: unmarshal, check, call the manager, marshal the reply.
#include <string.h>

#include "runtime/ynw/fault.h"
#include "warehouse/foundation/ywpstat.h"
#include "warehouse/server/internal/ywpxndr.h"
#include "warehouse/server/ywpxrpci.h"

using namespace ywprpc;

namespace {

const YWP_EXPORT_v100_epv_t* Managers(const void* epv) {
  if (!epv) ynw_raise(ynw_s_unknown_type);
  return static_cast<const YWP_EXPORT_v100_epv_t*>(epv);
}

void ReplyWords(rpc__call_t* call, std::initializer_list<uint32_t> words) {
  uint32_t n = static_cast<uint32_t>(words.size()) * 4;
  NdrWriter w(ReplyRoom(call, n), n);
  for (uint32_t v : words) w.PutU32(v);
  call->out_len = w.Size();
}

// The arguments of both create operations; List is the version's property list.
template <class ListPtrT>
struct CreateArgs {
  uint32_t clientHandle;
  uint16_t exportType, format;
  uint32_t reserved1, reserved2;
  uint16_t reserved3, reserved4, columnCount, rowLength;
  VarCharPtr originNode, notifySocket, reserved5, reserved6, tableName;
  VarCharPtr route[YWP_ROUTE_PARMS];
  ListPtrT properties;
  VarCharPtr reserved7;
  bool bad = false;
};

template <class ListPtrT, class GetList>
void ReadCreate(rpc__call_t* call, CreateArgs<ListPtrT>* a, GetList getList) {
  NdrReader r(call->in, call->in_len, call->drep);
  a->clientHandle = r.GetU32();
  a->exportType = r.GetU16();
  a->format = r.GetU16();
  a->reserved1 = r.GetU32();
  a->reserved2 = r.GetU32();
  a->reserved3 = r.GetU16();
  a->reserved4 = r.GetU16();
  a->columnCount = r.GetU16();
  a->rowLength = r.GetU16();
  a->originNode = GetVarChar(r, &a->bad);
  a->notifySocket = GetVarChar(r, &a->bad);
  a->reserved5 = GetVarChar(r, &a->bad);
  a->reserved6 = GetVarChar(r, &a->bad);
  a->tableName = GetVarChar(r, &a->bad);
  for (VarCharPtr& p : a->route) p = GetVarChar(r, &a->bad);
  a->properties = getList(r, &a->bad);
  a->reserved7 = GetVarChar(r, &a->bad);
}

void CreateStub(handle_t h, rpc__call_t* call, const void* epv) {
  const YWP_EXPORT_v100_epv_t* m = Managers(epv);
  CreateArgs<ListPtr> a;
  ReadCreate(call, &a, GetPropertyList);
  uint32_t requestHandle = 0, status = VXX_ParmDataLengthError, result = 0;
  if (!a.bad) {
    YWP_VarChar* route[YWP_ROUTE_PARMS];
    for (int i = 0; i < YWP_ROUTE_PARMS; ++i) route[i] = a.route[i].get();
    result = m->YWP_CreateExportRequest(h, a.clientHandle, a.exportType, a.format, a.reserved1, a.reserved2,
                                        a.reserved3, a.reserved4, a.columnCount, a.rowLength, a.originNode.get(),
                                        a.notifySocket.get(), a.reserved5.get(), a.reserved6.get(),
                                        a.tableName.get(), route, a.properties.get(), a.reserved7.get(),
                                        &requestHandle, &status);
  }
  ReplyWords(call, {requestHandle, status, result});
}

void CreateV101Stub(handle_t h, rpc__call_t* call, const void* epv) {
  const YWP_EXPORT_v100_epv_t* m = Managers(epv);
  CreateArgs<ListV101Ptr> a;
  ReadCreate(call, &a, GetPropertyListV101);
  uint32_t requestHandle = 0, status = VXX_ParmDataLengthError, result = 0;
  if (!a.bad) {
    YWP_VarChar* route[YWP_ROUTE_PARMS];
    for (int i = 0; i < YWP_ROUTE_PARMS; ++i) route[i] = a.route[i].get();
    result = m->YWP_CreateExportRequest_V101(h, a.clientHandle, a.exportType, a.format, a.reserved1, a.reserved2,
                                             a.reserved3, a.reserved4, a.columnCount, a.rowLength,
                                             a.originNode.get(), a.notifySocket.get(), a.reserved5.get(),
                                             a.reserved6.get(), a.tableName.get(), route, a.properties.get(),
                                             a.reserved7.get(), &requestHandle, &status);
  }
  ReplyWords(call, {requestHandle, status, result});
}

void SendDataStub(handle_t h, rpc__call_t* call, const void* epv) {
  const YWP_EXPORT_v100_epv_t* m = Managers(epv);
  NdrReader r(call->in, call->in_len, call->drep);
  uint16_t max = r.GetU16();
  YWP_SendBuff b{};
  for (uint32_t& v : b.reserved0) v = r.GetU32();
  b.flags = r.GetU32();
  b.reserved5 = r.GetU32();
  b.reserved6 = r.GetU32();
  b.requestHandle = r.GetU32();
  b.rowCount = static_cast<int32_t>(r.GetU32());
  b.lastByteIndex = r.GetU32();
  b.sizeIndex = r.GetU32();
  uint16_t count = r.GetU16();
  if (count > max || count > r.Remaining()) ynw_raise(ynw_s_invalid_bound);
  // The header must describe exactly the bytes that came.
  uint32_t status = VXX_ParmDataLengthError;
  bool sane = b.rowCount >= 0 && b.rowCount <= YWP_SENDBUFF_MAX_ROWS && b.lastByteIndex + 1 == count &&
              b.sizeIndex + 1 == max;
  if (sane) status = static_cast<uint32_t>(YWP_SendBuff_from_xmit_rep(call->in + r.Pos(), call->drep, &b));
  uint32_t result = 0;
  if (sane && status == 0) {
    struct Release {
      YWP_SendBuff* b;
      ~Release() { YWP_SendBuff_free(b); }
    } release{&b};
    result = m->YWP_SendData(h, &b, &status);
  }
  ReplyWords(call, {status, result});
}

void DestroyStub(handle_t h, rpc__call_t* call, const void* epv) {
  const YWP_EXPORT_v100_epv_t* m = Managers(epv);
  NdrReader r(call->in, call->in_len, call->drep);
  uint32_t handle = r.GetU32();
  uint32_t status = 0;
  uint32_t result = m->YWP_DestroyExportRequest(h, handle, &status);
  ReplyWords(call, {status, result});
}

void QueryStub(handle_t h, rpc__call_t* call, const void* epv) {
  const YWP_EXPORT_v100_epv_t* m = Managers(epv);
  NdrReader r(call->in, call->in_len, call->drep);
  bool bad = false;
  VarCharPtr text = GetVarChar(r, &bad);
  uint16_t version = 0;
  uint32_t info1 = 0, info2 = 0, info3 = 0, status = VXX_ParmDataLengthError, result = 0;
  YWP_VarChar* t = text.get();
  if (!bad) {
    result = m->YWP_QueryServerInfo(h, &version, &info1, &info2, &info3, &t, &status);
    if (t != text.get()) text.reset(t);
  }
  uint32_t n = 41 + VarCharWireSize(t);
  NdrWriter w(ReplyRoom(call, n), n);
  w.PutU16(version);
  w.PutU32(info1);
  w.PutU32(info2);
  w.PutU32(info3);
  PutVarChar(w, t);
  w.PutU32(status);
  w.PutU32(result);
  call->out_len = w.Size();
}

const rpc__server_stub_t kServerStubs[] = {CreateStub, SendDataStub, DestroyStub, QueryStub, CreateV101Stub};

}  // namespace

const rpc__server_stub_t* YWP_EXPORT_v100_server_epv() { return kServerStubs; }
