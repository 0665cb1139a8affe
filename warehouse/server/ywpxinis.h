// The export server host: the server's parts started once per process in a fixed order
// and stopped in a fixed order, in the foreground (ywpxport SERVER) or as the service.
//
//   int st = setupExportServer(parms, "ywpxport");   // 0: running; else all is stopped again
//   ...
//   terminateServer();
#pragma once

#include "warehouse/foundation/ywpstat.h"

class VXExporterParameters;

VXX_Status initServer(const char* modeText, void* = nullptr, void* = nullptr, void* = nullptr);
void terminateServer();
void interruptHandler(int signalNumber);
VXX_Status setupExportServer(VXExporterParameters* parameters, const char* modeText);
VXX_Status testDatabaseConnection(VXExporterParameters* parameters);
int setupEventLog();
int setupEnvironment();
// The server's own modes for a start that serves exports (the service, SERVER): the
// settings of the mode text, and RPC listening unless the POP3 client mode or the agent
// framework takes it.
void prepareServerMode(const char* modeText);
