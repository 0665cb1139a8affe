/*
 * Implements the ODBC access layer directly over the driver manager's API. The object owns one
 * environment handle and one connection handle, both null while disconnected; connectDatasource
 * sets them up, and disconnectDatasource, also run by the destructor, rolls back an open
 * transaction and frees them. Each SQL_* method that allocates a statement hands it to the caller
 * on success and drops it, nulling the output, on failure. Every failed driver call goes through
 * ODBCError, which records the first diagnostic and returns VXX_ODBCError. getDatabaseInfo must
 * follow a successful connect, since it fills the driver texts that judgeDatabase reads.
 */
#include "warehouse/server/ywpxodbc.h"

#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <string.h>

#include "platform/odbc_config.h"
#include "runtime/yrs/ras1.h"
#include "warehouse/foundation/ywpxcol.h"
#include "warehouse/foundation/ywpxglob.h"

RAS1_UNIT("ywpxodbc");

// The header's opaque length types are passed straight to the driver calls by pointer, so the
// build stops if their widths differ from SQLLEN and SQLULEN on this platform.
static_assert(sizeof(SQLLEN) == sizeof(VXLEN) && sizeof(SQLULEN) == sizeof(VXULEN), "length types");

namespace {

// Only negative returns, such as SQL_ERROR and SQL_INVALID_HANDLE, count as failures;
// SQL_SUCCESS_WITH_INFO and SQL_NO_DATA pass.
inline bool Failed(SQLRETURN rc) { return rc < 0; }
// The driver manager's signatures take non-const SQLCHAR pointers; every text passed through this
// is an input argument.
inline SQLCHAR* Text(const char* s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s)); }

// One indicator holding SQL_NTS, shared by the typed binds that pass none.
SQLLEN g_nts = SQL_NTS;

// Maps a VXDataKind to its C and SQL types. VXKIND_DEFAULT yields SQL type 0, which the typed bind
// rejects; an unknown kind returns false and the callers answer VXX_InvalidDataType.
bool KindTypes(int kind, SQLSMALLINT* cType, SQLSMALLINT* sqlType) {
  switch (kind) {
    case VXKIND_CHAR: *cType = SQL_C_CHAR; *sqlType = SQL_CHAR; return true;
    case VXKIND_LONG: *cType = SQL_C_LONG; *sqlType = SQL_INTEGER; return true;
    case VXKIND_SHORT: *cType = SQL_C_SHORT; *sqlType = SQL_SMALLINT; return true;
    case VXKIND_FLOAT: *cType = SQL_C_FLOAT; *sqlType = SQL_FLOAT; return true;
    case VXKIND_DOUBLE: *cType = SQL_C_DOUBLE; *sqlType = SQL_DOUBLE; return true;
    case VXKIND_DEFAULT: *cType = SQL_C_DEFAULT; *sqlType = 0; return true;
    default: return false;
  }
}

}  // namespace

VXODBC::VXODBC() {}

// Disconnecting here also rolls back a transaction still open.
VXODBC::~VXODBC() { disconnectDatasource(); }

