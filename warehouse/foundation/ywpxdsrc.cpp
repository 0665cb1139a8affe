/*
 * Holds the state common to data sources (names, schema and counters) and decides for each fetched
 * row whether it is exported. filterRecord compares the row's timestamp against the starting
 * point, and also the row counter when one is present. It skips rows that are not newer and stops
 * the fetch once the export limit is passed. It keeps the highest accepted timestamp and counter
 * in highTime and highNum. The null source builds a fresh schema for each session and delivers no
 * rows.
 */
#include "warehouse/foundation/ywpxdsrc.h"

#include <string.h>

#include "runtime/yrs/ras1.h"
#include "warehouse/foundation/ywpxcol.h"
#include "warehouse/foundation/ywpxdaex.h"
#include "warehouse/foundation/ywpxglob.h"

RAS1_UNIT("ywpxdsrc");

VXDataSource::VXDataSource(VXExporterParameters* p) : parameters(p) {}

VXDataSource::~VXDataSource() {
  delete schema;
  VXFree(ownedText);
  VXFree(objectName);
  VXFree(applName);
  VXFree(tableName);
  VXFree(originNode);
  delete[] sourceBuffer;
}

int VXDataSource::specifyConnectionParameters(const char* name) {
  if (!name) return 0;
  VXFree(objectName);
  objectName = VXStrdup(name, this, "ywpxdsrc", __LINE__);
  char appl[11], table[65];
  int16_t al = 0, tl = 0;
  convertObjectToTable(name, static_cast<int>(strlen(name)), appl, &al, table, &tl);
  // The table name is cut to at most 10 characters before it is copied.
  if (tl > 10) tl = 10;
  table[tl] = '\0';
  VXFree(applName);
  VXFree(tableName);
  applName = VXStrdup(appl, this, "ywpxdsrc", __LINE__);
  applNameLen = al;
  tableName = VXStrdup(table, this, "ywpxdsrc", __LINE__);
  tableNameLen = tl;
  return 0;
}

int VXDataSource::setOriginnode(const char* name) {
  char* copy = VXStrdup(name, this, "ywpxdsrc", __LINE__);
  // If the copy fails, the old origin node is kept.
  if (name && !copy) return VXX_NoMemory;
  VXFree(originNode);
  originNode = copy;
  return 0;
}

int VXDataSource::storeError(int status, int severity, const char* sourceFile, const char* functionName, int line,
                             int nativeError, int reason, const char* message, const char* apiName) {
  if (exporter) exporter->setError(status, severity, sourceFile, functionName, line, nativeError, reason, message, apiName);
  return VXX_SocketIOError;
}

int VXDataSource::filterRecord() {
  RAS1_ENTRY("VXDataSource::filterRecord");
  if (!TheGlobalParms) initGlobalParms(nullptr);
  if (!timeFilter) {
    RAS1_ALWAYS("timeFilter is NULL, can't process record for %s, %s", tableName ? tableName : "",
                originNode ? originNode : "");
    return VXX_InternalError;
  }
  uint32_t num = 0;
  // At most 4 bytes are copied into a zeroed word, so a shorter filter still yields a value.
  if (numFilter) memcpy(&num, numFilter, numFilterLen < 4 ? numFilterLen : 4);
  // A counter of 10 or more switches to counter mode. Only the first 13 timestamp characters are
  // compared, and a tie is broken by the counter. With equal first 13 characters, startNum 12 and
  // a counter of 15, the row is newer.
  bool counter = numFilter && num >= 10;
  if (!VXIsTimestamp(timeFilter)) {
    ++rowsCorrupted;
    ++rowsSkipped;
    return VXX_InternalError;
  }
  bool newer;
  if (counter) {
    int c = memcmp(timeFilter, startTime, 13);
    newer = c > 0 || (c == 0 && startNum < num);
  } else {
    newer = memcmp(timeFilter, startTime, 16) > 0;
  }
  if (!newer) {
    ++rowsSkipped;
    return VXX_RowNotNewer;
  }
  int limit = TheGlobalParms ? TheGlobalParms->getExportLimit() : 1000;
  // With the default limit of 1000, the row at which fetched minus skipped reaches 1001 ends the
  // fetch with VXX_EndOfData and sets the limit flag.
  if (rowsFetched - rowsSkipped > limit) {
    RAS1_ALWAYS("Export limit (%d) reached for %s", rowsFetched - rowsSkipped, tableName ? tableName : "");
    setLimitReached();
    return VXX_EndOfData;
  }
  if (counter) {
    int c = memcmp(timeFilter, highTime, 13);
    if (c > 0 || (c == 0 && highNum < num)) {
      memcpy(highTime, timeFilter, 16);
      highTime[16] = '\0';
      highNum = num;
    }
  } else if (memcmp(timeFilter, highTime, 16) > 0) {
    memcpy(highTime, timeFilter, 16);
    highTime[16] = '\0';
    highNum = 0;
  }
  return 0;
}

int VXNullSource::describeColumns() {
  // A source can start more than one session; each one describes its columns afresh.
  delete schema;
  schema = new (std::nothrow) ColumnSchema(format);
  if (!schema) setError(VXX_NoMemory, 3, "ywpxnuls", "describeColumns", __LINE__, 0, 0, "Unable to Allocate Storage", nullptr);
  return 0;
}

int VXNullSource::open(ColumnSchema** out) {
  if (out) *out = schema;
  return 0;
}
