// The route exporter client: instead of writing rows itself it finds the export server
// (an address list, the well-known address or the location broker), creates an export
// request there, sends the source's rows in buffers of 32,768 bytes and waits for the
// status the server posts back to the client's notify address.
//
//   VXODBCExporterClient client(parms);
//   client.initInstance();
//   client.specifyTargetParameters(nullptr, nullptr, 0, 0, "Disk_Stats");
//   client.specifyRouteParameters("*LOOKUP", "ip:#127.0.0.1[5000]", 0, "node1");
//   client.exportData(source, 2, &rows);
#pragma once

#include <stdint.h>

#include "runtime/ynw/rpc.h"
#include "warehouse/foundation/ywplock.h"
#include "warehouse/foundation/ywpxdaex.h"

class ColumnSchema;
class VXDataSource;
class VXExporterParameters;
class VXRPCAddress;
class VXRPCAddressList;
struct YWP_VarChar;

// Statuses of the client besides the named ones.
constexpr int VXC_NoCreateV101 = 69;
constexpr int VXC_NoServerAddress = 73;
constexpr int VXC_LookupFailed = 74;
constexpr int VXC_CallbackRefused = 87;
constexpr int VXC_NoNotifyMatch = 88;

constexpr int VXC_BufferSize = 32768;
constexpr int VXC_PreferredNone = 9999;
constexpr int VXC_LookupMax = 5;

class VXDataExporterClient : public VXDataExporterCommon {
 public:
  VXDataExporterClient(int exportType, VXExporterParameters* parameters);
  ~VXDataExporterClient() override;

  int initInstance() override { return 0; }
  virtual int specifyTarget(const char* dataSource, const char* userId, int, int);
  virtual int postServerInfo(int infoType, int v1, int s1, int s2, int status, int v2, int v3, const char* text);
  virtual int buildRouteParameters(YWP_VarChar* out[8]) = 0;

  int specifyRouteParameters(const char* route, const char* notifySocket, int, const char* originNode);
  int exportData(VXDataSource* source, int sessionType, uint32_t* rowsExported);
  int resolveServerAddress();
  int bindServer();
  int createRouteRequest();
  int queryServerInfo();
  int routeData();
  int routeDataBuffer(const unsigned char* rows, int byteLength, int16_t rowCount, bool last);
  int destroyRouteRequest();
  int buildRPCVarChar(const char* text, int length, YWP_VarChar** out);
  int postRouteStatus(int status);
  // True when a post from this address may end the request: it comes from the host of the
  // server the request is bound to.
  bool postFromBoundServer(const socket__addr_t* caller, uint32_t length) const;

  uint32_t getClientRequestHandle() const { return clientRequestHandle; }
  const char* getRouteNode() const { return routeNode; }
  VXRPCAddressList* getRouteAddressList() const { return routeAddressList; }
  const char* getMatchedNotifySocket() const { return matchedNotify; }

  // The process-wide route memory (tests).
  static int preferredRouteAddress();
  static void resetRouteMemory();

 protected:
  // Besides the common members (source, origin node, object name, schema, parameters):
  int16_t exportType16;
  int16_t sessionType = 0;
  VXDataSource* rowSource = nullptr;
  uint32_t rowsSent = 0;
  uint32_t flags = 0;
  char* routeNode = nullptr;
  char* notifySocket = nullptr;
  char* reservedText = nullptr;
  uint32_t serverRequestHandle = 0;
  handle_t bindingHandle = nullptr;
  int16_t bound = 0;
  uint32_t clientRequestHandle = 0;
  uint32_t statusTimeout = 900;
  VEM_Event statusEvent;
  VXRPCAddressList* routeAddressList = nullptr;
  VXRPCAddressList* notifyAddressList = nullptr;
  char* matchedNotify = nullptr;

 private:
  VXRPCAddress* lastRouteHandle = nullptr;  // where the next bindServer resumes
  socket__addr_t boundAddress{};
  uint32_t boundAddressLength = 0;
  bool sourceFileOpen = false;
};

class VXODBCExporterClient : public VXDataExporterClient {
 public:
  explicit VXODBCExporterClient(VXExporterParameters* parameters);
  ~VXODBCExporterClient() override;
  int initInstance() override { return 0; }
  int specifyTargetParameters(const char* dataSource, const char* userId, int, int, const char* table);
  int postServerInfo(int infoType, int v1, int s1, int s2, int status, int v2, int v3, const char* text) override;
  int buildRouteParameters(YWP_VarChar* out[8]) override;

 private:
  char serverInfoText[17] = {};
  char* targetTable = nullptr;
  char* dataSource = nullptr;
  char* userId = nullptr;
  char* password = nullptr;
};
