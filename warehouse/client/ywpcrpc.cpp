// The export client's callback registration, status posts and broker lookup.
#include "warehouse/client/ywpcrpc.h"

#include <stdio.h>

#include "runtime/ynw/lb.h"
#include "runtime/ynw/socket.h"
#include "runtime/ynw/uuid.h"
#include "runtime/yrs/anc1.h"
#include "runtime/yrs/bss1.h"
#include "runtime/yrs/ras1.h"
#include "warehouse/client/ywpcrtex.h"
#include "warehouse/foundation/ywpxglob.h"
#include "warehouse/server/ywpxrpci.h"

// Connects the export client to the process's RPC runtime and to the location broker.
// initRPCClient registers the callback interface through a once-gate. The registered manager table
// sends each incoming status post to postStatus. postStatus maps the request handle back to its
// VXDataExporterClient through an ANC1 alias and checks the caller before delivering the status.
// lookupWarehouseProxy asks the broker for the export server object, and VXGLBTester repeats that
// lookup on a timer until the broker answers.
RAS1_UNIT("ywpcrpc");

namespace {

constexpr char kServerObject[] = "37b667e53428.79.3f.56.cf.86.22.27.53";
// Gate shared by every initRPCClient call, so InitCallbackOnce runs at most once however often
// initRPCClient is called.
BSS1_OnceGate g_callbackOnce;
// Manager table handed to rpc__register_mgr; its single entry is YWP_PostStatus_manager, the only
// callback this client serves.
const YWP_EXPORT_CALLBACK_v100_epv_t kManagers = {YWP_PostStatus_manager};

void InitCallbackOnce(void*) {
  RAS1_ENTRY("initRPCCallbackOnce");
  // Global parameters are created on demand so the listen-mode check below has something to read.
  if (!TheGlobalParms) initGlobalParms(nullptr);
  // The two terminal messages are logged only when registration returned 0 and the global
  // parameters report RPC listen mode. A failed registration logs nothing here, and its result is
  // not passed back.
  if (registerCallbackInterface() == 0 && TheGlobalParms && TheGlobalParms->isRPCListenMode()) {
    RAS1_ALWAYS("****TERMINAL ERROR: RPC Listen unsupported by client****");
    RAS1_ALWAYS("****TERMINAL ERROR: Must AGF Framework RPC Listen****");
  }
}

}  // namespace

int initRPCClient() {
  // Always returns 0; whether registration worked shows only in the trace.
  BSS1_INITIALIZE_ONCE(g_callbackOnce, InitCallbackOnce, nullptr);
  return 0;
}

int registerCallbackInterface() {
  RAS1_ENTRY("registerCallbackInterface");
  const rpc__server_stub_t* epv = YWP_EXPORT_CALLBACK_v100_server_epv();
  if (!epv) {
    RAS1_ALWAYS("NULL YWP_EXPORT_CALLBACK_v100_server_epv");
    return VXC_CallbackRefused;
  }
  uint32_t st;
  // Registered under the nil object UUID with the manager table; any nonzero runtime status is
  // mapped to VXC_CallbackRefused.
  rpc__register_mgr(&uuid__nil, &YWP_EXPORT_CALLBACK_v100_s_ifspec, epv, &kManagers, &st);
  RAS1_LINE(RAS1_FLOW, "Callback Interface Registration status = %08X", st);
  return st ? VXC_CallbackRefused : 0;
}

int termRPCClient() { return 0; }

uint32_t YWP_PostStatus_manager(handle_t binding, uint32_t handle, uint32_t infoType, uint32_t value1, uint16_t short1,
                                uint16_t short2, uint32_t status, uint32_t value2, uint32_t value3, YWP_VarChar* text,
                                uint32_t* functionStatus) {
  // An absent or zero-length text is passed on as an empty string. The manager reports success to
  // its caller whatever postStatus decides, a dropped post included.
  postStatus(binding, handle, infoType, value1, short1, short2, status, value2, value3,
             text && text->length > 0 ? text->text : "");
  *functionStatus = 0;
  return 0;
}

