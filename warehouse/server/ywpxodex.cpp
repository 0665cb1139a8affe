/*
 * Exports samples into a target database table and keeps a WAREHOUSELOG row per sample, working
 * through a database access object that initInstance picks (JDBC or ODBC) and the exporter owns.
 * Connection settings come from specifyTargetParameters or a route request; startSession connects,
 * judges the database and prepares the status insert. beginSample checks, widens or creates the
 * target table, opens a transaction and prepares the row insert with array, multi-row or
 * single-row binding. processRow and exportRow queue copies of the bound output row into slots,
 * flushRows sends them, and endSample commits. logStatus records the sample, creating WAREHOUSELOG
 * when the insert fails, and stopSession rolls back and disconnects.
 */
#include "warehouse/server/ywpxodex.h"

#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "runtime/ygt/agf.h"
#include "runtime/yrs/ras1.h"
#include "warehouse/foundation/ywpxcol.h"
#include "warehouse/foundation/ywpxdsrc.h"
#include "warehouse/foundation/ywpxglob.h"
#include "warehouse/foundation/ywpxparm.h"
#include "warehouse/server/ywpxjdum.h"

RAS1_UNIT("ywpxodex");

namespace {

// Object is 64 characters wide, and ValidateStatusLog widens older SQL Server tables to match with
// kRepairLog. prepareStatusInsert binds its buffers with the same widths: 32, 16 and 64.
const char kCreateLog[] =
    "CREATE TABLE WAREHOUSELOG (Originnode CHAR(32),  ExportTime CHAR(16), Object CHAR(64), NumberRows INT, "
    "StartTime CHAR(16), EndTime CHAR(16))";
const char kIndexLog[] = "CREATE INDEX WAREHOUSELOG_IDX ON WAREHOUSELOG (ExportTime, Originnode)";
const char kInsertLog[] =
    "INSERT INTO WAREHOUSELOG (Originnode, ExportTime, Object, NumberRows, StartTime, EndTime) VALUES "
    "(?,?,?,?,?,?)";
const char kRepairLog[] = "ALTER TABLE WAREHOUSELOG ALTER COLUMN Object CHAR(64)";

// Rows sent to the database in one execute, and in one multi-row INSERT (whose markers stay
// within what every database takes).
constexpr SQLULEN kArrayRows = 256;
constexpr SQLULEN kMultiRows = 256;
// Caps the markers in one statement. kMultiRows is cut to this over the column count, so 10
// columns keep 256 rows, but 200 columns give 32766 / 200 = 163 rows.
constexpr SQLULEN kMaxMarkers = 32766;
// Route parameter positions (1-based in the request).
constexpr int kRouteDataSource = 0, kRouteUserId = 1, kRoutePassword = 2, kRouteReserved = 3, kRouteTable = 4,
              kRouteOptions = 5;

// Columns sent as text, converted ones included, get the measured length of their value in
// appendRow; all others send their full output length.
bool IsCharacterC(const VXExporterColumn* c) { return c->cDataType == SQL_C_CHAR || (c->flags & VXCOL_CONVERTED); }

// The grantee of new tables: a setting, checked as an identifier before it goes into SQL.
const char* Grantee() { return VXGlobalParameters::getEnvString("YWP_GRANTEE", "PUBLIC"); }

}  // namespace

// Export type 2 is the one for which exportRow copies caller rows into the bound columns.
VXODBCExporter::VXODBCExporter(VXExporterParameters* p) : VXDataExporter(2, p) {}

// stopSession runs first because it needs the database to roll back, free statements and
// disconnect. The database is deleted last.
VXODBCExporter::~VXODBCExporter() {
  stopSession();
  VXFree(parameterBuffer);
  freeRowArray();
  delete database;
}

// Takes ownership. The object held before is deleted, and the new one is later deleted by the
// destructor or by the next initInstance.
void VXODBCExporter::adoptDatabase(VXODBCBase* db) {
  delete database;
  database = db;
}

// Creates global parameters if none exist, then replaces any earlier database with a JDBC or ODBC
// one according to the mode. The allocation does not throw, so a null result becomes VXX_NoMemory.
int VXODBCExporter::initInstance() {
  RAS1_ENTRY("VXODBCExporter::initInstance");
  if (!TheGlobalParms) initGlobalParms(nullptr);
  delete database;
  if (TheGlobalParms && TheGlobalParms->isJDBCMode())
    database = new (std::nothrow) VXJDBC();
  else
    database = new (std::nothrow) VXODBC();
  if (!database)
    return setError(VXX_NoMemory, 3, "ywpxodex", "initInstance", __LINE__, 0, 0, "Unable to Allocate Storage", nullptr);
  return database->initInstance();
}

