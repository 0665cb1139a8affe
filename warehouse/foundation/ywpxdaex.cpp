/*
 * Runs one export. The source starts its session. Then the exporter checks the format, takes the
 * source's object and origin node names and opens the source for its schema. It applies any column
 * edit list and loops over fetched rows, passing each through the schema's transfer to the
 * subclass's processRow. Subclasses hook in at startSession, beginSample, processRow, endSample,
 * logStatus and endSession. The first nonzero status wins, while cleanup calls such as endSession
 * and the source's close still run after a failure.
 */
#include "warehouse/foundation/ywpxdaex.h"

#include <stdio.h>
#include <string.h>

#include "runtime/yrs/ras1.h"
#include "warehouse/foundation/ywpxcol.h"
#include "warehouse/foundation/ywpxcole.h"
#include "warehouse/foundation/ywpxdsrc.h"

RAS1_UNIT("ywpxdaex");

VXDataExporterCommon::VXDataExporterCommon(int type, VXExporterParameters* p) : exportType(type), parameters(p) {}

VXDataExporterCommon::~VXDataExporterCommon() {
  VXFree(originNode);
  VXFree(objectName);
  VXFree(ownedBuffer);
}

VXDataExporter::VXDataExporter(int type, VXExporterParameters* p) : VXDataExporterCommon(type, p) {}
VXDataExporter::~VXDataExporter() {}

int VXDataExporter::driveExport(VXDataSource* src, int fmt, int* rows) {
  int status = src->startSession(this, fmt);
  if (status == 0) status = startSession(src, fmt);
  if (status == 0) {
    // endSession runs whenever both sessions started, even if the export failed; its own status is
    // kept only when the export succeeded.
    status = exportData(rows);
    int end = endSession();
    if (status == 0) status = end;
  }
  return status;
}

int VXDataExporter::startSession(VXDataSource* src, int fmt) {
  if (fmt != VX_FORMAT_CHARACTER && fmt != VX_FORMAT_NATIVE) return VXX_InvalidOutputFormat;
  format = fmt;
  source = src;
  if (src) {
    // Names are copied only while still unset, so values set earlier win over the source's.
    if (!objectName && src->getObjectName()) {
      objectName = VXStrdup(src->getObjectName(), this, "ywpxdaex", __LINE__);
      objectNameLen = static_cast<int16_t>(strlen(objectName));
    }
    if (!originNode && src->getOriginnode()) {
      originNode = VXStrdup(src->getOriginnode(), this, "ywpxdaex", __LINE__);
      originNodeLen = static_cast<int32_t>(strlen(originNode));
    }
  }
  return startSession();
}

int VXDataExporter::exportData(int* rows) {
  int status = source->open(&schema);
  if (status == 0 && editList) status = editList->editColumnList(schema);
  if (status == 0) status = processExport(rows);
  return status;
}

int VXDataExporter::processExport(int* rows) {
  RAS1_ENTRY("VXDataExporter::processExport");
  schema = source->getSchema();
  rowsProcessed = rowsSkipped = rowsExported = 0;
  int status;
  if (!schema || schema->getPropertyCount() < 1) {
    printf("No Valid Property Names Found.  Attribute File Missing?\n");
    status = setError(VXX_NoProperties, 3, "ywpxdaex", "processExport", __LINE__, 0, 0, "No Valid Property Names",
                      "exportData");
  } else {
    status = beginSample();
    if (status == 0) status = processSample();
    if (status == 0) {
      // Exported is fetched minus skipped: 10 processed rows with 3 skipped give 7.
      rowsExported = rowsProcessed - rowsSkipped;
      status = endSample();
    }
    if (status == 0) {
      // A logging failure is recorded with setError but does not change the returned status.
      int rc = logStatus();
      if (rc) setError(rc, 3, "ywpxdaex", "processExport", __LINE__, 0, 0, "Error Inserting into WAREHOUSELOG", nullptr);
    }
    RAS1_LINE(RAS1_DETAIL, "Exported %d rows of data, status %u - \"%s\" \"%s\"", rowsExported,
              static_cast<unsigned>(status), objectName ? objectName : "", originNode ? originNode : "");
  }
  // The source is closed on every path and is given the status so far; its result counts only if
  // nothing failed before.
  int closed = source->close(status);
  if (status == 0) status = closed;
  if (rows) *rows = status == 0 ? rowsExported : 0;
  return status;
}

int VXDataExporter::processSample() {
  RAS1_ENTRY("VXDataExporter::processSample");
  rowsProcessed = 0;
  int status;
  for (;;) {
    status = source->fetch();
    if (status != 0) break;
    ++rowsProcessed;
    status = processRecord();
    // VXX_EndOfData, from fetch or from processRecord, ends the loop and is turned into success
    // below. Any other error stops the loop and dumps the column definitions.
    if (status == VXX_EndOfData) break;  // an exporter that filters ends at the export limit
    if (status != 0) {
      RAS1_ALWAYS("processRecord failed, status is %d", status);
      RAS1_ALWAYS("Printing error column defs for: \n\tsourceOriginnode=%s, objectName=%s",
                  originNode ? originNode : "", objectName ? objectName : "");
      schema->PrintSelf(1);
      break;
    }
  }
  return status == VXX_EndOfData ? 0 : status;
}

int VXDataExporter::processRecord() {
  RAS1_ENTRY("VXDataExporter::processRecord");
  int status = schema->transferData(nullptr);
  if (status == 0) {
    status = processRow();
    if (status) RAS1_ALWAYS("processRow failed, status is %d", status);
  }
  return status;
}
