// The export client library whpclt: what the agents call to move a table's short-term
// history into the warehouse through the export server, and to send one e-mail.
//
//   int st = YWP_ExportHistory(0, "DISKTAB", "DISKTAB.hdr", "NO", "KNT", "DISKTAB", nullptr,
//                              "Disk_Stats", "node1", nullptr, nullptr, "*LOOKUP",
//                              "ip:#127.0.0.1[1920]", 0);
//
// The agent process runs the RPC listener that delivers the server's status posts; the
// library only registers its callback interface.
#pragma once

#define WHPCLT_EXPORT extern "C" __attribute__((visibility("default")))

// Option bits of YWP_ExportHistory.
constexpr int YWP_OPT_HSV_EXPORT = static_cast<int>(0x80000000u);
constexpr int YWP_OPT_TELLURIX = 0x40000000;
constexpr int YWP_OPT_STATUS_MANAGED = 0x20000000;

WHPCLT_EXPORT int YWP_ExportHistory(int options, const char* histfile, const char* metafile, const char* renamefile,
                                    const char* applname, const char* tablename, const char* odbcDatasource,
                                    const char* odbcTablename, const char* originnode, const char* warehouseParms,
                                    const char* targetUserid, const char* route, const char* notifySocket,
                                    int reserved);
WHPCLT_EXPORT int YWP_SendMail(int reserved, const char* smtpServer, const char* recipient, const char* originator,
                               const char* subject, const char* message, const char* attachmentName,
                               const char* attachmentContent, int attachmentLength);
WHPCLT_EXPORT int YWP_ExportHistoryThread(unsigned int rolloffTrigger, int options, const char* histfile,
                                          const char* metafile, const char* renamefile, const char* applname,
                                          const char* tablename, const char* odbcDatasource,
                                          const char* odbcTablename, const char* originnode,
                                          const char* warehouseParms, const char* targetUserid, const char* route,
                                          const char* notifySocket, int reserved, int* lastStatus);
WHPCLT_EXPORT int YWP_ExportHistoryThreadEVT(unsigned int newRowCount, int ignored, int options,
                                             const char* histfile, const char* metafile, const char* renamefile,
                                             const char* applname, const char* tablename,
                                             const char* odbcDatasource, const char* odbcTablename,
                                             const char* originnode, const char* warehouseParms,
                                             const char* targetUserid, const char* route, const char* notifySocket,
                                             int reserved, int* lastStatus);

class VXDataSource;
class VXDataExporterClient;
int startAgent(int startFlags, int, int);
int driveExport(VXDataSource* source, VXDataExporterClient* exporter, int sessionType);