// The target is recorded on the exporter before the database is checked, and the table name
// replaces the object name only when it is non-empty. Without a database the call then fails with
// VXX_InvalidInitCall.
int VXODBCExporter::specifyTargetParameters(const char* ds, const char* uid, const char* pwd, const char* reserved,
                                            const char* table) {
  specifyTarget(const_cast<char*>(ds), const_cast<char*>(uid), const_cast<char*>(pwd), const_cast<char*>(reserved));
  if (table && *table) {
    VXFree(objectName);
    objectName = VXStrdup(table, this, "ywpxodex", __LINE__);
    objectNameLen = static_cast<int16_t>(strlen(table));
  }
  if (!database) return VXX_InvalidInitCall;
  return database->specifyConnectionParameters(ds, uid, pwd);
}

int VXODBCExporter::extractRouteParameters(void* request) {
  RAS1_ENTRY("VXODBCExporter::extractRouteParameters");
  const VXRouteParameters* route = static_cast<const VXRouteParameters*>(request);
  // A null request passes only nulls on.
  if (!route) return specifyTargetParameters(nullptr, nullptr, nullptr, nullptr, nullptr);
  std::string values[8];
  bool present[8] = {};
  for (int i = 0; i < 8; ++i) {
    // Each of the eight positions is copied up to its length or its first NUL, so a length of 5
    // over a longer text keeps 5 characters. A zero or negative length, or a null text, leaves the
    // position absent.
    if (route->length[i] <= 0 || !route->text[i]) continue;
    values[i].assign(route->text[i], strnlen(route->text[i], static_cast<size_t>(route->length[i])));
    present[i] = true;
  }
  // Our own client sends none of these; a request that names another database or login, or
  // empties a table, needs the server's consent.
  bool allowed = VXGlobalParameters::getEnvFlag("YWP_ALLOWROUTEPARMS") == 0;
  // getEnvFlag answering 0 counts as consent; the tests give it with Y. Options are parsed as
  // decimal and are set only when there are parameters. Without consent the replace bit is removed
  // and the rest kept, so newer-rows plus replace becomes newer-rows.
  if (present[kRouteOptions] && parameters) {
    uint32_t options = static_cast<uint32_t>(strtoul(values[kRouteOptions].c_str(), nullptr, 10));
    if (!allowed && (options & VXOPT_REPLACE_ROWS)) {
      RAS1_ALWAYS("Replace mode of the request ignored: YWP_ALLOWROUTEPARMS is not set");
      options &= ~VXOPT_REPLACE_ROWS;
    }
    parameters->setOptions(options);
    RAS1_LINE(RAS1_DETAIL, "Options set to %.08X", parameters->getOptions());
  }
  // Data source, user id and password are dropped without consent; the reserved value and the
  // table name always pass on.
  for (int i : {kRouteDataSource, kRouteUserId, kRoutePassword}) {
    if (present[i] && !allowed) {
      RAS1_ALWAYS("Route parameter %d of the request ignored: YWP_ALLOWROUTEPARMS is not set", i + 1);
      present[i] = false;
    }
  }
  auto arg = [&](int i) { return present[i] ? values[i].c_str() : nullptr; };
  int status = specifyTargetParameters(arg(kRouteDataSource), arg(kRouteUserId), arg(kRoutePassword),
                                       arg(kRouteReserved), arg(kRouteTable));
  // The copies, password included, are overwritten with NULs before the strings are released.
  for (std::string& v : values) std::fill(v.begin(), v.end(), '\0');
  return status;
}

// The order matters: the judgement needs the connection, and the status insert is prepared for the
// database just judged.
int VXODBCExporter::startSession() {
  if (!database) return VXX_InvalidInitCall;
  int status = database->connectDatasource();
  if (!status) status = database->getDatabaseInfo();
  if (!status) status = setupStatusInserts();
  return status;
}

// Connects and judges the database without preparing the status insert.
int VXODBCExporter::connectDatasource() {
  if (!database) return VXX_InvalidInitCall;
  int status = database->connectDatasource();
  if (!status) status = database->getDatabaseInfo();
  return status;
}

int VXODBCExporter::disconnectDatasource() { return database ? database->disconnectDatasource() : 0; }

// Rolls back any open transaction, so the uncommitted rows of a sample are lost. It then frees the
// three statements and clears the prepared flag before disconnecting.
int VXODBCExporter::stopSession() {
  VXDataExporter::endSession();
  if (!database) return 0;
  rollback();
  if (insertStatement) database->SQL_FreeStmt(insertStatement);
  if (m_multiStatement) database->SQL_FreeStmt(m_multiStatement);
  if (logStatement) database->SQL_FreeStmt(logStatement);
  insertStatement = logStatement = m_multiStatement = nullptr;
  m_logPrepared = false;
  return database->disconnectDatasource();
}

int VXODBCExporter::rollback() { return database ? database->endTransaction(false) : 0; }

int VXODBCExporter::executeDirect(const char* sql) { return database ? database->executeDirect(sql) : VXX_InvalidInitCall; }

void VXODBCExporter::freeRowArray() {
  VXFree(m_rows);
  VXFree(m_rowStatus);
  m_rows = nullptr;
  m_rowStatus = nullptr;
  m_pending = 0;
}

// ---- status table ----