int postStatus(handle_t binding, uint32_t handle, uint32_t infoType, uint32_t value1, uint16_t short1,
               uint16_t short2, uint32_t status, uint32_t value2, uint32_t value3, const char* text) {
  RAS1_ENTRY("postStatus");
  void* object = nullptr;
  // The handle is the ANC1 alias the exporter reserved in createRouteRequest. Once the exporter's
  // destructor has released it, a late post ends here and is ignored.
  if (ANC1_ConvertAlias(handle, &object) != 0 || !object) {
    RAS1_ALWAYS("Unable to resolve clientRequestHandle %d", static_cast<int>(handle));
    return 0;
  }
  auto* exporter = static_cast<VXDataExporterClient*>(object);
  // Only the server the request went to may end it: a forged post would let the history
  // file be trimmed without its rows stored.
  socket__addr_t caller;
  uint32_t length = sizeof caller, st = 0;
  // The caller's socket address comes from the binding; without a binding, or when the inquiry
  // fails, the post is treated as coming from another server.
  if (binding) rpc__inq_binding(binding, &caller, &length, &st);
  if (!binding || st || !exporter->postFromBoundServer(&caller, length)) {
    char name[socket__name_max] = "unknown";
    uint32_t nl = sizeof name, port = 0, s2;
    // The numeric name is only for the log line; it stays "unknown" when no caller address was
    // read.
    if (binding && !st) socket__to_numeric_name(&caller, length, name, &nl, &port, &s2);
    RAS1_ALWAYS("Status post for clientRequestHandle %u from %s dropped: not the request's server", handle, name);
    return 0;
  }
  // A nonzero infoType carries server information; zero carries the final route status that wakes
  // the exporter waiting in routeData.
  if (infoType != 0)
    return exporter->postServerInfo(static_cast<int>(infoType), static_cast<int>(value1), short1, short2,
                                    static_cast<int>(status), static_cast<int>(value2), static_cast<int>(value3), text);
  return exporter->postRouteStatus(static_cast<int>(status));
}

// The first argument is unused. The result is written as host[port] from the first broker entry
// whose address converts to a numeric name; later entries are tried only when an earlier one fails
// to convert.
int lookupWarehouseProxy(int, char* address, int capacity) {
  RAS1_ENTRY("lookupWarehouseProxy");
  uuid__t object;
  uint32_t st;
  uuid__decode(kServerObject, &object, &st);
  // VXX_RPCError means the object UUID would not decode or no entry converted. VXC_LookupFailed
  // means the broker call failed, and VXC_NoServerAddress means the broker answered with no
  // entries.
  if (st) return VXX_RPCError;
  uint32_t cursor = 0, count = 0;
  lb__entry_t entries[VXC_LookupMax];
  lb__lookup_object(&object, &cursor, VXC_LookupMax, &count, entries, &st);
  if (st) return VXC_LookupFailed;
  if (count == 0) return VXC_NoServerAddress;
  for (uint32_t i = 0; i < count; ++i) {
    char name[socket__name_max];
    uint32_t nl = sizeof name, port = 0;
    socket__to_numeric_name(&entries[i].saddr, entries[i].saddr_len, name, &nl, &port, &st);
    if (st == 0) {
      snprintf(address, static_cast<size_t>(capacity), "%s[%d]", name, static_cast<int>(port));
      return 0;
    }
  }
  return VXX_RPCError;
}

VXGLBTester* TheGLBTester = nullptr;

VXGLBTester::VXGLBTester() : VXTimerThread(300, -1, nullptr, VXTIMER_PERIODIC | VXTIMER_AT_ONCE, "GLB Tester") {}

int VXGLBTester::run() {
  RAS1_ENTRY("VXGLBTester::run");
  if (!TheGlobalParms) initGlobalParms(nullptr);
  initTimerMgr();
  char address[socket__name_max + 16];
  status = lookupWarehouseProxy(0, address, sizeof address);
  // A found server and an empty answer both mean the broker replied, so either one marks the
  // process registered and stops the timer. Any other status leaves the timer to retry on its next
  // period and stays readable through lastStatus.
  if (status == 0 || status == VXC_NoServerAddress) {
    if (TheGlobalParms) TheGlobalParms->setRegistered();
    // The timer is deleted only when a timer manager exists.
    if (TheTimerManager) deleteTimer(getTimerHandle());
    RAS1_LINE(RAS1_FLOW, "GLB Detected");
  }
  return status;
}
