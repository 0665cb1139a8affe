// The ODBC access layer's abstract class: every database operation the ODBC exporter, the
// ODBC source and the exported connection classes use, over a statement builder that knows
// the database's dialect. VXODBC implements it over the ODBC driver manager; tests derive
// stand-ins from it to play databases that are not on this machine.
//
//   VXODBC db;
//   db.initInstance();                                  // registry values or defaults
//   db.specifyConnectionParameters("dw", nullptr, nullptr);
//   if (db.connectDatasource() == 0 && db.getDatabaseInfo() == 0) { ... }
//
// Every operation returns a VXX_Status; ODBC failures are 20 with the driver's first
// diagnostic in this object's last-error record. Passwords never reach the trace.
#pragma once

#include <stdint.h>

#include "warehouse/server/ywpxsql.h"

class ColumnSchema;
class VXExporterColumn;

// The driver manager's handle and length types, kept opaque here so that users of the access
// layer need not see the driver manager's headers (their Windows types clash with ours).
typedef void* VXHENV;
typedef void* VXHDBC;
typedef void* VXHSTMT;
typedef long VXLEN;
typedef unsigned long VXULEN;

constexpr uint32_t VXDB_SQLSERVER = 0x80000000u;
constexpr uint32_t VXDB_ORACLE = 0x40000000u;
constexpr uint32_t VXDB_UPPERCASE_NAMES = 0x04000000u;
// The database has no GRANT statement (an embedded database).
constexpr uint32_t VXDB_NO_GRANT = 0x02000000u;
// The database takes an INSERT of several rows (VALUES (...),(...)).
constexpr uint32_t VXDB_MULTIROW_INSERT = 0x01000000u;

constexpr int VXX_InvalidOracleDriver = 85;
constexpr int VXX_DecodeFailed = 98;

// Data kinds of SQL_GetData and the typed SQL_BindInputParameter.
enum VXDataKind {
  VXKIND_CHAR = 1,
  VXKIND_LONG = 2,
  VXKIND_SHORT = 3,
  VXKIND_FLOAT = 4,
  VXKIND_DOUBLE = 5,
  VXKIND_DEFAULT = 99,
};

// The registry key of the warehouse proxy's settings under HKEY_LOCAL_MACHINE.
extern const char* const VX_ENVIRONMENT_KEY;

class VXODBCBase : public VXSQL {
 public:
  VXODBCBase();
  ~VXODBCBase() override;

  int initInstance() override { return getDefaultParameters(); }
  virtual int specifyConnectionParameters(const char* dataSource, const char* userId, const char* password);
  virtual int connectDatasource() { return 0; }
  virtual int disconnectDatasource() { return 0; }
  virtual int execute(VXHSTMT statement) { return SQL_Execute(statement); }
  virtual int executeDirect(const char* sql) { return SQL_ExecDirect(sql, nullptr); }
  virtual int bindColumns() { return 0; }
  virtual int fetch(VXHSTMT statement) { return SQL_Fetch(statement); }
  virtual int SQL_Prepare(const char* sql, VXHSTMT* statement) = 0;
  virtual int SQL_NumResultCols(VXHSTMT statement, int16_t* count) = 0;
  virtual int SQL_Execute(VXHSTMT statement) = 0;
  virtual int SQL_ExecDirect(const char* sql, VXHSTMT* statement) = 0;
  virtual int getDatabaseInfo() = 0;
  virtual int SQL_Columns(const char* table, const char* owner, VXHSTMT* statement) = 0;
  virtual int SQL_Tables(const char* table, VXHSTMT* statement) = 0;
  virtual int SQL_GetTypeInfo(VXHSTMT* statement) = 0;
  virtual int SQL_Fetch(VXHSTMT statement) = 0;
  virtual int SQL_GetData(VXHSTMT statement, int column, int kind, void* buffer, VXLEN bufferLength,
                          VXLEN* length) = 0;
  // Binds the column as parameter seq + 1 at value, its length read from *indicator.
  virtual int SQL_BindInputParameter(VXHSTMT statement, VXExporterColumn* column, void* value,
                                     VXLEN* indicator) = 0;
  // The column form with an explicit marker number (multi-row inserts).
  virtual int bindColumnParameter(VXHSTMT, int, VXExporterColumn*, void*, VXLEN*) { return 0; }
  virtual int SQL_BindInputParameter(VXHSTMT statement, int number, int kind, VXULEN columnSize,
                                     int16_t decimalDigits, void* value, VXLEN bufferLength, VXLEN* indicator) = 0;
  virtual int SQL_DescribeCol(VXHSTMT statement, int column, char* name, int16_t nameBufferLength,
                              int16_t* nameLength, int16_t* sqlType, VXULEN* columnSize, int16_t* decimalDigits,
                              int16_t* nullable) = 0;
  virtual int SQL_BindCol(VXHSTMT statement, int column, void* buffer, VXLEN bufferLength, VXLEN* indicator) = 0;
  virtual int SQL_FreeStmt(VXHSTMT statement) = 0;
  virtual int getDefaultParameters();
  virtual int getTypeInfo();
  virtual int ODBCError(VXHENV henv, VXHDBC hdbc, VXHSTMT hstmt, const char* sourceName, int line,
                        const char* functionName, const char* apiName);
  virtual int setParmmarkerValues(VXHSTMT, ColumnSchema*) { return 0; }
  virtual int setLogParmmarkerValues(VXHSTMT, const char*, const char*, const char*, int, const char*,
                                     const char*) {
    return 0;
  }
  virtual int queryLastGlobalTimestamp(ColumnSchema* schema, char* timestamp /*17*/);