// Empty texts stand in for missing connection texts. On any failure the handles allocated so far
// are freed and nulled, so a null hdbc always means not connected.
int VXODBC::connectDatasource() {
  RAS1_ENTRY("VXODBC::connectDatasource");
  // Reconnecting first closes the current connection rather than leaking its handles.
  if (hdbc) disconnectDatasource();
  platform::UseRootOdbcConfiguration();
  if (Failed(SQLAllocEnv(&henv))) {
    henv = nullptr;
    return ODBCError(nullptr, nullptr, nullptr, "ywpxodbc", __LINE__, "connectDatasource", "SQLAllocEnv");
  }
  // Parameter arrays with row-wise binding need the version 3 behaviour.
  SQLSetEnvAttr(henv, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  if (Failed(SQLAllocConnect(henv, &hdbc))) {
    // The diagnostic is read before the environment is freed, since it lives on the handle passed.
    int rc = ODBCError(henv, nullptr, nullptr, "ywpxodbc", __LINE__, "connectDatasource", "SQLAllocConnect");
    hdbc = nullptr;
    SQLFreeEnv(henv);
    henv = nullptr;
    return rc;
  }
  const char* ds = dataSource ? dataSource : "";
  const char* uid = userId ? userId : "";
  // The password is sent to the driver but never traced; the trace lines name only the data source
  // and user.
  SQLRETURN rc = SQLConnect(hdbc, Text(ds), SQL_NTS, Text(uid), SQL_NTS, Text(password ? password : ""), SQL_NTS);
  if (!Failed(rc)) {
    RAS1_LINE(RAS1_DETAIL, "Connection established with ODBC Datasource \"%s\" User \"%s\"\n", ds, uid);
    return 0;
  }
  RAS1_ALWAYS("Attempt to connect with ODBC Datasource \"%s\" User \"%s\" failed\n", ds, uid);
  // The diagnostic is read from hdbc before the connection and environment are freed and nulled.
  int status = ODBCError(nullptr, hdbc, nullptr, "ywpxodbc", __LINE__, "connectDatasource", "SQLConnect");
  SQLFreeConnect(hdbc);
  SQLFreeEnv(henv);
  hdbc = nullptr;
  henv = nullptr;
  return status;
}

// Stops at the first failing step and reports it, then clears both handles whatever the outcome,
// so a second call returns 0.
int VXODBC::disconnectDatasource() {
  RAS1_ENTRY("VXODBC::disconnectDatasource");
  if (!hdbc) return 0;
  if (m_inTransaction) endTransaction(false);
  int status = 0;
  if (Failed(SQLDisconnect(hdbc)))
    status = ODBCError(nullptr, hdbc, nullptr, "ywpxodbc", __LINE__, "disconnectDatasource", "SQLDisconnect");
  else if (Failed(SQLFreeConnect(hdbc)))
    status = ODBCError(nullptr, hdbc, nullptr, "ywpxodbc", __LINE__, "disconnectDatasource", "SQLFreeConnect");
  else if (Failed(SQLFreeEnv(henv)))
    status = ODBCError(henv, nullptr, nullptr, "ywpxodbc", __LINE__, "disconnectDatasource", "SQLFreeEnv");
  hdbc = nullptr;
  henv = nullptr;
  return status;
}

// Reads only the first diagnostic. On success the five-character SQLSTATE and its terminator go to
// m_sqlState and the message to setError; when no diagnostic is available, m_sqlState is emptied
// and a generic error naming this function is recorded. Always returns VXX_ODBCError.
int VXODBC::ODBCError(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, const char* sourceName, int line,
                      const char* functionName, const char* apiName) {
  RAS1_ENTRY("VXODBC::ODBCError");
  RAS1_LINE(RAS1_DETAIL, "Error executing %s\n", apiName ? apiName : "");
  SQLCHAR state[6] = {};
  SQLINTEGER native = 0;
  SQLCHAR message[256] = {};
  SQLSMALLINT length = 0;
  SQLRETURN rc = SQLError(env, dbc, stmt, state, &native, message, sizeof message, &length);
  if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
    memcpy(m_sqlState, state, 6);
    // The driver reports the full message length even when it cut the text, so a length of 400 is
    // clamped to 255 before %.*s prints it.
    if (length > static_cast<SQLSMALLINT>(sizeof message - 1)) length = sizeof message - 1;
    setError(VXX_ODBCError, 3, sourceName, functionName, line, native, 0, reinterpret_cast<char*>(message), apiName);
    RAS1_LINE(RAS1_DETAIL, "SQLState = %.5s\n", reinterpret_cast<char*>(state));
    RAS1_LINE(RAS1_DETAIL, "Native Error Code = %d\n", static_cast<int>(native));
    RAS1_LINE(RAS1_DETAIL, "Error Msg = %.*s\n", static_cast<int>(length), reinterpret_cast<char*>(message));
  } else {
    m_sqlState[0] = '\0';
    setError(VXX_ODBCError, 3, "ywpxodbc", "ODBCError", __LINE__, 0, 0, nullptr, nullptr);
    RAS1_LINE(RAS1_DETAIL, "No ODBC Error Info\n");
  }
  return VXX_ODBCError;
}

