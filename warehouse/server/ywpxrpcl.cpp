// RPC start-up of the export server: listen sockets, the managers, the listen task.
#include "warehouse/server/ywpxrpcl.h"

#include <stdio.h>
#include <string.h>

#include "runtime/ynw/rpc.h"
#include "runtime/ynw/socket.h"
#include "runtime/ynw/uuid.h"
#include "runtime/yrs/bss1.h"
#include "runtime/yrs/ras1.h"
#include "runtime/yrs/sig1.h"
#include "warehouse/foundation/ywpxglob.h"
#include "warehouse/server/vxrpcaddress.h"
#include "warehouse/server/ywpxrpci.h"
#include "warehouse/server/ywpxrpcm.h"
#include "warehouse/server/ywpxrpcr.h"

RAS1_UNIT("ywpxrpcl");

// These are set by InitRPCOnce and cleared by termRPC.
VXRPCAddressList* TheSocketList = nullptr;
VXRPCListenTask* TheListenTask = nullptr;
VXRPCRegisterTask* TheRegisterTask = nullptr;

namespace {

// Through this gate, InitRPCOnce runs at most once however often initRPC is called.
BSS1_OnceGate g_rpcOnce;
constexpr uint32_t kFamiliesMax = 128;
constexpr int kHostAddressMax = 500;

char* Copy(const char* text) { return text ? VXStrdup(text, nullptr, "ywpxrpcl", __LINE__) : nullptr; }

// Both run and stopListenTask check this, so in agent mode the task neither listens nor shuts down
// the runtime.
bool ListenWanted() { return TheGlobalParms && TheGlobalParms->isRPCListenMode() && !TheGlobalParms->isAgentMode(); }

void InitRPCOnce(void*) {
  RAS1_ENTRY("initRPCOnce");
  if (!TheGlobalParms) initGlobalParms(nullptr);
  if (!TheGlobalParms || !TheGlobalParms->isRPCListenMode()) {
    RAS1_ALWAYS("RPC Listen was not requested.");
    return;
  }
  uint16_t families[kFamiliesMax];
  // count enters as the array's capacity of 128 and comes back as the number of families filled
  // in.
  uint32_t count = kFamiliesMax, st;
  socket__valid_families(&count, families, &st);
  if (st) {
    RAS1_ALWAYS("socket__valid_families failed: %x, exiting request.\n", st);
    return;
  }
  TheSocketList = CreateSocketList();
  if (!TheSocketList) {
    RAS1_ALWAYS("Unable to create socket list object, exiting function.\n");
    return;
  }
  // Each family first tries the interface's well-known port, then falls back to any free port. A
  // family that gets neither is left out of the socket list.
  for (uint32_t i = 0; i < count; ++i) {
    socket__addr_t addr;
    uint32_t len = sizeof addr;
    rpc__use_family_wk(families[i], &YWP_EXPORT_v100_s_ifspec, &addr, &len, &st);
    if (st) {
      printf("Unable to obtain well know port for family %d - 0X%.08X(%d).\n", families[i], st, st);
      printf("Will attempt to obtain first available\n");
      // len is reset because the failed call may have changed it.
      len = sizeof addr;
      rpc__use_family(families[i], &addr, &len, &st);
      if (st) printf("Unable to obtain port for family %d - 0X%.08X(%d).\n", families[i], st, st);
    }
    if (st)
      printf("No listen socket available for family %d\n", families[i]);
    else
      TheSocketList->AddSocket(&addr, len);
  }
  fflush(stdout);
  // Without a listen socket, neither the interface nor any task is set up.
  if (TheSocketList->getCount() == 0) {
    RAS1_ALWAYS("RPC listen socket list is empty. No interfaces registered.\n");
    return;
  }
  rpc__register_mgr(&uuid__nil, &YWP_EXPORT_v100_s_ifspec, YWP_EXPORT_v100_server_epv(),
                    YWP_EXPORT_v100_manager_epv(), &st);
  if (st) {
    printf("Unable to register rpc interface - 0X%.08X(%d).\n", st, st);
    fflush(stdout);
    return;
  }
  printf("rpc interface registration successful\n");
  fflush(stdout);
  // With nothrow, a failed allocation leaves the pointer null. initInstance is then skipped, and
  // termRPC checks for null.
  TheListenTask = new (std::nothrow) VXRPCListenTask(nullptr, TheSocketList, nullptr, nullptr, VXRPC_ObjectUUID,
                                                     VXRPC_TypeUUID, &YWP_EXPORT_v100_s_ifspec.id, VXRPC_Annotation);
  if (TheListenTask) TheListenTask->initInstance();
  // The register task is created only when the parameters ask for it, and it shares the listen
  // task's socket list.
  if (TheGlobalParms->isRegisterWithGLB()) {
    TheRegisterTask = new (std::nothrow) VXRPCRegisterTask(VXRPC_ObjectUUID, VXRPC_TypeUUID,
                                                           &YWP_EXPORT_v100_s_ifspec.id, VXRPC_Annotation, nullptr,
                                                           nullptr, TheSocketList);
    if (TheRegisterTask) TheRegisterTask->initInstance();
  }
}

}  // namespace