int VXODBCExporter::prepareStatusInsert() {
  // Frees any earlier statement. m_logPrepared is set again only when the prepare and all six
  // binds succeed, so insertStatusLogRecord prepares again after any failure.
  if (logStatement) database->SQL_FreeStmt(logStatement);
  logStatement = nullptr;
  m_logPrepared = false;
  int status = database->SQL_Prepare(kInsertLog, &logStatement);
  if (status) return status;
  struct Bind {
    int kind;
    SQLULEN size;
    void* value;
  } binds[] = {
      {VXKIND_CHAR, 32, m_logOriginnode}, {VXKIND_CHAR, 16, logExportTime}, {VXKIND_CHAR, 64, m_logObject},
      {VXKIND_LONG, 0, &m_logRows},       {VXKIND_CHAR, 16, logStartTime},  {VXKIND_CHAR, 16, logEndTime},
  };
  // Binds by position to the exporter's own buffers, so whatever is written to them later is what
  // the next execute sends.
  for (int i = 0; i < 6 && !status; ++i)
    status = database->SQL_BindInputParameter(logStatement, i + 1, binds[i].kind, binds[i].size, 0, binds[i].value, 0,
                                              nullptr);
  if (!status) m_logPrepared = true;
  return status;
}

int VXODBCExporter::setupStatusInserts() {
  RAS1_ENTRY("VXODBCExporter::setupStatusInserts");
  int status = prepareStatusInsert();
  // A database that checks the table at prepare time refuses this before WAREHOUSELOG
  // exists; the table is then made when the first status row is written.
  if (status && !logStatement) {
    RAS1_LINE(RAS1_DETAIL, "WAREHOUSELOG insert not prepared yet, status %d", status);
    return 0;
  }
  // A failure after the prepare, in a bind, is returned.
  return status;
}

int VXODBCExporter::setParmmarkerValues() { return database->setParmmarkerValues(insertStatement, schema); }

int VXODBCExporter::setLogParmmarkerValues() {
  return database->setLogParmmarkerValues(logStatement, m_logOriginnode, logExportTime, m_logObject, m_logRows,
                                          logStartTime, logEndTime);
}

int VXODBCExporter::insertStatusLogRecord() {
  RAS1_ENTRY("VXODBCExporter::insertStatusLogRecord");
  // Nothing is logged for a sample that exported no rows.
  if (rowsExported < 1) return 0;
  if (!m_logPrepared) {
    int status = prepareStatusInsert();
    if (status) return status;
  }
  genTimestamp(0, 0, 0, 0, logExportTime);
  // Timestamps are kept to 16 characters.
  logExportTime[16] = '\0';
  RAS1_LINE(RAS1_DETAIL, "Inserting \"%s\", \"%s\", \"%s\", %d into WAREHOUSELOG", m_logOriginnode, logExportTime,
            m_logObject, m_logRows);
  return database->SQL_Execute(logStatement);
}

int VXODBCExporter::grantTo(const char* table, const char* what) {
  RAS1_ENTRY("VXODBCExporter::grantTo");
  // A database without GRANT, such as SQLite, counts as granted.
  if (!database->hasGrant()) {
    RAS1_ALWAYS("GRANT on %s skipped: database \"%s\" has no GRANT statement", table, database->getDbmsName());
    return 0;
  }
  const char* grantee = Grantee();
  // The grantee is checked before the statement runs, even though the caller has already built it.
  // A value that is not a plain identifier fails with VXX_InvalidParameterFormat and nothing is
  // run.
  if (!VXSQL::isPlainIdentifier(grantee))
    return setError(VXX_InvalidParameterFormat, 3, "ywpxodex", "grantTo", __LINE__, 0, 0,
                    "YWP_GRANTEE is not a plain identifier", nullptr);
  int status = database->executeDirect(what);
  if (!status) printf("\"%s\" - Access GRANTed to %s\n", table, grantee);
  return status;
}

// Creates the table, grants read access and adds the index, stopping at the first failure.
int VXODBCExporter::createStatusLogTable() {
  RAS1_ENTRY("VXODBCExporter::createStatusLogTable");
  int status = database->executeDirect(kCreateLog);
  if (!status) {
    char grant[160];
    snprintf(grant, sizeof grant, "GRANT SELECT ON WAREHOUSELOG TO %s", Grantee());
    status = grantTo("WAREHOUSELOG", grant);
  }
  if (!status) status = database->executeDirect(kIndexLog);
  return status;
}

// The end time is the WRITETIME of the last row processed. Node and object names are cut to their
// buffers of 32 and 64.
int VXODBCExporter::logStatus() {
  RAS1_ENTRY("VXODBCExporter::logStatus");
  if (writetimeValue) {
    memcpy(logEndTime, writetimeValue, 16);
    logEndTime[16] = '\0';
  }
  snprintf(m_logOriginnode, sizeof m_logOriginnode, "%s", originNode ? originNode : "");
  snprintf(m_logObject, sizeof m_logObject, "%s", objectName ? objectName : "");
  m_logRows = rowsExported;
  if (rowsExported > 0) {
    char text[128];
    snprintf(text, sizeof text, "%d records received from \"%s\" and inserted into \"%s\"", rowsExported,
             originNode ? originNode : "", objectName ? objectName : "");
    VXAGF_insert_log("YWP001", text, "logStatus");
  }
  genTimestamp(0, 0, 0, 0, logExportTime);
  logExportTime[16] = '\0';
  setLogParmmarkerValues();
  // Any insert failure is taken to mean a missing table: the table is created, the insert is
  // prepared again, and the insert is tried once more. If the create fails, its status is
  // returned.
  int status = insertStatusLogRecord();
  if (status) {
    status = createStatusLogTable();
    if (!status) status = prepareStatusInsert();
    if (!status) status = insertStatusLogRecord();
  }
  return status;
}