// The caller owns the prepared statement and frees it with SQL_FreeStmt; after a failed prepare
// the statement is dropped and *statement is null.
int VXODBC::SQL_Prepare(const char* sql, SQLHSTMT* statement) {
  if (Failed(SQLAllocStmt(hdbc, statement))) {
    *statement = nullptr;
    return ODBCError(nullptr, hdbc, nullptr, "ywpxodbc", __LINE__, "SQL_Prepare", "SQLAllocStmt");
  }
  if (Failed(SQLPrepare(*statement, Text(sql), static_cast<SQLINTEGER>(strlen(sql))))) {
    int rc = ODBCError(nullptr, nullptr, *statement, "ywpxodbc", __LINE__, "SQL_Prepare", "SQLPrepare");
    SQLFreeStmt(*statement, SQL_DROP);
    *statement = nullptr;
    return rc;
  }
  return 0;
}

int VXODBC::SQL_NumResultCols(SQLHSTMT statement, int16_t* count) {
  SQLSMALLINT n = 0;
  if (Failed(SQLNumResultCols(statement, &n)))
    return ODBCError(nullptr, nullptr, statement, "ywpxodbc", __LINE__, "SQL_NumResultCols", "SQLNumResultCols");
  *count = n;
  return 0;
}

int VXODBC::SQL_Execute(SQLHSTMT statement) {
  // Because Failed lets SQL_NO_DATA through, a statement that touched no row returns 0.
  SQLRETURN rc = SQLExecute(statement);
  // An UPDATE or DELETE that touched no row answers SQL_NO_DATA under version 3.
  if (Failed(rc)) return ODBCError(nullptr, nullptr, statement, "ywpxodbc", __LINE__, "SQL_Execute", "SQLExecute");
  return 0;
}

// With out null the statement is dropped after a successful run; with out set it passes to the
// caller. *out is not written on any failure path.
int VXODBC::SQL_ExecDirect(const char* sql, SQLHSTMT* out) {
  RAS1_ENTRY("VXODBC::SQL_ExecDirect");
  SQLHSTMT handle = nullptr;
  if (Failed(SQLAllocStmt(hdbc, &handle)))
    return ODBCError(nullptr, hdbc, nullptr, "ywpxodbc", __LINE__, "SQL_ExecDirect", "SQLAllocStmt");
  RAS1_LINE(RAS1_STATE, "Executing \"%s\" ", sql);
  if (Failed(SQLExecDirect(handle, Text(sql), static_cast<SQLINTEGER>(strlen(sql))))) {
    int rc = ODBCError(nullptr, nullptr, handle, "ywpxodbc", __LINE__, "SQL_ExecDirect", "SQLExecDirect");
    RAS1_ALWAYS("SQLExecDirect failed for: \"%s\" ", sql);
    SQLFreeStmt(handle, SQL_DROP);
    return rc;
  }
  if (out) {
    *out = handle;
    return 0;
  }
  if (Failed(SQLFreeStmt(handle, SQL_DROP)))
    return ODBCError(nullptr, nullptr, handle, "ywpxodbc", __LINE__, "SQL_ExecDirect", "SQLFreeStmt");
  return 0;
}