VXRPCListenTask::VXRPCListenTask(void* ctx, VXRPCAddressList* list, void*, void*, const char* objectText,
                                 const char* typeText, const uuid__t* interfaceId, const char* annotationText)
    : context(ctx), socketList(list) {
  RAS1_ENTRY("VXRPCListenTask::VXRPCListenTask");
  VEM_InitEvent(&requestEvent);
  VEM_InitEvent(&startedEvent);
  VEM_InitEvent(&endedEvent);
  // The UUID texts are copied and decoded only when object, type and interface are all given.
  if (objectText && typeText && interfaceId) {
    uint32_t st;
    objectUUIDText = Copy(objectText);
    typeUUIDText = Copy(typeText);
    uuid__decode(objectText, &objectUUID, &st);
    uuid__decode(typeText, &typeUUID, &st);
    interfaceUUID = interfaceId;
    annotation = Copy(annotationText);
  }
  if (!list) {
    RAS1_ALWAYS("Input parm socketList is NULL");
    return;
  }
  // The buffer has one byte beyond the limit and starts zeroed, so an empty result reads as "" and
  // hostAddress stays null.
  char buffer[kHostAddressMax + 1] = {};
  list->BuildAddressList(buffer, kHostAddressMax);
  if (!buffer[0])
    RAS1_ALWAYS("Host address strings not found.\n");
  else
    hostAddress = Copy(buffer);
}

VXRPCListenTask::~VXRPCListenTask() {
  VXFree(hostAddress);
  VXFree(objectUUIDText);
  VXFree(typeUUIDText);
  VXFree(annotation);
  VEM_DestroyEvent(&requestEvent);
  VEM_DestroyEvent(&startedEvent);
  VEM_DestroyEvent(&endedEvent);
}

int VXRPCListenTask::run() {
  RAS1_ENTRY("VXRPCListenTask::run");
  // startedEvent is posted before the blocking listen, which releases threads waiting in
  // getHostAddress.
  VEM_PostEvent(&startedEvent, 1);
  if (ListenWanted()) {
    uint32_t st;
    // This blocks until the runtime is shut down. endedEvent is posted only on this path.
    rpc__listen(VXRPC_MaxCalls, &st);
    if (st) RAS1_ALWAYS("rpc__listen ended with status %.08X", st);
    VEM_PostEvent(&endedEvent, 1);
  } else {
    RAS1_ALWAYS("rpc__listen bypassed");
  }
  return 0;
}

int VXRPCListenTask::stopListenTask() {
  RAS1_ENTRY("VXRPCListenTask::stopListenTask");
  if (!ListenWanted()) return 0;
  uint32_t st;
  // After asking the runtime to stop, this waits for run to post endedEvent, for at most
  // VXRPC_ListenStopSeconds. A timeout is logged, and 0 is returned either way.
  rpc__shutdown(&st);
  struct timespec deadline{};
  BSS1_GetTime(&deadline);
  deadline.tv_sec += VXRPC_ListenStopSeconds;
  int32_t value = 0;
  int rc = VEM_TimedWaitForEvent(&endedEvent, &value, &deadline);
  if (rc) RAS1_ALWAYS("Listen task did not end within %d seconds (%d)", VXRPC_ListenStopSeconds, rc);
  return 0;
}

void VXRPCListenTask::waitForTermination() {
  int32_t value = 0;
  VEM_WaitForEvent(&endedEvent, &value);
}

void VXRPCListenTask::waitForRequest() {
  int32_t value = 0;
  // threadLock is held for the whole wait, so only one thread at a time waits for a request.
  ywh_mutex_lock(&threadLock);
  VEM_WaitForEvent(&requestEvent, &value);
  ywh_mutex_unlock(&threadLock);
}

const char* VXRPCListenTask::getHostAddress() {
  RAS1_ENTRY("VXRPCListenTask::getHostAddress");
  // hostAddress is set only in the constructor. The wait for startedEvent does not change it; it
  // only lets run start first.
  if (!hostAddress) {
    RAS1_ALWAYS("hostAddress is empty, waiting for hostAddrEvent");
    int32_t value = 0;
    VEM_WaitForEvent(&startedEvent, &value);
  }
  return hostAddress;
}

void VXRPCMonitor::startRPCActivity() {
  RAS1_ENTRY("VXRPCMonitor::startRPCActivity");
  VXMutexLock(&m_lock);
  // The count is read inside the lock, so the logged number is the one this call produced.
  int32_t n = ++active;
  VXMutexUnlock(&m_lock);
  RAS1_LINE(RAS1_DETAIL, "%d RPC Requests Active", n);
}

void VXRPCMonitor::endRPCActivity() {
  RAS1_ENTRY("VXRPCMonitor::endRPCActivity");
  VXMutexLock(&m_lock);
  int32_t n = --active;
  VXMutexUnlock(&m_lock);
  RAS1_LINE(RAS1_DETAIL, "%d RPC Requests Active", n);
}

int initRPC(void*, void*, void*) {
  BSS1_INITIALIZE_ONCE(g_rpcOnce, InitRPCOnce, nullptr);
  return 0;
}

int termRPC() {
  RAS1_ENTRY("termRPC");
  // The register task is stopped before the listen task. Clearing each pointer makes a second
  // termRPC do nothing.
  if (TheRegisterTask) {
    TheRegisterTask->stopRegisterTask();
    delete TheRegisterTask;
    TheRegisterTask = nullptr;
  }
  if (TheListenTask) {
    TheListenTask->stopListenTask();
    delete TheListenTask;
    TheListenTask = nullptr;
  }
  return 0;
}
