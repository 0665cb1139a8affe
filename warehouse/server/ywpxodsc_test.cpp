/*
 * Checks the ODBC source against a SQLite warehouse. A table is made and filled through a direct
 * connection. A query matching no rows ends at once with VXX_EndOfData. A second text on the same
 * source is then prepared with a new schema, whose bound columns hold the fetched values. The
 * 8-character name fills its CHAR(8) column and still arrives whole with its terminator.
 */
#include "warehouse/server/ywpxodsc.h"

#include <gtest/gtest.h>

#include "runtime/yrs/ras1.h"
#include "warehouse/foundation/ywpxcol.h"
#include "warehouse/server/whtestdb.h"
#include "warehouse/server/ywpodbc.h"

namespace {

TEST(ODBCSource, QueryRowsThroughTheSchema) {
  yrs::TraceCapture trace;
  whtest::Warehouse w = whtest::SqliteWarehouse("source1");
  {
    YWP_ODBC_Connection c(w.dataSource.c_str());
    ASSERT_EQ(c.connect(), 0);
    ASSERT_EQ(c.executeDirect("CREATE TABLE T (Name CHAR(8), N INTEGER)"), 0);
    ASSERT_EQ(c.executeDirect("INSERT INTO T VALUES ('ABCDEFGH', 7)"), 0);
  }
  VXODBCSource source(nullptr);
  ASSERT_EQ(source.initInstance(), 0);
  // The source has no parameters, so the connection is set on its database object directly.
  source.getDatabase()->specifyConnectionParameters(w.dataSource.c_str(), nullptr, nullptr);
  source.specifySQL(nullptr, "T", "SELECT Name, N FROM T WHERE N < 0");
  ASSERT_EQ(source.startSession(nullptr, VX_FORMAT_NATIVE), 0);
  ColumnSchema* schema = nullptr;
  ASSERT_EQ(source.open(&schema), 0);
  EXPECT_EQ(source.fetch(), VXX_EndOfData);

  // A new text is prepared anew, with a new schema; a full-width value stays whole.
  source.specifySQL(nullptr, nullptr, "SELECT N, Name FROM T");
  ASSERT_EQ(source.open(&schema), 0);
  ASSERT_EQ(schema->getColumnCount(), 2);
  ASSERT_EQ(source.fetch(), 0);
  schema->resetIterator();
  // Columns come in the order of the select list: N first, then Name.
  VXExporterColumn* n = schema->nextColumn();
  VXExporterColumn* name = schema->nextColumn();
  int32_t value = 0;
  memcpy(&value, n->inData, 4);
  EXPECT_EQ(value, 7);
  EXPECT_STREQ(reinterpret_cast<const char*>(name->inData), "ABCDEFGH");
  EXPECT_EQ(source.fetch(), VXX_EndOfData);
}

}  // namespace
