// The export server's managers of YWP_EXPORT: create a request (parameters, exporter by
// export type, RPC source), take its buffers, start its export on the last one, destroy it.
//
//   rpc__register_mgr(&uuid__nil, &YWP_EXPORT_v100_s_ifspec, YWP_EXPORT_v100_server_epv(),
//                     YWP_EXPORT_v100_manager_epv(), &st);
//
// Who may create requests: callers on this host always; others only when their address is
// in the setting YWP_ALLOWEDHOSTS (numeric addresses separated by ";", "," or blanks).
#pragma once

#include <stdint.h>

#include "warehouse/server/ywpxrpci.h"

class VXDataExporter;
class VXExporterParameters;
class VXRPCSource;

const YWP_EXPORT_v100_epv_t* YWP_EXPORT_v100_manager_epv();

uint32_t createExportRequest(handle_t binding, uint32_t clientHandle, uint16_t exportType, uint16_t format,
                             uint32_t reserved1, uint32_t reserved2, uint16_t reserved3, uint16_t reserved4,
                             uint16_t columnCount, uint16_t rowLength, YWP_VarChar* originNode,
                             YWP_VarChar* notifySocket, YWP_VarChar* reserved5, YWP_VarChar* reserved6,
                             YWP_VarChar* tableName, YWP_VarChar* route[YWP_ROUTE_PARMS],
                             YWP_PropertyList* propertyList, YWP_PropertyList_V101* propertyListV101,
                             YWP_VarChar* reserved7, uint32_t* requestHandle, uint32_t* status);

// The body of a request's export thread.
void runExportThread(VXRPCSource* source);