// Each text is fetched into its member with that member's size. The four numbers arrive as
// unsigned 16-bit values and are stored as int16, so a value above 32767 turns negative. Returns
// judgeDatabase's status, 0 or VXX_InvalidOracleDriver.
int VXODBC::getDatabaseInfo() {
  RAS1_ENTRY("VXODBC::getDatabaseInfo");
  if (!TheGlobalParms) initGlobalParms(nullptr);
  struct TextInfo {
    SQLUSMALLINT item;
    char* buffer;
    SQLSMALLINT size;
  } texts[] = {
      {SQL_DRIVER_NAME, driverName, sizeof driverName},
      {SQL_DRIVER_ODBC_VER, driverOdbcVersion, sizeof driverOdbcVersion},
      {SQL_DRIVER_VER, driverVersion, sizeof driverVersion},
      {SQL_DATA_SOURCE_NAME, dataSourceInfo, sizeof dataSourceInfo},
      {SQL_DBMS_NAME, dbmsName, sizeof dbmsName},
      {SQL_IDENTIFIER_QUOTE_CHAR, identifierQuote, sizeof identifierQuote},
  };
  for (TextInfo& t : texts) {
    SQLSMALLINT len = 0;
    if (Failed(SQLGetInfo(hdbc, t.item, t.buffer, t.size, &len)))
      return ODBCError(nullptr, hdbc, nullptr, "ywpxodbc", __LINE__, "getDatabaseInfo", "SQLGetInfo");
    // Forces a terminator into the last byte in case the driver filled the whole buffer, for
    // example byte 64 of driverName.
    t.buffer[t.size - 1] = '\0';
  }
  struct ShortInfo {
    SQLUSMALLINT item;
    int16_t* value;
  } shorts[] = {
      {SQL_QUOTED_IDENTIFIER_CASE, &quotedIdentifierCase},
      {SQL_MAX_COLUMN_NAME_LEN, &maxColumnNameLen},
      {SQL_MAX_TABLE_NAME_LEN, &maxTableNameLen},
      {SQL_MAX_QUALIFIER_NAME_LEN, &maxQualifierNameLen},
  };
  for (ShortInfo& s : shorts) {
    SQLUSMALLINT v = 0;
    if (Failed(SQLGetInfo(hdbc, s.item, &v, sizeof v, nullptr)))
      return ODBCError(nullptr, hdbc, nullptr, "ywpxodbc", __LINE__, "getDatabaseInfo", "SQLGetInfo");
    *s.value = static_cast<int16_t>(v);
  }
  // A driver without identifier quoting gives an empty text; a blank keeps the member at its "no
  // quoting" value.
  if (!identifierQuote[0]) identifierQuote[0] = ' ';
  RAS1_LINE(RAS1_STATE, "SQL_DRIVER_NAME            = \"%s\"", driverName);
  RAS1_LINE(RAS1_STATE, "SQL_DRIVER_ODBC_VER        = \"%s\"", driverOdbcVersion);
  RAS1_LINE(RAS1_STATE, "SQL_DRIVER_VER             = \"%s\"", driverVersion);
  RAS1_LINE(RAS1_STATE, "SQL_DATA_SOURCE_NAME       = \"%s\"", dataSource ? dataSource : "");
  RAS1_LINE(RAS1_STATE, "SQL_DBMS_NAME              = \"%s\"", dbmsName);
  RAS1_LINE(RAS1_STATE, "SQL_IDENTIFIER_QUOTE_CHAR  = \"%s\"", identifierQuote);
  RAS1_LINE(RAS1_STATE, "SQL_QUOTED_IDENTIFIER_CASE = %d", quotedIdentifierCase);
  RAS1_LINE(RAS1_STATE, "SQL_MAX_COLUMN_NAME_LEN    = %d", maxColumnNameLen);
  RAS1_LINE(RAS1_STATE, "SQL_MAX_TABLE_NAME_LEN     = %d", maxTableNameLen);
  RAS1_LINE(RAS1_STATE, "SQL_MAX_QUALIFIER_NAME_LEN = %d", maxQualifierNameLen);
  return judgeDatabase();
}

// A null owner or table is passed as a null pattern with length 0, which leaves that part of the
// search open. Unlike Failed, any result other than SQL_SUCCESS, SQL_SUCCESS_WITH_INFO included,
// drops the statement and returns an error.
int VXODBC::SQL_Columns(const char* table, const char* owner, SQLHSTMT* statement) {
  RAS1_ENTRY("VXODBC::SQL_Columns");
  if (Failed(SQLAllocStmt(hdbc, statement))) {
    *statement = nullptr;
    return ODBCError(nullptr, hdbc, nullptr, "ywpxodbc", __LINE__, "SQL_Columns", "SQLAllocStmt");
  }
  RAS1_LINE(RAS1_STATE, "Calling SQLColumns using owner <%s> table <%s>", owner ? owner : "", table ? table : "");
  SQLRETURN rc = SQLColumns(*statement, nullptr, 0, owner ? Text(owner) : nullptr, owner ? SQL_NTS : 0,
                            table ? Text(table) : nullptr, table ? SQL_NTS : 0, nullptr, 0);
  if (rc != SQL_SUCCESS) {
    int st = ODBCError(nullptr, nullptr, *statement, "ywpxodbc", __LINE__, "SQL_Columns", "SQLColumns");
    SQLFreeStmt(*statement, SQL_DROP);
    *statement = nullptr;
    return st;
  }
  return 0;
}