  // Transactions: rows of one sample commit together or not at all.
  virtual int beginTransaction() { return 0; }
  virtual int endTransaction(bool commit) { (void)commit; return 0; }
  // Runs the next executes of statement over count rows of stride bytes each (count 1:
  // one row). rowStatus gets one SQL_PARAM_* value per row when set.
  virtual int setParameterArray(VXHSTMT, VXLEN, VXULEN count, uint16_t*, VXULEN*) {
    return count <= 1 ? 0 : VXX_InvalidParameter;
  }

  void setSchemaName(const char* name);
  const char* getSchemaName() const { return schemaName; }
  bool isSQLServer() const { return dbFlags & VXDB_SQLSERVER; }
  bool isOracle() const { return dbFlags & VXDB_ORACLE; }
  bool isUpperCaseNames() const { return dbFlags & VXDB_UPPERCASE_NAMES; }
  bool hasGrant() const { return !(dbFlags & VXDB_NO_GRANT); }
  bool hasMultiRowInsert() const { return dbFlags & VXDB_MULTIROW_INSERT; }
  uint32_t getDbFlags() const { return dbFlags; }
  const char* getDataSource() const { return dataSource; }
  const char* getUserId() const { return userId; }
  bool hasPassword() const { return password != nullptr; }
  const char* getDbmsName() const { return dbmsName; }
  const char* getDriverName() const { return driverName; }
  const char* getDriverVersion() const { return driverVersion; }

  // Judges the database from the driver's answers (held in the members): Oracle (upper-case
  // names, no quoting, the driver version check, 85), SQL Server, or a database without
  // GRANT. Sets flags, never clears them.
  int judgeDatabase();
  // Registry values: "ODBCDATASOURCE", "ODBCUSERID", "ODBCPASSWORD". decode: run the stored
  // user id and password through the global services' decoder (98 when it refuses).
  int readRegistryDefaults(bool decode);

  char driverName[65] = {};
  char dataSourceInfo[32] = {};
  char dbmsName[32] = {};
  char driverOdbcVersion[12] = {};
  char driverVersion[16] = {};  // room for "07.03.04.00.00"

 protected:
  // The full type walk also takes DECIMAL and TINYINT and the Oracle fall-backs.
  virtual bool fullTypeWalk() const { return false; }
  void setText(char** member, const char* value);
  void freeConnectionTexts();

  char* dataSource = nullptr;
  char* userId = nullptr;
  char* password = nullptr;
  char schemaName[33] = {};
  uint32_t dbFlags = 0;
};

// The routine that decodes stored credentials in place (0 on success); null puts back the
// global services' EGG1_UnScramble. For tests.
typedef int (*VXCredentialDecoder)(char* text, int length, int mode);
void VXSetCredentialDecoder(VXCredentialDecoder decoder);

// True when the Oracle driver version "a.b.c.d.e" is older than 8.0.5; texts that do not
// give five numbers are not judged (false).
bool VXIsInvalidOracleDriverVersion(const char* version);