int VXODBCExporter::ValidateStatusLog() {
  RAS1_ENTRY("VXODBCExporter::ValidateStatusLog");
  // Only SQL Server tables are checked; for any other database this succeeds at once.
  if (!database || !database->isSQLServer()) return 0;
  int status = database->SQL_Columns("WAREHOUSELOG", database->getSchemaName(), &catalogStatement);
  if (status) {
    RAS1_LINE(RAS1_ERROR, "SQL_Columns(WAREHOUSELOG) call failed, status %d", status);
    return status;
  }
  bool alter = false;
  for (;;) {
    status = database->SQL_Fetch(catalogStatement);
    // Any nonzero fetch status ends the loop. When no Object row comes, that fetch status is what
    // the method returns.
    if (status) break;
    char name[128] = {};
    SQLLEN len = 0;
    // The zeroed name buffer makes a null name compare as empty.
    database->SQL_GetData(catalogStatement, 4, VXKIND_CHAR, name, sizeof name, &len);
    if (strcmp(name, "Object")) {
      RAS1_LINE(RAS1_STATE, "Found WAREHOUSELOG column \"%s\"", name);
      continue;
    }
    int16_t type = 0;
    int32_t precision = 0;
    database->SQL_GetData(catalogStatement, 5, VXKIND_SHORT, &type, sizeof type, &len);
    database->SQL_GetData(catalogStatement, 7, VXKIND_LONG, &precision, sizeof precision, &len);
    RAS1_LINE(RAS1_DETAIL, "Current def for WAREHOUSELOG column \"%s\", type=%d, len=%d", name, type, precision);
    // The first Object row decides: 32 asks for the ALTER, 64 needs nothing, and any other width
    // is VXX_InternalError.
    if (precision == 32) {
      alter = true;
      RAS1_LINE(RAS1_DETAIL, "WAREHOUSELOG.Object column needs altering");
    } else if (precision == 64) {
      RAS1_LINE(RAS1_STATE, "WAREHOUSELOG.Object column already %d bytes.", 64);
    } else {
      RAS1_LINE(RAS1_ERROR, "Unexpected length value for WAREHOUSELOG column \"%s\", type=%d, len=%d", name, type,
                precision);
      status = VXX_InternalError;
    }
    break;
  }
  database->SQL_FreeStmt(catalogStatement);
  catalogStatement = nullptr;
  if (status == 0 && alter) {
    status = database->executeDirect(kRepairLog);
    if (status == 0) RAS1_LINE(RAS1_DETAIL, "WAREHOUSELOG.Object column succesfully altered");
    else RAS1_ALWAYS("ALTER failed for WAREHOUSELOG.Object column!");
  }
  return status;
}

// ---- target table ----

int VXODBCExporter::queryTable() {
  RAS1_ENTRY("VXODBCExporter::queryTable");
  // An embedded database has no schemas; its catalogue answers for the one it has.
  const char* owner = database->hasGrant() ? database->getSchemaName() : nullptr;
  int status = database->SQL_Columns(schema->outTbl, owner, &catalogStatement);
  if (status) return status;
  int rows = 0;
  for (;;) {
    status = database->SQL_Fetch(catalogStatement);
    if (status) break;
    // Every catalogue row counts toward finding the table, including columns the schema does not
    // export.
    ++rows;
    char name[128] = {};
    int16_t type = 0;
    SQLLEN len = 0;
    database->SQL_GetData(catalogStatement, 4, VXKIND_CHAR, name, sizeof name, &len);
    database->SQL_GetData(catalogStatement, 5, VXKIND_SHORT, &type, sizeof type, &len);
    VXExporterColumn* c = schema->findOutputColumnName(name);
    if (!c) continue;
    c->flags |= VXCOL_IN_TARGET;
    c->sqlDType = type;
    // SQLite reports its character columns as VARCHAR: both have a precision to keep to.
    if (type == SQL_CHAR || type == SQL_VARCHAR) {
      int32_t precision = 0;
      database->SQL_GetData(catalogStatement, 7, VXKIND_LONG, &precision, sizeof precision, &len);
      // A narrower target column cuts the data: a 64-byte value against a precision of 32 sends
      // only 32 bytes.
      if (precision > 0 && c->dataLen > precision) {
        c->outLen = precision;
        RAS1_LINE(RAS1_DETAIL, "Data for Column \"%s\" will be truncated from %d to %d", c->property, c->dataLen,
                  c->outLen);
      }
    }
  }
  if (status == VXX_EndOfData) status = 0;
  // A table with no catalogue rows at all is VXX_TableNotFound, which beginSample answers by
  // creating the table.
  if (rows == 0) status = VXX_TableNotFound;
  else if (status == 0) printf("\"%s\" - Table Found in Target Database\n", objectName ? objectName : "");
  database->SQL_FreeStmt(catalogStatement);
  catalogStatement = nullptr;
  return status;
}

