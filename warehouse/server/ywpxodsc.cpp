/*
 * Serves the rows of one SQL query as a data source. describeColumns prepares the text, lays each
 * result column out at a running offset in one row buffer, and binds every column and its length
 * indicator there, so each fetch fills the buffer in place. initInstance makes the database
 * object, startSession connects (first dropping any earlier connection), open describes when
 * needed and executes, and fetch clears the buffer and fetches the next row. dropQuery releases
 * the statement, schema, buffer and indicators together; it runs before any new describe and
 * before a reconnect.
 */
#include "warehouse/server/ywpxodsc.h"

#include <sql.h>
#include <sqlext.h>
#include <string.h>

#include "runtime/yrs/ras1.h"
#include "warehouse/foundation/ywpxcol.h"
#include "warehouse/server/ywpxodbc.h"

RAS1_UNIT("ywpxodsc");

// Fixed-width numbers take their binary size. Other types take the reported size plus one byte for
// the terminator, and NUMERIC and DECIMAL take three. For example, CHAR(8) gives 9 and DECIMAL of
// size 10 gives 13. A size of 0 or above 32767 gives 256.
int VXResultColumnLength(int16_t type, SQLULEN size) {
  switch (type) {
    case SQL_INTEGER: return 4;
    case SQL_SMALLINT: return 2;
    case SQL_TINYINT: case SQL_BIT: return 1;
    case SQL_REAL: return 4;
    case SQL_FLOAT: case SQL_DOUBLE: return 8;
    case SQL_BIGINT: return 8;
    default: break;
  }
  if (size == 0 || size > 0x7FFF) return 256;
  // Room for the driver's terminator, so a value that fills its column stays whole; numbers
  // sent as text get their sign and point.
  return static_cast<int>(size) + (type == SQL_NUMERIC || type == SQL_DECIMAL ? 3 : 1);
}

VXODBCSource::VXODBCSource(VXExporterParameters* p) : VXDataSource(p) {}

VXODBCSource::~VXODBCSource() {
  dropQuery();
  delete database;
  VXFree(sqlText);
}

void VXODBCSource::dropQuery() {
  if (statement && database) database->SQL_FreeStmt(statement);
  statement = nullptr;
  delete schema;
  schema = nullptr;
  VXFree(sourceBuffer);
  sourceBuffer = nullptr;
  VXFree(m_indicators);
  m_indicators = nullptr;
}

// A second call replaces the earlier database object with a new one.
int VXODBCSource::initInstance() {
  delete database;
  database = new (std::nothrow) VXODBC();
  if (!database)
    return setError(VXX_NoMemory, 3, "ywpxodsc", "initInstance", __LINE__, 0, 0, "Unable to Allocate Storage", nullptr);
  database->initInstance();
  return 0;
}

// A null argument leaves its field unchanged. Each stored value is freed before the new copy is
// taken, and only a new SQL text marks the query to be prepared again on the next open.
int VXODBCSource::specifySQL(const char* appl, const char* table, const char* sql) {
  auto keep = [&](char** member, int16_t* length, const char* value) {
    VXFree(*member);
    *member = VXStrdup(value, this, "ywpxodsc", __LINE__);
    *length = static_cast<int16_t>(strlen(value));
  };
  if (appl) keep(&applName, &applNameLen, appl);
  if (table) keep(&tableName, &tableNameLen, table);
  if (sql) {
    keep(&sqlText, &sqlTextLen, sql);
    m_textChanged = true;
  }
  return 0;
}

int VXODBCSource::startSession(VXDataExporter*, int fmt) {
  format = fmt;
  if (!database)
    return setError(VXX_NoMemory, 3, "ywpxodsc", "startSession", __LINE__, 0, 0, "No database access object", nullptr);
  // The statement belongs to the old connection, so it is dropped before disconnecting.
  if (database->connected()) {
    dropQuery();
    database->disconnectDatasource();
  }
  int status = database->connectDatasource();
  if (!status) status = database->getDatabaseInfo();
  return status;
}