// Same strict check as SQL_Columns; the table name's length is given by strlen rather than
// SQL_NTS.
int VXODBC::SQL_Tables(const char* table, SQLHSTMT* statement) {
  if (Failed(SQLAllocStmt(hdbc, statement))) {
    *statement = nullptr;
    return ODBCError(nullptr, hdbc, nullptr, "ywpxodbc", __LINE__, "SQL_Tables", "SQLAllocStmt");
  }
  SQLRETURN rc = SQLTables(*statement, nullptr, 0, nullptr, 0, table ? Text(table) : nullptr,
                           table ? static_cast<SQLSMALLINT>(strlen(table)) : 0, nullptr, 0);
  if (rc != SQL_SUCCESS) {
    int st = ODBCError(nullptr, nullptr, *statement, "ywpxodbc", __LINE__, "SQL_Tables", "SQLTables");
    SQLFreeStmt(*statement, SQL_DROP);
    *statement = nullptr;
    return st;
  }
  return 0;
}

// Lists every type the driver offers; the statement belongs to the caller, and getTypeInfo frees
// it.
int VXODBC::SQL_GetTypeInfo(SQLHSTMT* statement) {
  if (Failed(SQLAllocStmt(hdbc, statement))) {
    *statement = nullptr;
    return ODBCError(nullptr, hdbc, nullptr, "ywpxodbc", __LINE__, "SQL_GetTypeInfo", "SQLAllocStmt");
  }
  if (SQLGetTypeInfo(*statement, SQL_ALL_TYPES) != SQL_SUCCESS) {
    int st = ODBCError(nullptr, nullptr, *statement, "ywpxodbc", __LINE__, "SQL_GetTypeInfo", "SQLGetTypeInfo");
    SQLFreeStmt(*statement, SQL_DROP);
    *statement = nullptr;
    return st;
  }
  return 0;
}

int VXODBC::SQL_Fetch(SQLHSTMT statement) {
  SQLRETURN rc = SQLFetch(statement);
  // SQL_NO_DATA is mapped before Failed is asked, since Failed would count it as success;
  // getTypeInfo's loop ends on this value.
  if (rc == SQL_NO_DATA) return VXX_EndOfData;
  if (Failed(rc)) return ODBCError(nullptr, nullptr, statement, "ywpxodbc", __LINE__, "SQL_Fetch", "SQLFetch");
  return 0;
}

// Only the C type of the kind is used; VXKIND_DEFAULT is accepted here as SQL_C_DEFAULT. *length
// gets the byte count or SQL_NULL_DATA.
int VXODBC::SQL_GetData(SQLHSTMT statement, int column, int kind, void* buffer, SQLLEN bufferLength,
                        SQLLEN* length) {
  SQLSMALLINT cType, sqlType;
  if (!KindTypes(kind, &cType, &sqlType)) return VXX_InvalidDataType;
  if (Failed(SQLGetData(statement, static_cast<SQLUSMALLINT>(column), cType, buffer, bufferLength, length)))
    return ODBCError(nullptr, nullptr, statement, "ywpxodbc", __LINE__, "SQL_GetData", "SQLGetData");
  return 0;
}

int VXODBC::SQL_BindInputParameter(SQLHSTMT statement, VXExporterColumn* c, void* value, SQLLEN* indicator) {
  // ODBC numbers parameter markers from 1, so the column with seq 0 binds to marker 1.
  return bindColumnParameter(statement, c->seq + 1, c, value, indicator);
}

