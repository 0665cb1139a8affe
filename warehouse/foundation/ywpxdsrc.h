// The data-source base: object names, counters and the row filter (time, row counter and
// export limit), and the source that delivers no rows.
#pragma once

#include <stdint.h>

#include "warehouse/foundation/ywpxattr.h"

class ColumnSchema;
class VXDataExporter;
class VXExporterParameters;

// Bit of sourceFlags that is set once filterRecord stops at the export limit.
constexpr uint32_t VXSRC_LIMIT_REACHED = 0x80000000u;

// The exporter calls startSession, open, fetch until it returns nonzero, close and endSession, in
// that order. The schema is owned here and deleted in the destructor.
class VXDataSource : public virtual VXExporterBase, public virtual VXExporterAttribute {
 public:
  explicit VXDataSource(VXExporterParameters* parameters);
  ~VXDataSource() override;

  virtual int initInstance() = 0;
  virtual int startSession(VXDataExporter* exporter, int format) = 0;
  virtual int open(ColumnSchema** schema) = 0;
  virtual int fetch() = 0;
  // 0 export, 4 corrupted, 68 already exported, 18 the export limit.
  virtual int filterRecord();
  virtual int close(int status) = 0;
  virtual int endSession() = 0;
  virtual int describeColumns() = 0;
  virtual void dumpFetchBuffer() {}
  virtual int openSource() { return 0; }
  virtual int closeSource() { return 0; }

  int specifyConnectionParameters(const char* objectName);
  int setOriginnode(const char* name);
  const char* getObjectName() const { return objectName; }
  const char* getOriginnode() const { return originNode; }
  ColumnSchema* getSchema() const { return schema; }
  int storeError(int status, int severity, const char* sourceFile, const char* functionName, int line,
                 int nativeError, int reason, const char* message, const char* apiName);
  // VXX_ExportLimitReached once the limit bit is set, else 0; clearLimitReached resets the bit for
  // another run.
  int limitStatus() const { return (sourceFlags & VXSRC_LIMIT_REACHED) ? VXX_ExportLimitReached : 0; }
  void setLimitReached() { sourceFlags |= VXSRC_LIMIT_REACHED; }
  void clearLimitReached() { sourceFlags &= ~VXSRC_LIMIT_REACHED; }
  int getRowsFetched() const { return rowsFetched; }
  int getRowsSkipped() const { return rowsSkipped; }
  int getRowsCorrupted() const { return rowsCorrupted; }
  const char* getHighTime() const { return highTime; }
  uint32_t getHighNum() const { return highNum; }

 protected:
  VXExporterParameters* parameters;
  char* ownedText = nullptr;
  VXDataExporter* exporter = nullptr;
  int format = 0;
  ColumnSchema* schema = nullptr;
  char* objectName = nullptr;
  char* applName = nullptr;
  int16_t applNameLen = 0;
  char* tableName = nullptr;
  int16_t tableNameLen = 0;
  char* originNode = nullptr;
  int32_t rowsFetched = 0, rowsSkipped = 0, rowsCorrupted = 0;
  uint32_t sourceFlags = 0;
  int32_t spare = 0;
  unsigned char* sourceBuffer = nullptr;
  // Points at the current row's 16-character timestamp; filterRecord returns VXX_InternalError
  // while it is null.
  const char* timeFilter = nullptr;
  // A row must be newer than this timestamp, together with startNum in counter mode, to be
  // exported.
  char startTime[17] = {};
  // Highest accepted timestamp, 16 characters with a NUL at index 16; highNum holds its counter,
  // zero in plain time mode.
  char highTime[17] = {};
  // Optional row counter of numFilterLen bytes, read in host byte order.
  const unsigned char* numFilter = nullptr;
  int32_t numFilterLen = 0;
  uint32_t startNum = 0;
  uint32_t highNum = 0;
};

// Source with no rows: each session builds a new schema, open hands it out, and fetch returns
// VXX_EndOfData at once.
class VXNullSource : public VXDataSource {
 public:
  VXNullSource() : VXDataSource(nullptr) {}
  int initInstance() override { return 0; }
  int specifyConnectionParameters() { return VXDataSource::specifyConnectionParameters(nullptr); }
  int startSession(VXDataExporter*, int) override { return describeColumns(); }
  int describeColumns() override;
  int open(ColumnSchema** out) override;
  int fetch() override { return VXX_EndOfData; }
  int close(int) override { return 0; }
  int endSession() override { return 0; }
};
