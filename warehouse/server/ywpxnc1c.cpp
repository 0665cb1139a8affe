// YWP_EXPORT_CALLBACK: the client stub of YWP_PostStatus (called by the export server),
// the wrapper that reaches it through the callback vector, and the server stub the export
// client registers.
#include "runtime/ynw/fault.h"
#include "warehouse/foundation/ywpstat.h"
#include "warehouse/server/internal/ywpxndr.h"
#include "warehouse/server/ywpxrpci.h"

using namespace ywprpc;

namespace {

// Room beyond the text's wire size for the eight scalar fields, 28 bytes, that are written before
// it.
constexpr uint32_t kPostFixed = 41;

// Fields go out in the order PostStatusStub reads them; the reply is read as callStatus, then the
// result.
uint32_t PostStatusClient(handle_t h, uint32_t clientHandle, uint32_t selector, uint32_t info1, uint16_t info2,
                          uint16_t info3, uint32_t status, uint32_t info4, uint32_t info5, const YWP_VarChar* text,
                          uint32_t* callStatus) {
  RequestBuffer req(VarCharWireSize(text) + kPostFixed);
  NdrWriter w(req.data(), req.capacity());
  w.PutU32(clientHandle);
  w.PutU32(selector);
  w.PutU32(info1);
  w.PutU16(info2);
  w.PutU16(info3);
  w.PutU32(status);
  w.PutU32(info4);
  w.PutU32(info5);
  PutVarChar(w, text);
  Reply rep;
  uint32_t st;
  rpc__sar(h, 0, &YWP_EXPORT_CALLBACK_v100_s_ifspec, YWP_OP_POSTSTATUS, req.data(), w.Size(), rep.out,
           sizeof rep.out, &rep.r, &st);
  NdrReader r(rep.r.body, rep.r.len, rep.r.drep);
  *callStatus = r.GetU32();
  return r.GetU32();
}

using PostStatusFn = decltype(&PostStatusClient);
struct CallbackClientVector {
  PostStatusFn postStatus;
};
// The only client vector; YWP_PostStatus reaches PostStatusClient through it.
const CallbackClientVector kClientVector = {PostStatusClient};

const CallbackClientVector* ClientVector() {
  // A function-local static, set on the first call and returned unchanged afterwards.
  static const CallbackClientVector* vector = &kClientVector;  // fetched once
  return vector;
}

void PostStatusStub(handle_t h, rpc__call_t* call, const void* epv) {
  // Without an entry point vector, the call raises ynw_s_unknown_type instead of dispatching.
  if (!epv) ynw_raise(ynw_s_unknown_type);
  const auto* m = static_cast<const YWP_EXPORT_CALLBACK_v100_epv_t*>(epv);
  NdrReader r(call->in, call->in_len, call->drep);
  uint32_t clientHandle = r.GetU32();
  uint32_t selector = r.GetU32();
  uint32_t info1 = r.GetU32();
  uint16_t info2 = r.GetU16();
  uint16_t info3 = r.GetU16();
  uint32_t status = r.GetU32();
  uint32_t info4 = r.GetU32();
  uint32_t info5 = r.GetU32();
  bool bad = false;
  VarCharPtr text = GetVarChar(r, &bad);
  // A text that fails to decode skips the handler, and the answer is VXX_ParmDataLengthError with
  // result 0.
  uint32_t callStatus = VXX_ParmDataLengthError, result = 0;
  if (!bad)
    result = m->YWP_PostStatus(h, clientHandle, selector, info1, info2, info3, status, info4, info5, text.get(),
                               &callStatus);
  // The reply is 8 bytes, callStatus then result, in the order PostStatusClient reads them.
  NdrWriter w(ReplyRoom(call, 8), 8);
  w.PutU32(callStatus);
  w.PutU32(result);
  call->out_len = w.Size();
}

// The server stub table handed out by YWP_EXPORT_CALLBACK_v100_server_epv; its one entry is
// PostStatusStub.
const rpc__server_stub_t kCallbackStubs[] = {PostStatusStub};

}  // namespace

uint32_t YWP_PostStatus(handle_t h, uint32_t clientHandle, uint32_t selector, uint32_t info1, uint16_t info2,
                        uint16_t info3, uint32_t status, uint32_t info4, uint32_t info5, const YWP_VarChar* text,
                        uint32_t* callStatus) {
  // Every call goes through the vector rather than straight to PostStatusClient.
  return ClientVector()->postStatus(h, clientHandle, selector, info1, info2, info3, status, info4, info5, text,
                                    callStatus);
}

const rpc__server_stub_t* YWP_EXPORT_CALLBACK_v100_server_epv() { return kCallbackStubs; }
