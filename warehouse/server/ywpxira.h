// The export server as an agent of the agent framework: product WP, node type Warehouse,
// and automation commands that run SQL against the warehouse database.
//
//   initAgent();     // in agent mode: the agent thread registers and runs ygtmain
//   ...              // a command "x:SQLFILE grants.sql" runs SQLLIB\grants.sql
//   termAgent();     // AGF_Shutdown; the object goes once its thread has left ygtmain
#pragma once

#include <stdint.h>

#include "warehouse/server/ywpxrpcl.h"

class VxagfAutomationCapsule;

// Results of a command besides the exporter's statuses.
constexpr uint32_t VXAGT_SQLFileNotFound = 77;
constexpr int VXAGT_WorkBufferSize = 8192;

class VXExporterAgent : public VXRPCListenTask {
 public:
  VXExporterAgent();
  ~VXExporterAgent() override;
  int run() override;
  int stopListenTask() override;
  int registerAgent() { return 0; }

 private:
  VEM_Event leftMain;
};

extern VXExporterAgent* TheExporterAgent;

int initAgent();
int termAgent();
int LoadAgents();
uint32_t processAGFCommand(VxagfAutomationCapsule* capsule);