// One ALTER TABLE ... ADD per missing column: neither PostgreSQL nor SQLite takes a list.
int VXODBCExporter::validateTable() {
  RAS1_ENTRY("VXODBCExporter::validateTable");
  std::vector<char> buffer(VXSQL_STATEMENT_SIZE);
  int status = 0, added = 0;
  schema->resetIterator();
  while (VXExporterColumn* c = schema->nextExportedColumn()) {
    if (c->flags & VXCOL_IN_TARGET) continue;
    // The buffer is space-filled for each column, and end keeps one byte for the NUL.
    // insertTableName, insertColumn and insertDatabaseDatatype advance p toward end.
    memset(buffer.data(), ' ', buffer.size());
    char* p = buffer.data();
    const char* end = buffer.data() + buffer.size() - 1;
    memcpy(p, "ALTER TABLE ", 12);
    p += 12;
    status = database->insertTableName(schema, &p, end);
    if (!status && p + 5 <= end) {
      memcpy(p, " ADD ", 5);
      p += 5;
    } else if (!status) {
      // No room left for the ADD clause is a length error.
      status = VXX_ParmDataLengthError;
    }
    if (!status) status = database->insertColumn(c, &p, end);
    if (!status) status = database->insertDatabaseDatatype(c, &p, end);
    if (status) break;
    *p = '\0';
    RAS1_LINE(RAS1_DETAIL, "\"%s\"", buffer.data());
    status = database->SQL_ExecDirect(buffer.data(), nullptr);
    if (status) break;
    // Marking the column keeps a later pass over the same schema from adding it twice.
    c->flags |= VXCOL_IN_TARGET;
    ++added;
  }
  if (!status && added) printf("%s - Table Successfully Altered in Target Database\n", schema->outTbl);
  return status;
}

int VXODBCExporter::createTable() {
  RAS1_ENTRY("VXODBCExporter::createTable");
  std::vector<char> buffer(VXSQL_STATEMENT_SIZE);
  // Builds and runs the CREATE TABLE, then grants access; the table stays created when the grant
  // fails.
  int status = database->buildCreateTable(schema, buffer.data());
  if (status) return status;
  status = database->SQL_ExecDirect(buffer.data(), nullptr);
  if (status) return status;
  printf("\"%s\" - Table Successfully Created in Target Database\n", schema->outTbl);
  const char* grantee = Grantee();
  // A grantee that is not a plain identifier goes to grantTo with an empty statement. grantTo then
  // reports the format error, or succeeds when the database has no GRANT.
  if (!VXSQL::isPlainIdentifier(grantee)) return grantTo(schema->outTbl, "");
  status = database->buildGrantTable(schema, buffer.data(), grantee);
  if (!status) status = grantTo(schema->outTbl, buffer.data());
  return status;
}

int VXODBCExporter::createIndex() {
  RAS1_ENTRY("VXODBCExporter::createIndex");
  std::vector<char> buffer(VXSQL_INDEX_STATEMENT_SIZE, ' ');
  // The index covers WRITETIME only. beginSample ignores its status, so a failure leaves only a
  // trace line.
  const char* names[] = {"WRITETIME"};
  int status = database->buildCreateIndex(schema, names, 1, buffer.data());
  if (!status) status = database->SQL_ExecDirect(buffer.data(), nullptr);
  if (status) RAS1_ALWAYS("Create Index for table \"%s\" failed. status = %d", schema->outTbl, status);
  else RAS1_LINE(RAS1_DETAIL, "Index created for table \"%s\"", schema->outTbl);
  return status;
}

int VXODBCExporter::setupTableRecordDeletes() {
  // Only replace mode deletes. A DELETE that does not fit the 256-byte buffer is a length error.
  if (!parameters || !parameters->replaceRows()) return 0;
  char sql[256];
  if (database->buildDeleteAll(schema, sql, sizeof sql)) return VXX_ParmDataLengthError;
  return database->SQL_Prepare(sql, &deleteStatement);
}

int VXODBCExporter::deleteTableRecords() {
  if (!deleteStatement) return 0;
  int status = database->SQL_Execute(deleteStatement);
  if (!status) printf("\"%s\" - Table Data is Being Replaced\n", schema->outTbl);
  return status;
}

int VXODBCExporter::teardownTableRecordDeletes() {
  if (!deleteStatement) return 0;
  int status = database->SQL_FreeStmt(deleteStatement);
  deleteStatement = nullptr;
  return status;
}

// ---- one sample ----

