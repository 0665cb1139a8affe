// The ODBC exporter: writes the rows of one export into a warehouse table (created, extended
// and indexed as needed) and records the export in the WAREHOUSELOG table and the agent
// framework's log.
//
//   VXODBCExporter exporter(&parameters);
//   exporter.initInstance();
//   exporter.specifyTargetParameters("dw", nullptr, nullptr, nullptr, "CPU_Stats");
//   int rows = 0;
//   int status = exporter.driveExport(&source, VX_FORMAT_NATIVE, &rows);
//
// The rows of one sample go in one transaction: a rejected row ends the export with 20 and
// leaves none of that sample's rows (and, in replace mode, the old rows stay). Rows are sent
// in parameter arrays.
//
// Settings: YWP_GRANTEE (PUBLIC) gets SELECT on new tables; YWP_ALLOWROUTEPARMS (off) lets a
// request's route parameters name the data source and login or ask for replace mode.
#pragma once

#include <stdint.h>

#include "warehouse/foundation/ywpxdaex.h"
#include "warehouse/server/ywpxodbb.h"

class VXODBCBase;

// The eight route parameters of an export request; a length of 0 or less means absent.
struct VXRouteParameters {
  const char* text[8];
  int32_t length[8];
};

class VXODBCExporter : public VXDataExporter {
 public:
  explicit VXODBCExporter(VXExporterParameters* parameters);
  ~VXODBCExporter() override;

  int initInstance() override;
  int startSession() override;
  int extractRouteParameters(void* request) override;  // a VXRouteParameters
  int endSession() override { return stopSession(); }
  int exportRow(void* row) override;
  int connectDatasource() override;
  int beginSample() override;
  int processRow() override;
  int endSample() override;
  int logStatus() override;
  virtual int specifyTargetParameters(const char* dataSource, const char* userId, const char* password,
                                      const char* reserved, const char* tableName);
  virtual int disconnectDatasource();
  virtual int setupStatusInserts();
  virtual int buildInsertParmmarkers();
  virtual int setParmmarkerValues();
  virtual int setLogParmmarkerValues();

  using VXDataExporter::startSession;
  int stopSession();
  int executeDirect(const char* sql);
  void dumpRowData();
  int ValidateStatusLog();

  VXODBCBase* getDatabase() const { return database; }
  // Tests: use this access object (owned from now on) in place of the one initInstance makes.
  void adoptDatabase(VXODBCBase* db);
  const char* getLastTimestamp() const { return lastTimestamp; }

 private:
  int queryTable();
  int validateTable();
  int createTable();
  int createIndex();
  int setupTableRecordDeletes();
  int deleteTableRecords();
  int teardownTableRecordDeletes();
  int insertStatusLogRecord();
  int createStatusLogTable();
  int prepareStatusInsert();
  int grantTo(const char* table, const char* what);
  int appendRow();
  int flushRows();
  int prepareMultiRowInsert(int columns);
  int executeSingles(VXULEN count);
  unsigned char* slot(VXULEN row) const { return m_rows + static_cast<size_t>(m_stride) * row; }
  int rollback();
  void freeRowArray();

  VXODBCBase* database = nullptr;
  VXHSTMT insertStatement = nullptr;
  VXHSTMT deleteStatement = nullptr;
  VXHSTMT logStatement = nullptr;
  VXHSTMT catalogStatement = nullptr;
  unsigned char* parameterBuffer = nullptr;
  char logExportTime[17] = {};
  unsigned char* writetimeValue = nullptr;
  unsigned char* globalTimestampValue = nullptr;
  char logStartTime[17] = {};
  char logEndTime[17] = {};
  char lastTimestamp[17] = {};

  // The status row's text values, cut to their columns; null names bind as empty texts.
  char m_logOriginnode[33] = {};
  char m_logObject[65] = {};
  int32_t m_logRows = 0;
  bool m_logPrepared = false;

  // Parameter array: m_arraySize rows of m_stride bytes, each the output row followed by one
  // indicator per exported column.
  unsigned char* m_rows = nullptr;
  VXLEN m_stride = 0;
  size_t m_indicatorOffset = 0;
  VXULEN m_arraySize = 1;   // rows of one execute of insertStatement
  VXHSTMT m_multiStatement = nullptr;  // one INSERT of m_multiRows rows, when the database takes it
  VXULEN m_multiRows = 0;
  VXULEN m_pending = 0;
  VXULEN m_processed = 0;
  uint16_t* m_rowStatus = nullptr;
};
