// The ODBC access object over the ODBC driver manager (unixODBC), with data sources in the
// computer root's odbc folder (platform/odbc.h). See ywpxodbb.h for the contract.
//
//   VXODBC db;
//   db.initInstance();
//   db.specifyConnectionParameters("dw", "Pewter", nullptr);
//   VXHSTMT st = nullptr;
//   if (db.connectDatasource() == 0 && db.SQL_Prepare("SELECT 1", &st) == 0) { ... db.SQL_FreeStmt(st); }
#pragma once

#include "warehouse/server/ywpxodbb.h"

// Carries out the VXODBCBase calls against a real driver through an ODBC environment handle and a
// connection handle. A caller runs initInstance and specifyConnectionParameters, then
// connectDatasource, and frees each statement it is handed with SQL_FreeStmt. The connection
// handle doubles as the connected flag. A separate flag records an open transaction, and ODBCError
// leaves the SQLSTATE of the diagnostic it read for lastSqlState.
class VXODBC : public VXODBCBase {
 public:
  VXODBC();
  ~VXODBC() override;

  int connectDatasource() override;
  int disconnectDatasource() override;
  int SQL_Prepare(const char* sql, VXHSTMT* statement) override;
  int SQL_NumResultCols(VXHSTMT statement, int16_t* count) override;
  int SQL_Execute(VXHSTMT statement) override;
  int SQL_ExecDirect(const char* sql, VXHSTMT* statement) override;
  int getDatabaseInfo() override;
  int SQL_Columns(const char* table, const char* owner, VXHSTMT* statement) override;
  int SQL_Tables(const char* table, VXHSTMT* statement) override;
  int SQL_GetTypeInfo(VXHSTMT* statement) override;
  int SQL_Fetch(VXHSTMT statement) override;
  int SQL_GetData(VXHSTMT statement, int column, int kind, void* buffer, VXLEN bufferLength,
                  VXLEN* length) override;
  int SQL_BindInputParameter(VXHSTMT statement, VXExporterColumn* column, void* value, VXLEN* indicator) override;
  int bindColumnParameter(VXHSTMT statement, int number, VXExporterColumn* column, void* value,
                          VXLEN* indicator) override;
  int SQL_BindInputParameter(VXHSTMT statement, int number, int kind, VXULEN columnSize, int16_t decimalDigits,
                             void* value, VXLEN bufferLength, VXLEN* indicator) override;
  int SQL_DescribeCol(VXHSTMT statement, int column, char* name, int16_t nameBufferLength, int16_t* nameLength,
                      int16_t* sqlType, VXULEN* columnSize, int16_t* decimalDigits, int16_t* nullable) override;
  int SQL_BindCol(VXHSTMT statement, int column, void* buffer, VXLEN bufferLength, VXLEN* indicator) override;
  int SQL_FreeStmt(VXHSTMT statement) override;
  // Passes true to the base reader: the tests show this class turning scrambled registry user ids
  // and passwords back into plain text, while the base class returns them as stored.
  int getDefaultParameters() override { return readRegistryDefaults(true); }
  int ODBCError(VXHENV henv, VXHDBC hdbc, VXHSTMT hstmt, const char* sourceName, int line,
                const char* functionName, const char* apiName) override;
  int queryLastGlobalTimestamp(ColumnSchema* schema, char* timestamp) override;
  int beginTransaction() override;
  int endTransaction(bool commit) override;
  int setParameterArray(VXHSTMT statement, VXLEN stride, VXULEN count, uint16_t* rowStatus,
                        VXULEN* processed) override;

  // True from a successful connect until disconnectDatasource, which the tests show clearing it.
  bool connected() const { return hdbc != nullptr; }
  bool inTransaction() const { return m_inTransaction; }
  // SQLSTATE of the last diagnostic ODBCError read ("" when none).
  const char* lastSqlState() const { return m_sqlState; }

 protected:
  bool fullTypeWalk() const override { return true; }

 private:
  VXHENV henv = nullptr;
  VXHDBC hdbc = nullptr;
  bool m_inTransaction = false;
  // Five SQLSTATE characters plus the terminating NUL, zero-filled until the first diagnostic is
  // read.
  char m_sqlState[6] = {};
};