int VXODBCExporter::beginSample() {
  RAS1_ENTRY("VXODBCExporter::beginSample");
  if (!database) return VXX_InvalidInitCall;
  // JDBC mode needs NUL-terminated column data.
  if (TheGlobalParms && TheGlobalParms->isJDBCMode()) schema->setNulTerminated();
  VXDataExporter::beginSample();
  logStartTime[0] = logEndTime[0] = '\0';
  rowsSkipped = 0;
  // An object name from the target settings wins over the one in the schema.
  const char* table = objectName ? objectName : schema->getObjectName();
  snprintf(schema->outTbl, sizeof schema->outTbl, "%s", table ? table : "");
  schema->outTblLen = static_cast<int16_t>(strlen(schema->outTbl));
  database->translateTables(schema);
  database->translateColumns(schema);
  int status = database->checkNames(schema);
  // Name checks, the type walk and the table lookup run in that order. Only success or
  // VXX_TableNotFound goes any further.
  if (!status) status = database->getTypeInfo();
  if (!status) status = queryTable();
  if (status == 0) {
    database->validateColumns(schema);
    status = validateTable();
    if (!status) status = database->beginTransaction();
    // Rows are replaced only in an existing table, inside the transaction just begun. The delete
    // statement is freed whatever the outcome.
    if (!status && parameters && parameters->replaceRows()) {
      status = setupTableRecordDeletes();
      if (!status) status = deleteTableRecords();
      teardownTableRecordDeletes();
    }
    // In newer-rows mode the latest Global_Timestamp already stored is read, so processRow can
    // skip older rows.
    if (!status && parameters && parameters->newerRowsOnly())
      status = database->queryLastGlobalTimestamp(schema, lastTimestamp);
  } else if (status == VXX_TableNotFound) {
    database->validateColumns(schema);
    status = createTable();
    if (!status) {
      // A failed index does not stop the sample.
      createIndex();
      status = database->beginTransaction();
    }
  }
  if (!status) {
    std::vector<char> buffer(VXSQL_STATEMENT_SIZE);
    status = database->buildInsertAll(schema, buffer.data());
    if (!status) status = database->SQL_Prepare(buffer.data(), &insertStatement);
    if (!status) status = buildInsertParmmarkers();
    if (!status && (RAS1__flags & RAS1_STATE)) schema->PrintSelf(1);
  }
  // Any failure undoes the transaction, deletions included.
  if (status) rollback();
  return status;
}

int VXODBCExporter::buildInsertParmmarkers() {
  RAS1_ENTRY("VXODBCExporter::buildInsertParmmarkers");
  int32_t rowLength = schema->getRowLength();
  VXFree(parameterBuffer);
  // The buffer holds twice the current row length plus one. The length is read again after
  // binding, and that second value sizes the row array.
  parameterBuffer = static_cast<unsigned char*>(VXMalloc(static_cast<size_t>(rowLength) * 2 + 1, this, "ywpxodex",
                                                         __LINE__, "parameterBuffer"));
  if (!parameterBuffer)
    return setError(VXX_NoMemory, 3, "ywpxodex", "buildInsertParmmarkers", __LINE__, 0, 0, "Unable to Allocate Storage",
                    nullptr);
  int status = schema->outputBound() ? 0 : schema->bindOutputColumns(parameterBuffer);
  if (status) return status;
  rowLength = schema->getRowLength();
  int columns = 0;
  schema->resetIterator();
  while (schema->nextExportedColumn()) ++columns;
  // Row layout of the array: the output row, then aligned indicators.
  m_indicatorOffset = (static_cast<size_t>(rowLength) + 7) & ~static_cast<size_t>(7);
  m_stride = static_cast<SQLLEN>(m_indicatorOffset + sizeof(SQLLEN) * static_cast<size_t>(columns));
  freeRowArray();
  m_arraySize = kArrayRows;
  // A driver that refuses the array setting gets one row per execute.
  if (database->setParameterArray(insertStatement, m_stride, m_arraySize, nullptr, nullptr)) m_arraySize = 1;
  m_multiRows = 0;
  if (database->hasMultiRowInsert() && columns > 0) {
    // A multi-row insert needs at least two rows per statement, or it is not used.
    m_multiRows = std::min<VXULEN>(kMultiRows, kMaxMarkers / static_cast<VXULEN>(columns));
    if (m_multiRows < 2) m_multiRows = 0;
  }
  // There are enough slots for whichever way sends more rows at once.
  VXULEN slots = std::max(m_arraySize, m_multiRows);
  m_rows = static_cast<unsigned char*>(VXMalloc(static_cast<size_t>(m_stride) * slots, this, "ywpxodex", __LINE__, "rows"));
  m_rowStatus = static_cast<SQLUSMALLINT*>(VXMalloc(sizeof(SQLUSMALLINT) * slots, this, "ywpxodex", __LINE__, "rowStatus"));
  if (!m_rows || !m_rowStatus)
    return setError(VXX_NoMemory, 3, "ywpxodex", "buildInsertParmmarkers", __LINE__, 0, 0, "Unable to Allocate Storage",
                    nullptr);
  // Sets the array again, now with the row status buffer allocated.
  if (m_arraySize > 1) {
    status = database->setParameterArray(insertStatement, m_stride, m_arraySize, m_rowStatus, &m_processed);
    if (status) return status;
  }
  writetimeValue = globalTimestampValue = nullptr;
  int i = 0;
  schema->resetIterator();
  while (VXExporterColumn* c = schema->nextExportedColumn()) {
    // The insert statement binds into slot 0. A single-row execute therefore sends whatever is in
    // slot 0, and an array execute reads the further slots by stride.
    SQLLEN* indicator = reinterpret_cast<SQLLEN*>(m_rows + m_indicatorOffset) + i;
    status = database->SQL_BindInputParameter(insertStatement, c, m_rows + c->outRowOffset, indicator);
    if (status) return status;
    // These pointers to the columns' output data let processRow and logStatus read and adjust the
    // values of the current row.
    if (!strcmp(c->property, "WRITETIME")) writetimeValue = c->outData;
    if (!strcmp(c->property, "Global_Timestamp")) globalTimestampValue = c->outData;
    ++i;
  }
  // A multi-row statement is prepared only when it can hold two or more rows.
  return m_multiRows ? prepareMultiRowInsert(columns) : 0;
}

