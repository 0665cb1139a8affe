// The export server's side of an export request: VXRPCSource, the data source that serves
// the rows a client sends, kept in memory or in a temporary row file, and the handle table
// that names requests to clients.
//
//   VXRPCSource* src = new VXRPCSource(parms, exporter, 2, rowLength, clientHandle, "DISKTAB",
//                                      "ip:#127.0.0.1[5000]", nullptr, "node1", binding);
//   src->initInstance(); src->describeColumns(nullptr, 0, "DISKTAB", 8, list);
//   src->storeData(bytes, n, rows, true);  ...  src->startExport();
//
// A request is named by its RES1 handle: the creation holds one use, every call that touches
// the request holds one more for its duration, and the export thread one until it ends.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <vector>

#include "platform/env.h"
#include "runtime/ynw/rpc.h"
#include "warehouse/foundation/ywpxdsrc.h"
#include "warehouse/server/ywpxrpci.h"

class VXDataExporter;
class VXExporterParameters;

// Process-wide limits of open requests (settings of the same names).
struct VXRPCLimits {
  int maxRequests;           // YWP_MAXREQUESTS, default 64
  int64_t maxBufferedBytes;  // YWP_MAXBUFFEREDBYTES, default 256 MB, over every request in memory mode
  int idleSeconds;           // YWP_REQUESTIDLE, default 3600: a request without a call for so long goes
};
VXRPCLimits VXRPCGetLimits();

class VXRPCSource : public VXDataSource {
 public:
  VXRPCSource(VXExporterParameters* parameters, VXDataExporter* exporter, int format, int16_t rowLength,
              uint32_t clientHandle, const char* tableName, const char* notifySocket, const char* ignored,
              const char* originNode, handle_t binding);
  ~VXRPCSource() override;

  int initInstance() override;
  int startSession(VXDataExporter* exporter, int format) override;
  int open(ColumnSchema** schema) override;
  int fetch() override;
  int close(int status) override;
  int endSession() override;
  int describeColumns() override;
  void dumpFetchBuffer() override;

  int describeColumns(const char* ignored, int ignoredLength, const char* tableName, int tableNameLength,
                      const YWP_PropertyList* list);
  int describeColumns(const char* ignored, int ignoredLength, const char* tableName, int tableNameLength,
                      const YWP_PropertyList_V101* list);
  // 0 when stored; VXX_InvalidInitCall after the last buffer, VXX_ParmDataLengthError for
  // bytes unlike rows x row length, 63 for a row-file failure, 3 past the byte limit.
  int storeData(const unsigned char* bytes, uint32_t byteCount, int16_t rowCount, bool last);
  int startExport();
  int driveExport();
  int postStatus(int status);
  int bindNotifyServer();

  static VXRPCSource* UseVXRPCSourceHandle(uint32_t handle);
  void DropHandle();
  // Marks the handle destroyed and ends the creation's use, once whoever asks.
  void Done();
  static void InitializeClass();
  static void DestroyRequest(void* source);

  uint32_t getRequestHandle() const { return requestHandle; }
  uint32_t getClientHandle() const { return clientHandle; }
  int16_t getRowLength() const { return rowLength; }
  const std::vector<YWP_ColumnLayout>& getLayout() const { return layout; }
  const socket__addr_t* getClientAddress(uint32_t* length) const {
    *length = clientAddrLen;
    return &clientAddr;
  }
  bool lastBufferReceived() const { return lastReceived; }
  void setExporting(bool on) { exporting = on; }
  // True once the request saw no call for idleSeconds and no export runs.
  bool isIdle(int64_t nowSeconds, int idleSeconds) const;
  void touch();
  const char* getRowFilePath() const { return tempPath; }

  // Requests alive now (for the limits and the idle sweep).
  static std::vector<uint32_t> OpenRequests();
  static int64_t BufferedBytes();

 private:
  struct Node {
    Node* next;
    Node* prev;
    int16_t rowCount;
    uint32_t byteCount;
    unsigned char* bytes() { return reinterpret_cast<unsigned char*>(this + 1); }
  };
  template <class List>
  int describeList(const char* tableName, int tableNameLength, const List* list, bool v101);
  int openRowFile(bool forWriting);
  void closeRowFile();

  int16_t rowLength;
  uint32_t clientHandle;
  uint32_t requestHandle = 0;
  Node sentinel{};
  Node* current = nullptr;
  int16_t rowsInNode = 0;
  int16_t rowsTaken = 0;
  int16_t buffersStored = 0;
  handle_t callbackBinding = nullptr;
  int16_t bindingHeld = 0;
  char* notifySocket = nullptr;
  std::unique_ptr<platform::EnvFile> tempFile;
  uint64_t tempOffset = 0;
  char* tempPath = nullptr;
  socket__addr_t clientAddr{};
  uint32_t clientAddrLen = 0;

  std::vector<YWP_ColumnLayout> layout;
  int64_t storedBytes = 0;
  int64_t maxBufferedBytes = 0;
  bool lastReceived = false;
  std::atomic<bool> exporting{false};
  std::atomic<bool> creationReleased{false};
  std::atomic<int64_t> lastActivity{0};
};

// The export lock: exports of the process run one at a time.
void VXRPCLockExports();
void VXRPCUnlockExports();
