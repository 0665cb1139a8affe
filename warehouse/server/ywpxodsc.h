// A data source whose rows are the result of one SQL query on the warehouse database: the
// result columns become a ColumnSchema bound to a row buffer, fetched row by row.
//
//   VXODBCSource source(&parameters);
//   source.initInstance();
//   source.specifySQL(nullptr, "CPU_Stats", "SELECT ...");
//   source.startSession(&exporter, VX_FORMAT_NATIVE);     // connects
//   ColumnSchema* schema; source.open(&schema);           // prepares and runs the query
//   while (source.fetch() == 0) { ... }
//
// A text given after the first open is prepared anew, with a new schema, on the next open.
#pragma once


#include "warehouse/foundation/ywpxdsrc.h"
#include "warehouse/server/ywpxodbb.h"

class VXODBC;

// Bytes a result column of that type and size takes in the row buffer.
int VXResultColumnLength(int16_t type, VXULEN size);

class VXODBCSource : public VXDataSource {
 public:
  explicit VXODBCSource(VXExporterParameters* parameters);
  ~VXODBCSource() override;

  int initInstance() override;
  int specifySQL(const char* applicationName, const char* tableName, const char* sqlText);
  int startSession(VXDataExporter* exporter, int format) override;
  int open(ColumnSchema** schema) override;
  int fetch() override;
  int close(int) override { return 0; }
  int endSession() override { return 0; }
  int describeColumns() override;

  VXODBC* getDatabase() const { return database; }

 private:
  void dropQuery();

  VXODBC* database = nullptr;
  VXHSTMT statement = nullptr;
  char* sqlText = nullptr;
  int16_t sqlTextLen = 0;
  bool m_textChanged = false;
  VXLEN* m_indicators = nullptr;
};
