// The location-broker register task of the export server.
#include "warehouse/server/ywpxrpcr.h"

#include <stdio.h>
#include <string.h>

#include "runtime/ynw/socket.h"
#include "runtime/ynw/uuid.h"
#include "runtime/yrs/bss1.h"
#include "runtime/yrs/ras1.h"
#include "warehouse/foundation/ywpxglob.h"
#include "warehouse/server/vxrpcaddress.h"

// Runs VXRPCRegisterTask, a thread that keeps the export server's listen addresses registered with
// the location broker until stopped. The constructor copies the identity strings and decodes the
// object and type UUIDs. Each pass of run first unregisters the entries found under the object
// UUID, then registers every address the socket list yields, then waits on stopEvent for the
// refresh or retry interval. stopRegisterTask posts stopEvent, waits a bounded time for
// terminatedEvent, and removes the entries once more.
RAS1_UNIT("ywpxrpcr");

namespace {

// Size of the entries array that one lookup call fills.
constexpr uint32_t kLookupMax = 5;
constexpr int kRetrySeconds = 300;
constexpr int kRefreshSeconds = 3600;
// How long a stop waits for the loop; a broker call in progress ends within the runtime's
// own call time-out.
constexpr int kStopWaitSeconds = 60;

// Null stays null; anything else is copied into memory the destructor frees.
char* Copy(const char* text) { return text ? VXStrdup(text, nullptr, "ywpxrpcr", __LINE__) : nullptr; }

}  // namespace

VXRPCRegisterTask::VXRPCRegisterTask(const char* objectText, const char* typeText, const uuid__t* interfaceId,
                                     const char* annotationText, void*, void*, VXRPCAddressList* list)
    : interfaceUUID(interfaceId), socketList(list) {
  VEM_InitEvent(&stopEvent);
  VEM_InitEvent(&terminatedEvent);
  uint32_t st;
  objectUUIDText = Copy(objectText);
  typeUUIDText = Copy(typeText);
  annotation = Copy(annotationText);
  if (objectText) uuid__decode(objectText, &objectUUID, &st);
  if (typeText) uuid__decode(typeText, &typeUUID, &st);
}

VXRPCRegisterTask::~VXRPCRegisterTask() {
  VXFree(objectUUIDText);
  VXFree(typeUUIDText);
  VXFree(annotation);
  VEM_DestroyEvent(&stopEvent);
  VEM_DestroyEvent(&terminatedEvent);
}

int VXRPCRegisterTask::run() {
  RAS1_ENTRY("VXRPCRegisterTask::run");
  int retry = VXGlobalParameters::getEnvInteger("YWP_GLBRETRY", kRetrySeconds);
  int refresh = VXGlobalParameters::getEnvInteger("YWP_GLBREFRESH", kRefreshSeconds);
  for (;;) {
    // Counts passes begun, readable through passes().
    ++passCount;
    // Each pass judges its own addresses: one failed pass does not keep the short wait for ever.
    bool failed = false;
    int wait = retry;
    // Each pass starts by unregistering what the broker holds under the object UUID, then
    // registers the current addresses afresh.
    deleteRegistrationEntries();
    if (socketList) {
      VXRPCAddress* cursor = nullptr;
      socket__addr_t* sa;
      uint32_t len;
      int family;
      char* name;
      // GetNextSocket returns 0 while addresses remain; a nameless address counts as a failed
      // registration.
      while (socketList->GetNextSocket(&cursor, &sa, &len, &family, &name) == 0) {
        if (!name || !*name) {
          RAS1_ALWAYS("Invalid address returned from socket list.\n");
          failed = true;
          continue;
        }
        if (registerAddress(name)) failed = true;
      }
      // Only a pass where every address registered takes the long wait: with the defaults, one
      // failure means 300 seconds, none means 3600.
      if (!failed) wait = refresh;
    } else {
      RAS1_ALWAYS("Unable to register with LB, address list is unavailable.\n");
    }
    struct timespec deadline{};
    BSS1_GetTime(&deadline);
    deadline.tv_sec += wait;
    int32_t value = 0;
    // A post of 1 on stopEvent ends the loop; a time-out, which returns nonzero, starts the next
    // pass.
    int rc = VEM_TimedWaitForEvent(&stopEvent, &value, &deadline);
    if (rc == 0 && value == 1) break;
  }
  // Tells stopRegisterTask that the loop has ended.
  VEM_PostEvent(&terminatedEvent, 1);
  return 0;
}