// A converted column is sent as character text, to NUMERIC when it has no SQL type, with the
// driver's largest numeric precision as column size, or the display length when that is 0 (for
// example 38 or dispLen). A LONGVARCHAR gets size 0, and a default C type becomes character. The
// buffer length is always outLen.
int VXODBC::bindColumnParameter(SQLHSTMT statement, int number, VXExporterColumn* c, void* value, SQLLEN* indicator) {
  SQLSMALLINT cType = c->cDataType, sqlType = c->sqlDType;
  SQLULEN size = static_cast<SQLULEN>(c->outLen);
  if (c->flags & VXCOL_CONVERTED) {
    cType = SQL_C_CHAR;
    if (sqlType == 0) sqlType = SQL_NUMERIC;
    size = static_cast<SQLULEN>(maxNumericPrecision > 0 ? maxNumericPrecision : c->dispLen);
  } else if (sqlType == SQL_LONGVARCHAR) {
    size = 0;
  }
  if (cType == SQL_C_DEFAULT) {
    cType = SQL_C_CHAR;
    if (sqlType == 0) sqlType = SQL_CHAR;
  }
  SQLRETURN rc = SQLBindParameter(statement, static_cast<SQLUSMALLINT>(number), SQL_PARAM_INPUT, cType, sqlType,
                                  size, c->scale, value, c->outLen, indicator);
  if (Failed(rc))
    return ODBCError(nullptr, nullptr, statement, "ywpxodbc", __LINE__, "SQL_BindInputParameter", "SQLBindParameter");
  return 0;
}

int VXODBC::SQL_BindInputParameter(SQLHSTMT statement, int number, int kind, SQLULEN columnSize, int16_t digits,
                                   void* value, SQLLEN bufferLength, SQLLEN* indicator) {
  SQLSMALLINT cType, sqlType;
  // VXKIND_DEFAULT is refused because its SQL type would be 0. A missing indicator is replaced by
  // the shared SQL_NTS one, so the value is read as a null-terminated text.
  if (!KindTypes(kind, &cType, &sqlType) || kind == VXKIND_DEFAULT) return VXX_InvalidDataType;
  SQLRETURN rc = SQLBindParameter(statement, static_cast<SQLUSMALLINT>(number), SQL_PARAM_INPUT, cType, sqlType,
                                  columnSize, digits, value, bufferLength, indicator ? indicator : &g_nts);
  if (Failed(rc))
    return ODBCError(nullptr, nullptr, statement, "ywpxodbc", __LINE__, "SQL_BindInputParameter", "SQLBindParameter");
  return 0;
}

int VXODBC::SQL_DescribeCol(SQLHSTMT statement, int column, char* name, int16_t nameBufferLength, int16_t* nameLength,
                            int16_t* sqlType, SQLULEN* columnSize, int16_t* decimalDigits, int16_t* nullable) {
  SQLRETURN rc = SQLDescribeCol(statement, static_cast<SQLUSMALLINT>(column), reinterpret_cast<SQLCHAR*>(name),
                                nameBufferLength, nameLength, sqlType, columnSize, decimalDigits, nullable);
  if (Failed(rc)) return ODBCError(nullptr, nullptr, statement, "ywpxodbc", __LINE__, "SQL_DescribeCol", "SQLDescribeCol");
  return 0;
}

// SQL_C_DEFAULT lets the driver choose the C type from the column's SQL type, so buffer must fit
// that type.
int VXODBC::SQL_BindCol(SQLHSTMT statement, int column, void* buffer, SQLLEN bufferLength, SQLLEN* indicator) {
  SQLRETURN rc = SQLBindCol(statement, static_cast<SQLUSMALLINT>(column), SQL_C_DEFAULT, buffer, bufferLength, indicator);
  if (Failed(rc)) return ODBCError(nullptr, nullptr, statement, "ywpxodbc", __LINE__, "SQL_BindCol", "SQLBindCol");
  return 0;
}

int VXODBC::SQL_FreeStmt(SQLHSTMT statement) {
  // A null statement returns 0, so callers may free one whose allocation failed and was nulled.
  if (!statement) return 0;
  if (Failed(SQLFreeStmt(statement, SQL_DROP)))
    return ODBCError(nullptr, nullptr, statement, "ywpxodbc", __LINE__, "SQL_FreeStmt", "SQLFreeStmt");
  return 0;
}

