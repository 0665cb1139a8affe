// The exporter base and the export loop: a source's rows through the schema into an
// exporter's output rows.
#pragma once

#include <stdint.h>

#include "warehouse/foundation/ywpxbase.h"

class ColumnEditList;
class ColumnSchema;
class VXDataSource;
class VXExporterParameters;

// Counters, names and the schema shared by exporters. The destructor releases originNode,
// objectName and ownedBuffer with VXFree.
class VXDataExporterCommon : public virtual VXExporterBase {
 public:
  VXDataExporterCommon(int exportType, VXExporterParameters* parameters);
  ~VXDataExporterCommon() override;
  virtual int initInstance() { return 0; }
  virtual int specifyTarget(void*, void*, void*, void*) { return 0; }

  int getRowsProcessed() const { return rowsProcessed; }
  int getRowsSkipped() const { return rowsSkipped; }
  int getRowsExported() const { return rowsExported; }
  const char* getObjectName() const { return objectName; }
  const char* getOriginnode() const { return originNode; }

 protected:
  int32_t exportType;
  int32_t format = 0;
  VXDataSource* source = nullptr;
  int32_t rowsProcessed = 0, rowsSkipped = 0, rowsExported = 0;
  // Filled from the source by startSession, and only while still null.
  char* originNode = nullptr;
  int32_t originNodeLen = 0;
  char* objectName = nullptr;
  int16_t objectNameLen = 0;
  // Set when exportData opens the source, and read again from the source at the start of
  // processExport.
  ColumnSchema* schema = nullptr;
  VXExporterParameters* parameters;
  char* ownedBuffer = nullptr;
};

class VXDataExporter : public VXDataExporterCommon {
 public:
  VXDataExporter(int exportType, VXExporterParameters* parameters);
  ~VXDataExporter() override;

  // Subclass hook, called last by startSession(source, format) after the format check and the name
  // copies.
  virtual int startSession() = 0;
  virtual int extractRouteParameters(void* request) = 0;
  virtual int endSession() { return 0; }
  virtual int exportRow(void* row) = 0;
  // Opens the source, applies editList if set, then runs processExport; driveExport calls it
  // between startSession and endSession.
  virtual int exportData(int* rowsExported);
  virtual int driveExport(VXDataSource* source, int format, int* rowsExported);
  virtual int connectDatasource() = 0;
  virtual int beginSample() { return 0; }
  virtual int processRecord();
  virtual int processRow() = 0;
  virtual int endSample() { return 0; }
  virtual int logStatus() { return 0; }

  int startSession(VXDataSource* source, int format);
  int processExport(int* rowsExported);
  int processSample();
  void setColumnEditList(ColumnEditList* list) { editList = list; }

 protected:
  // Not owned; when null, no column is dropped from the export.
  ColumnEditList* editList = nullptr;
};