int VXRPCRegisterTask::stopRegisterTask() {
  RAS1_ENTRY("VXRPCRegisterTask::stopRegisterTask");
  VEM_PostEvent(&stopEvent, 1);
  struct timespec deadline{};
  BSS1_GetTime(&deadline);
  deadline.tv_sec += kStopWaitSeconds;
  int32_t value = 0;
  if (VEM_TimedWaitForEvent(&terminatedEvent, &value, &deadline))
    RAS1_ALWAYS("Register task did not end within %d seconds", kStopWaitSeconds);
  // Runs after the wait, so entries a final pass registered are removed too.
  deleteRegistrationEntries();
  return 0;
}

int VXRPCRegisterTask::deleteRegistrationEntries() {
  RAS1_ENTRY("VXRPCRegisterTask::deleteRegistrationEntries");
  uint32_t cursor = 0, count = 0, st;
  lb__entry_t entries[kLookupMax];
  lb__lookup_object(&objectUUID, &cursor, kLookupMax, &count, entries, &st);
  // A failed lookup and an empty one both end quietly with 0.
  if (st || count == 0) {
    RAS1_LINE(RAS1_DETAIL, "lb__lookup_object failed with status %x", st);
    return 0;
  }
  RAS1_LINE(RAS1_DETAIL, "Num LB entries found=%d, max entries allocated=5\n", static_cast<int>(count));
  for (uint32_t i = 0; i < count; ++i) {
    char name[socket__name_max] = {};
    uint32_t nameLen = sizeof name, port = 0, st2;
    // The numeric name serves the trace only; its status st2 is not checked.
    socket__to_numeric_name(&entries[i].saddr, entries[i].saddr_len, name, &nameLen, &port, &st2);
    lb__unregister(&entries[i], &st);
    if (st)
      RAS1_ALWAYS("lb__unregister for %s[%d] failed with status %x", name, static_cast<int>(port), st);
    else
      RAS1_LINE(RAS1_DETAIL, "%s[%d] deleted from GLB", name, static_cast<int>(port));
  }
  return 0;
}

int VXRPCRegisterTask::registerAddress(const char* text) {
  RAS1_ENTRY("VXRPCRegisterTask::registerAddress");
  if (!TheGlobalParms) initGlobalParms(nullptr);
  socket__addr_t addr;
  uint32_t len = sizeof addr, st;
  // The address text is resolved for any family, with port 0 passed in.
  socket__from_name(socket__unspec, text, static_cast<uint32_t>(strlen(text)), 0, &addr, &len, &st);
  if (st) {
    RAS1_ALWAYS("socket__from_name failed - %.08X. LB Register failed for %s.\n", st, text);
    return 1;
  }
  // entry receives each registration's result in turn, so it holds the last one made.
  lb__register(&objectUUID, &typeUUID, interfaceUUID, 0, annotation, &addr, len, &entry, &st);
  if (st) {
    RAS1_ALWAYS("Unable to Register %s with Location Broker - %.08X\n", text, st);
    printf("Unable to Register with Location Broker - %.08X\n", st);
    printf("Will try again in 5 minutes\n");
    fflush(stdout);
    return 1;
  }
  // Marks the global parameters as registered once any address succeeds.
  if (TheGlobalParms) TheGlobalParms->setRegistered();
  printf("Varnix Export Server Ready for Operations at %s\n", text);
  fflush(stdout);
  RAS1_LINE(RAS1_DETAIL, "%s Registered with GLB\n", text);
  return 0;
}