int VXODBCSource::describeColumns() {
  RAS1_ENTRY("VXODBCSource::describeColumns");
  // An existing schema is reused until specifySQL gives a new text.
  if (schema && !m_textChanged) return 0;
  dropQuery();
  m_textChanged = false;
  if (!sqlText)
    return setError(VXX_InvalidParameter, 3, "ywpxodsc", "describeColumns", __LINE__, 0, 0, "No SQL text", nullptr);
  schema = new (std::nothrow) ColumnSchema(format);
  if (!schema)
    return setError(VXX_NoMemory, 3, "ywpxodsc", "describeColumns", __LINE__, 0, 0, "Unable to Allocate Storage",
                    nullptr);
  int status = database->SQL_Prepare(sqlText, &statement);
  int16_t n = 0;
  if (!status) status = database->SQL_NumResultCols(statement, &n);
  int offset = 0;
  for (int i = 1; !status && i <= n; ++i) {
    char name[65] = {};
    int16_t nameLen = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    status = database->SQL_DescribeCol(statement, i, name, sizeof name, &nameLen, &type, &size, &digits, &nullable);
    if (status) break;
    // The name buffer holds 64 characters plus the NUL, so a longer reported length is held to 64.
    if (nameLen > 64) nameLen = 64;
    int length = VXResultColumnLength(type, size);
    // Checked before the column is added, so a row never passes 65535 bytes. For example, an
    // INTEGER then a CHAR(8) column sit at offsets 0 and 4, and the row is 13 bytes long.
    if (offset + length > 0xFFFF)
      return setError(VXX_InvalidParameter, 3, "ywpxodsc", "describeColumns", __LINE__, 0, 0,
                      "Result row too long", nullptr);
    schema->describeProperty(0, 0, type, tableName, tableNameLen, name, nameLen, length, digits, 0, offset, nullptr);
    offset += length;
  }
  if (status) return status;
  // The buffer gets one spare byte past the last column, and there is one indicator per column
  // plus one.
  sourceBuffer = static_cast<unsigned char*>(VXMalloc(static_cast<size_t>(offset) + 1, this, "ywpxodsc", __LINE__, "row"));
  m_indicators = static_cast<SQLLEN*>(VXMalloc(sizeof(SQLLEN) * (static_cast<size_t>(n) + 1), this, "ywpxodsc", __LINE__,
                                               "indicators"));
  if (!sourceBuffer || !m_indicators)
    return setError(VXX_NoMemory, 3, "ywpxodsc", "describeColumns", __LINE__, 0, 0, "Unable to Allocate Storage",
                    nullptr);
  // This gives each column its inData inside sourceBuffer, which is where SQL_BindCol points the
  // driver below.
  schema->bindInputColumns(sourceBuffer);
  int i = 0;
  schema->resetIterator();
  for (VXExporterColumn* c = nullptr;;) {
    c = schema->nextAnyColumn();
    if (!c) break;
    // ODBC numbers columns from 1, so seq + 1. Indicators are handed out in iterator order, one
    // slot per column.
    status = database->SQL_BindCol(statement, c->seq + 1, c->inData, c->colLen, &m_indicators[i++]);
    if (status) break;
  }
  return status;
}

int VXODBCSource::open(ColumnSchema** out) {
  // When the schema is kept, its iterator is reset so the caller walks it from the first column
  // again.
  if (schema && !m_textChanged) schema->resetIterator();
  int status = describeColumns();
  if (!status) status = database->SQL_Execute(statement);
  // The schema is handed out only when describe and execute both succeeded.
  if (!status && out) *out = schema;
  return status;
}

int VXODBCSource::fetch() {
  // Without a prepared statement there is nothing to fetch, which is reported as the end of the
  // data.
  if (!statement) return VXX_EndOfData;
  // Zeroing the whole row first keeps a shorter value from carrying bytes of the previous row and
  // leaves text NUL-terminated.
  if (sourceBuffer) memset(sourceBuffer, 0, static_cast<size_t>(schema->getInputRowLength()));
  return database->SQL_Fetch(statement);
}
