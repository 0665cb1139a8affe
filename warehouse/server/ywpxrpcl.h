// The export server's RPC start-up: one listen socket per family (the interface's
// well-known port first, any free port second), the YWP_EXPORT managers registered, the
// listen task, and, when asked for, the task that keeps the server registered with the
// location broker. VXRPCMonitor counts the calls in progress.
//
//   initRPC();            // once per process, after TheGlobalParms; failures only trace
//   ...
//   termRPC();            // leaves the location broker, stops listening
#pragma once

#include <stdint.h>

#include "runtime/ynw/types.h"
#include "warehouse/foundation/ywpthrd.h"
#include "warehouse/foundation/ywpxbase.h"

class VXRPCAddressList;
class VXRPCRegisterTask;

// The server's identity with the location broker.
constexpr char VXRPC_ObjectUUID[] = "37b667e53428.79.3f.56.cf.86.22.27.53";
constexpr char VXRPC_TypeUUID[] = "85f532330000.02.0a.09.fe.31.00.00.00";
constexpr char VXRPC_Annotation[] = "Varnix_Warehouse_Proxy";
constexpr int VXRPC_MaxCalls = 5;
constexpr int VXRPC_ListenStopSeconds = 120;

class VXRPCListenTask : public VXThread {
 public:
  VXRPCListenTask(void* context, VXRPCAddressList* list, void*, void*, const char* objectUUID, const char* typeUUID,
                  const uuid__t* interfaceUUID, const char* annotation);
  ~VXRPCListenTask() override;
  int run() override;
  virtual int stopListenTask();
  void waitForTermination();
  void waitForRequest();
  const char* getHostAddress();

 protected:
  void* context;
  VEM_Event requestEvent;
  VEM_Event startedEvent;
  VEM_Event endedEvent;
  char* hostAddress = nullptr;
  char* objectUUIDText = nullptr;
  char* typeUUIDText = nullptr;
  const uuid__t* interfaceUUID = nullptr;
  char* annotation = nullptr;
  uuid__t objectUUID{};
  uuid__t typeUUID{};
  VXRPCAddressList* socketList;
};

class VXRPCMonitor : public virtual VXExporterBase {
 public:
  void startRPCActivity();
  void endRPCActivity();
  int32_t activeRequests() const { return active; }

 private:
  int32_t active = 0;
};

extern VXRPCAddressList* TheSocketList;
extern VXRPCListenTask* TheListenTask;
extern VXRPCRegisterTask* TheRegisterTask;

int initRPC(void* = nullptr, void* = nullptr, void* = nullptr);
int termRPC();
