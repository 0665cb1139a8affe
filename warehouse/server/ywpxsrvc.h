// The export server as the service VARNIX_EXPORTER: the dispatcher, the service's main
// routine and its control handler, and the trace file of the TRACE start parameter.
//
//   ywpxport                         (no arguments: the image of the service)
//   start parameters: [mode] [TRACE [file]]   file: a bare name in the working folder
//
// The service accepts stop and shutdown only.
#pragma once

#include "platform/wintypes.h"

constexpr const char VXSRV_ServiceName[] = "VARNIX_EXPORTER";
constexpr const char VXSRV_DefaultTraceFile[] = "ywpxport.trc";
constexpr int VXSRV_TraceRecordSize = 2048;

int setupSystemService();
void serviceMain(DWORD argc, LPSTR* argv);
void serviceHandler(DWORD control);
