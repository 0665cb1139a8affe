// The export client's RPC side: the callback interface registered with the process's RPC
// runtime (the agent that loaded the library runs the listener), the manager that hands a
// posted status to its exporter, and the location-broker lookup of the export server.
#pragma once

#include <stdint.h>

#include "runtime/ynw/rpc.h"
#include "warehouse/foundation/ywptimer.h"

struct YWP_VarChar;

int initRPCClient();
int registerCallbackInterface();
int termRPCClient();
uint32_t YWP_PostStatus_manager(handle_t binding, uint32_t clientRequestHandle, uint32_t infoType, uint32_t value1,
                                uint16_t short1, uint16_t short2, uint32_t status, uint32_t value2, uint32_t value3,
                                YWP_VarChar* text, uint32_t* functionStatus);
// A post is accepted only from the host of the server its request is bound to.
int postStatus(handle_t binding, uint32_t clientRequestHandle, uint32_t infoType, uint32_t value1, uint16_t short1,
               uint16_t short2, uint32_t status, uint32_t value2, uint32_t value3, const char* text);
int lookupWarehouseProxy(int, char* address, int capacity);

// Waits for a global location broker to answer: every 300 seconds until a lookup gets an
// answer (a server or none), which marks the process registered and ends the timer.
class VXGLBTester : public VXTimerThread {
 public:
  VXGLBTester();
  int run() override;
  int lastStatus() const { return status; }

 private:
  int status = -1;
};
extern VXGLBTester* TheGLBTester;
