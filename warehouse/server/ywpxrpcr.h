// The task that keeps the export server registered with the location broker: each pass
// deletes the server's old entries and registers every listen address; it comes again in
// 3600 seconds when every address was registered, else in 300 (YWP_GLBRETRY and
// YWP_GLBREFRESH change these, in seconds).
#pragma once

#include <stdint.h>

#include "runtime/ynw/lb.h"
#include "warehouse/foundation/ywpthrd.h"

class VXRPCAddressList;

class VXRPCRegisterTask : public VXThread {
 public:
  VXRPCRegisterTask(const char* objectUUID, const char* typeUUID, const uuid__t* interfaceUUID,
                    const char* annotation, void*, void*, VXRPCAddressList* list);
  ~VXRPCRegisterTask() override;
  int run() override;
  // Ends the loop (waiting a bounded time for it) and removes the server's entries.
  int stopRegisterTask();
  int deleteRegistrationEntries();
  int registerAddress(const char* address);
  int passes() const { return passCount; }

 private:
  VEM_Event stopEvent;
  VEM_Event terminatedEvent;
  char* objectUUIDText = nullptr;
  char* typeUUIDText = nullptr;
  const uuid__t* interfaceUUID = nullptr;
  char* annotation = nullptr;
  uuid__t typeUUID{};
  uuid__t objectUUID{};
  lb__entry_t entry{};
  VXRPCAddressList* socketList;
  int passCount = 0;
};