// Leaves timestamp unchanged and returns 0 when the schema has no global timestamp, when the query
// returns no row, or when the value is NULL or empty; only a fetched value is copied, all 17 bytes
// with its terminator.
int VXODBC::queryLastGlobalTimestamp(ColumnSchema* schema, char* timestamp) {
  RAS1_ENTRY("VXODBC::queryLastGlobalTimestamp");
  if (!schema->getGlobalTimestamp()) return 0;
  char sql[256];
  if (buildSelectLastTimestamp(schema, sql, sizeof sql))
    return setError(VXX_ParmDataLengthError, 3, "ywpxodbc", "queryLastGlobalTimestamp", __LINE__, 0, 0,
                    "The newest-timestamp query cannot be built", nullptr);
  SQLHSTMT st = nullptr;
  if (Failed(SQLAllocStmt(hdbc, &st)))
    return ODBCError(nullptr, hdbc, nullptr, "ywpxodbc", __LINE__, "queryLastGlobalTimestamp", "SQLAllocStmt");
  int status = 0;
  if (Failed(SQLExecDirect(st, Text(sql), SQL_NTS))) {
    status = ODBCError(nullptr, nullptr, st, "ywpxodbc", __LINE__, "queryLastGlobalTimestamp", "SQLExecDirect");
  } else {
    SQLRETURN rc = SQLFetch(st);
    if (Failed(rc)) {
      status = ODBCError(nullptr, nullptr, st, "ywpxodbc", __LINE__, "queryLastGlobalTimestamp", "SQLFetch");
    } else if (rc != SQL_NO_DATA) {
      char value[17] = {};
      SQLLEN length = 0;
      if (!Failed(SQLGetData(st, 1, SQL_C_CHAR, value, sizeof value, &length)) && length != SQL_NULL_DATA &&
          length > 0)
        memcpy(timestamp, value, 17);
    }
  }
  // The statement is dropped on every path after its allocation.
  SQLFreeStmt(st, SQL_DROP);
  // %.16s keeps the trace to the sixteen timestamp characters.
  RAS1_LINE(RAS1_DETAIL, "Newest Global_Timestamp in %s is %.16s", schema->outTbl, timestamp);
  return status;
}

// No connection or a transaction already open makes this a no-op, so begins do not nest;
// autocommit stays off until endTransaction.
int VXODBC::beginTransaction() {
  if (!hdbc || m_inTransaction) return 0;
  if (Failed(SQLSetConnectAttr(hdbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)))
    return ODBCError(nullptr, hdbc, nullptr, "ywpxodbc", __LINE__, "beginTransaction", "SQLSetConnectAttr");
  m_inTransaction = true;
  return 0;
}

int VXODBC::endTransaction(bool commit) {
  if (!hdbc || !m_inTransaction) return 0;
  // The flag is cleared before SQLEndTran, so a failed commit or rollback does not leave a
  // transaction marked open; autocommit is switched back on in both cases.
  m_inTransaction = false;
  int status = 0;
  if (Failed(SQLEndTran(SQL_HANDLE_DBC, hdbc, commit ? SQL_COMMIT : SQL_ROLLBACK)))
    status = ODBCError(nullptr, hdbc, nullptr, "ywpxodbc", __LINE__, "endTransaction", "SQLEndTran");
  SQLSetConnectAttr(hdbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
  return status;
}

// stride is the byte size of one bound row and count the number of rows each execute runs;
// rowStatus and processed must stay valid through those executes. The attributes are set in order,
// stopping at the first failure, and rely on the version 3 behaviour set at connect.
int VXODBC::setParameterArray(SQLHSTMT st, SQLLEN stride, SQLULEN count, SQLUSMALLINT* rowStatus, SQLULEN* processed) {
  SQLRETURN rc = SQLSetStmtAttr(st, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(stride), 0);
  if (!Failed(rc)) rc = SQLSetStmtAttr(st, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(count), 0);
  if (!Failed(rc)) rc = SQLSetStmtAttr(st, SQL_ATTR_PARAM_STATUS_PTR, rowStatus, 0);
  if (!Failed(rc)) rc = SQLSetStmtAttr(st, SQL_ATTR_PARAMS_PROCESSED_PTR, processed, 0);
  if (Failed(rc)) return ODBCError(nullptr, nullptr, st, "ywpxodbc", __LINE__, "setParameterArray", "SQLSetStmtAttr");
  return 0;
}