// Rows travel m_multiRows at a time in one statement: a round trip per row would bound the
// export by the network's latency.
int VXODBCExporter::prepareMultiRowInsert(int columns) {
  RAS1_ENTRY("VXODBCExporter::prepareMultiRowInsert");
  // Room for every row's markers plus the usual statement size.
  std::vector<char> sql(static_cast<size_t>(columns) * 4 * m_multiRows + VXSQL_STATEMENT_SIZE);
  int status = database->buildInsertRows(schema, static_cast<int>(m_multiRows), sql.data(), sql.size());
  if (!status) status = database->SQL_Prepare(sql.data(), &m_multiStatement);
  for (VXULEN r = 0; !status && r < m_multiRows; ++r) {
    int i = 0;
    schema->resetIterator();
    while (VXExporterColumn* c = schema->nextExportedColumn()) {
      SQLLEN* indicator = reinterpret_cast<SQLLEN*>(slot(r) + m_indicatorOffset) + i;
      // Markers are numbered row by row: with 3 columns, row 2 column 0 is marker 7.
      status = database->bindColumnParameter(m_multiStatement, static_cast<int>(r) * columns + i + 1, c,
                                             slot(r) + c->outRowOffset, indicator);
      if (status) break;
      ++i;
    }
  }
  // This also drops the statement when only a bind failed; the method reports success in every
  // case.
  if (status) {
    // The row statement alone still does the work.
    RAS1_LINE(RAS1_DETAIL, "Multi-row insert not used, status %d", status);
    database->SQL_FreeStmt(m_multiStatement);
    m_multiStatement = nullptr;
    m_multiRows = 0;
  }
  return 0;
}

// Copies the output row into the next array slot with its lengths. A character value ends
// at its first NUL byte: agents pad names with NULs, which a text column does not take.
int VXODBCExporter::appendRow() {
  // Slots follow each other at stride bytes, so the row takes the slot after those already queued.
  unsigned char* row = slot(m_pending);
  memcpy(row, parameterBuffer, static_cast<size_t>(schema->getRowLength()));
  SQLLEN* indicators = reinterpret_cast<SQLLEN*>(row + m_indicatorOffset);
  int i = 0;
  schema->resetIterator();
  while (VXExporterColumn* c = schema->nextExportedColumn()) {
    const char* value = reinterpret_cast<const char*>(row + c->outRowOffset);
    // A 32-byte text column holding four characters and NUL padding is sent with length 4.
    indicators[i++] = IsCharacterC(c) ? static_cast<SQLLEN>(strnlen(value, static_cast<size_t>(c->outLen))) : c->outLen;
  }
  ++m_pending;
  // The queue flushes when full: at m_multiRows when the multi-row statement exists, otherwise at
  // the array size, which means every row when arrays are not supported.
  return m_pending == (m_multiRows ? m_multiRows : m_arraySize) ? flushRows() : 0;
}

// The first `count` rows one at a time through the row statement (slot 0), so that a
// rejected row is found, dumped and its diagnostic kept.
int VXODBCExporter::executeSingles(VXULEN count) {
  int status = 0;
  // Narrows the array to one row so that each execute sends only slot 0.
  if (m_arraySize > 1) status = database->setParameterArray(insertStatement, m_stride, 1, m_rowStatus, &m_processed);
  for (VXULEN r = 0; !status && r < count; ++r) {
    // Row r is moved into slot 0, so after a failure slot 0 holds the rejected row.
    if (r) memcpy(slot(0), slot(r), static_cast<size_t>(m_stride));
    status = database->SQL_Execute(insertStatement);
  }
  // The array size is restored only on success.
  if (m_arraySize > 1 && !status)
    status = database->setParameterArray(insertStatement, m_stride, m_arraySize, m_rowStatus, &m_processed);
  return status;
}

