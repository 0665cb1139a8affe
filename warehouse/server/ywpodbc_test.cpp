/*
 * Tests the ODBC connection and request classes against a SQLite warehouse built fresh for each
 * test. They cover the answers given without a connection, connecting with default texts, reading
 * results column by column, binding columns into one row buffer, and connection copies sharing one
 * connection and request list.
 */
#include "warehouse/server/ywpodbc.h"

#include <gtest/gtest.h>
#include <string.h>

#include "runtime/yrs/ras1.h"
#include "tests/support/scoped.h"
#include "warehouse/foundation/ywpxglob.h"
#include "warehouse/server/whtestdb.h"

namespace {

class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own data source name, so tables from one test never meet another.
    static int counter = 0;
    m_w = whtest::SqliteWarehouse("conn" + std::to_string(++counter));
    // The setup connection is a local, so it is destroyed and disconnected before the test body
    // runs.
    YWP_ODBC_Connection c(m_w.dataSource.c_str());
    ASSERT_EQ(c.connect(), 0);
    ASSERT_EQ(c.executeDirect("CREATE TABLE T (Name CHAR(8), N INTEGER)"), 0);
    ASSERT_EQ(c.executeDirect("INSERT INTO T VALUES ('ABCDEFGH', 7)"), 0);
    ASSERT_EQ(c.executeDirect("INSERT INTO T VALUES ('xy', 9)"), 0);
  }
  whtest::Warehouse m_w;
  yrs::TraceCapture m_trace;
};

TEST_F(ConnectionTest, NeverConnectedAnswers79) {
  YWP_ODBC_Connection c(m_w.dataSource.c_str());
  YWP_ODBC_Request* r = nullptr;
  EXPECT_EQ(c.execute("SELECT 1", &r), VXX_NoODBCObject);
  EXPECT_EQ(c.prepare("SELECT 1", &r), VXX_NoODBCObject);
  EXPECT_EQ(c.executeDirect("SELECT 1"), VXX_NoODBCObject);
  EXPECT_EQ(c.disconnect(), VXX_NoODBCObject);
  // A request made with no access object answers 79 from every call that checks for one.
  YWP_ODBC_Request orphan(&c, nullptr);
  int16_t n = 0;
  EXPECT_EQ(orphan.fetch(), VXX_NoODBCObject);
  EXPECT_EQ(orphan.numColumns(&n), VXX_NoODBCObject);
}

TEST_F(ConnectionTest, NullTextsUseTheDefaults) {
  vxtest::ScopedEnv ds("YWP_ODBCDATASOURCE", m_w.dataSource.c_str());
  // Clears the global parameters so that connect's initGlobalParms reads them again with the
  // variable above set. The second call leaves clean state for later tests.
  termGlobalParms();
  YWP_ODBC_Connection c;
  EXPECT_EQ(c.connect(), 0);
  termGlobalParms();
}

TEST_F(ConnectionTest, ResultsColumnByColumn) {
  YWP_ODBC_Connection c(m_w.dataSource.c_str(), "Pewter", "Pewter");
  ASSERT_EQ(c.connect(), 0);
  YWP_ODBC_Request* r = nullptr;
  ASSERT_EQ(c.execute("SELECT Name, N FROM T ORDER BY N", &r), 0);
  int16_t n = 0;
  ASSERT_EQ(r->numColumns(&n), 0);
  EXPECT_EQ(n, 2);
  ASSERT_EQ(r->fetch(), 0);
  char name[16] = {};
  int32_t length = sizeof name;
  ASSERT_EQ(r->getColumnData(1, name, &length), 0);
  EXPECT_STREQ(name, "ABCDEFGH");
  // length comes back as the data length, 8, not the buffer size of 16.
  EXPECT_EQ(length, 8);
  int32_t value = 0;
  length = sizeof value;
  ASSERT_EQ(r->getColumnData(2, &value, &length), 0);
  EXPECT_EQ(value, 7);
  // The result has only two columns, so column 9 fails.
  EXPECT_EQ(r->getColumnData(9, name, &length), VXX_ODBCError);
  ASSERT_EQ(r->fetch(), 0);
  // T holds two rows, so the third fetch reaches the end.
  EXPECT_EQ(r->fetch(), VXX_EndOfData);
  // Requests made by execute go with the connection.
}

TEST_F(ConnectionTest, BoundColumns) {
  YWP_ODBC_Connection c(m_w.dataSource.c_str());
  ASSERT_EQ(c.connect(), 0);
  YWP_ODBC_Request* r = nullptr;
  ASSERT_EQ(c.prepare("SELECT Name FROM T WHERE N = 9", &r), 0);
  char row[64] = {};
  // execute prepares again, freeing the statement that prepare made.
  ASSERT_EQ(r->execute("SELECT Name FROM T WHERE N = 9"), 0);
  ASSERT_EQ(r->bindColumns(row), 0);
  // Positive once the described size of Name has been added.
  EXPECT_GT(r->getRowLength(), 0);
  ASSERT_EQ(r->fetch(), 0);
  EXPECT_STREQ(row, "xy");
  delete r;  // a prepared request belongs to the caller
}

TEST_F(ConnectionTest, CopiesShareOneConnection) {
  auto* original = new YWP_ODBC_Connection(m_w.dataSource.c_str());
  ASSERT_EQ(original->connect(), 0);
  YWP_ODBC_Connection copy;
  copy = *original;
  YWP_ODBC_Request* live = nullptr;
  ASSERT_EQ(copy.execute("SELECT N FROM T", &live), 0);
  // A second connect would pull the access object from under the live request.
  EXPECT_EQ(original->connect(), VXX_InvalidInitCall);
  // The count drops from 2 to 1, so copy keeps the list and the access object, and live still
  // works.
  delete original;
  EXPECT_EQ(live->fetch(), 0);
  EXPECT_EQ(copy.executeDirect("INSERT INTO T VALUES ('z', 1)"), 0);
  YWP_ODBC_Request* prepared = nullptr;
  ASSERT_EQ(copy.prepare("SELECT N FROM T", &prepared), 0);
  YWP_ODBC_Request second(nullptr, nullptr);
  // second shares prepared's statement and Shared block but is not linked, so deleting prepared
  // leaves the statement alive.
  second = *prepared;
  delete prepared;
  // Preparing again drops the shared statement and gives second a statement of its own.
  ASSERT_EQ(second.execute("SELECT COUNT(*) FROM T"), 0);
  EXPECT_EQ(second.fetch(), 0);
}

}  // namespace