int VXODBCExporter::flushRows() {
  RAS1_ENTRY("VXODBCExporter::flushRows");
  if (m_pending == 0) return 0;
  VXULEN sent = m_pending;
  m_pending = 0;
  int status = 0;
  // Chooses the path. A full batch goes through the multi-row statement. Fewer rows go through the
  // array when it holds more than one row, with the array size narrowed to the count and restored
  // afterwards; otherwise rows go one at a time. With 256 and 256, for example, 100 rows pending
  // at endSample take the array path.
  bool batch = m_multiRows && sent == m_multiRows;
  bool array = !batch && m_arraySize >= sent && m_arraySize > 1;
  if (batch) {
    status = database->SQL_Execute(m_multiStatement);
  } else if (array) {
    if (sent != m_arraySize) status = database->setParameterArray(insertStatement, m_stride, sent, m_rowStatus, &m_processed);
    if (!status) status = database->SQL_Execute(insertStatement);
    if (!status && sent != m_arraySize)
      status = database->setParameterArray(insertStatement, m_stride, m_arraySize, m_rowStatus, &m_processed);
  } else {
    status = executeSingles(sent);  // leaves a rejected row in slot 0
    // Copied to the output buffer so that dumpRowData below shows it.
    if (status) memcpy(parameterBuffer, slot(0), static_cast<size_t>(schema->getRowLength()));
  }
  if (status && (batch || array)) {
    // Which row was it? Drivers do not agree on the row status they report. The sample is
    // lost anyway: replay these rows one by one in a transaction of their own to find it
    // (and its diagnostic), then undo that too.
    rollback();
    database->beginTransaction();
    int replay = executeSingles(sent);
    if (replay) status = replay;
    // dumpRowData then shows slot 0, which holds the rejected row when the replay failed.
    memcpy(parameterBuffer, slot(0), static_cast<size_t>(schema->getRowLength()));
  }
  if (status) {
    RAS1_ALWAYS("Dumping data, error %d ...", status);
    dumpRowData();
    rollback();
  }
  return status;
}

int VXODBCExporter::processRow() {
  RAS1_ENTRY("VXODBCExporter::processRow");
  // In newer-rows mode, a row whose 16-byte Global_Timestamp is not after the last stored one is
  // skipped, unless no stored timestamp was found.
  if (parameters && parameters->newerRowsOnly() && globalTimestampValue &&
      memcmp(lastTimestamp, globalTimestampValue, 16) >= 0 && lastTimestamp[0]) {
    ++rowsSkipped;
    return 0;
  }
  if (writetimeValue) {
    // Characters 11 to 15 of WRITETIME are set to zeros before the row is sent. The first row's
    // value becomes the sample's start time.
    memcpy(writetimeValue + 11, "00000", 5);
    if (!logStartTime[0]) {
      memcpy(logStartTime, writetimeValue, 16);
      logStartTime[16] = '\0';
    }
  }
  setParmmarkerValues();
  if (TheGlobalParms && TheGlobalParms->needDumpData(objectName)) dumpRowData();
  // Rows are queued, not executed: they reach the database when the queue is full or in endSample.
  return appendRow();
}

int VXODBCExporter::exportRow(void* row) {
  RAS1_ENTRY("VXODBCExporter::exportRow");
  if (!schema || !insertStatement) return VXX_ColumnsNotBound;
  const unsigned char* in = static_cast<const unsigned char*>(row);
  schema->resetIterator();
  while (VXExporterColumn* c = schema->nextExportedColumn())
    if (exportType == 2) memcpy(c->outData, in + c->rowOffset, static_cast<size_t>(c->outLen));
  // Each row is sent at once, together with anything already queued.
  int status = appendRow();
  if (!status) status = flushRows();
  return status;
}

int VXODBCExporter::endSample() {
  RAS1_ENTRY("VXODBCExporter::endSample");
  VXDataExporter::endSample();
  // Queued rows are sent before the commit. On failure the transaction is rolled back, and the
  // statements are freed in both cases.
  int status = flushRows();
  if (!status) status = database->endTransaction(true);
  else rollback();
  int freed = database->SQL_FreeStmt(insertStatement);
  if (m_multiStatement) database->SQL_FreeStmt(m_multiStatement);
  insertStatement = m_multiStatement = nullptr;
  // A failed free shows in the result only when everything else succeeded.
  if (!status) status = freed;
  if (rowsSkipped > 0) RAS1_LINE(RAS1_DETAIL, "%d records skipped", rowsSkipped);
  return status;
}

void VXODBCExporter::dumpRowData() {
  RAS1_ENTRY("VXODBCExporter::dumpRowData");
  // Dumps the output row buffer, which flushRows loads with a rejected row.
  if (parameterBuffer && schema)
    RAS1_Dump(&RAS1__epb, __LINE__, parameterBuffer, static_cast<size_t>(schema->getRowLength()),
              "Data buffer, rows retrieved: %u, skipped: %u, exported: %u", rowsProcessed, rowsSkipped, rowsExported);
  else
    RAS1_ALWAYS("Unable to dump data buffer.");
}
