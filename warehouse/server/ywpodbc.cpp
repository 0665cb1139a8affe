/*
 * Wraps one ODBC data source in a connection handle that copies share, and runs statements on it
 * through request objects. All copies point at one Shared block holding the access object, the
 * connection texts, a count of copies and a doubly linked list of the requests made by execute.
 * The last copy to be destroyed deletes those requests and disconnects. Each request holds the
 * Shared block too, and so does each statement's deleter, so the access object Shared deletes
 * stays alive while they use it. connect must come before execute, prepare or executeDirect, which
 * otherwise answer VXX_NoODBCObject.
 */
#include "warehouse/server/ywpodbc.h"

#include <sql.h>
#include <sqlext.h>
#include <string.h>

#include <mutex>
#include <vector>

#include "runtime/yrs/ras1.h"
#include "warehouse/foundation/ywpmem.h"
#include "warehouse/foundation/ywpxglob.h"
#include "warehouse/server/ywpxodbc.h"

RAS1_UNIT("ywpodbc");

struct YWP_ODBC_Connection::Shared {
  // Runs only when the last holder lets go, whether that is a connection copy, a request or a
  // statement deleter. Each text is zeroed before it is freed, so the password does not linger in
  // freed memory.
  ~Shared() {
    delete database;
    for (char* t : {dataSource, userId, password}) {
      if (t) memset(t, 0, strlen(t));
      VXFree(t);
    }
  }
  VXODBCBase* database = nullptr;
  char* dataSource = nullptr;
  char* userId = nullptr;
  char* password = nullptr;
  std::mutex mutex;  // guards the request list and the count of connection copies
  // Head of the list of requests made by execute; requests made by prepare or executeDirect never
  // enter it.
  YWP_ODBC_Request* head = nullptr;
  // Counts connection copies only. Requests holding Shared do not add to it, so reaching zero
  // decides when the list is torn down, not when Shared is freed.
  int connections = 0;
};

YWP_ODBC_Connection::YWP_ODBC_Connection(const char* ds, const char* uid, const char* pwd)
    : m_shared(std::make_shared<Shared>()) {
  m_shared->connections = 1;
  if (ds) m_shared->dataSource = VXStrdup(ds, this, "ywpodbc", __LINE__);
  if (uid) m_shared->userId = VXStrdup(uid, this, "ywpodbc", __LINE__);
  if (pwd) m_shared->password = VXStrdup(pwd, this, "ywpodbc", __LINE__);
}

// The new copy joins the same Shared block and raises the count under the mutex, as other copies'
// destructors lower it under the same mutex.
YWP_ODBC_Connection::YWP_ODBC_Connection(const YWP_ODBC_Connection& other) : m_shared(other.m_shared) {
  std::lock_guard<std::mutex> lock(m_shared->mutex);
  ++m_shared->connections;
}

YWP_ODBC_Connection& YWP_ODBC_Connection::operator=(const YWP_ODBC_Connection& other) {
  // Assigning between copies of one connection changes nothing.
  if (m_shared == other.m_shared) return *this;
  // Copy and swap: the temporary raises other's count, and after the swap its destructor lowers
  // the old block's count, tearing it down if this was its last copy.
  YWP_ODBC_Connection copy(other);
  std::swap(m_shared, copy.m_shared);
  return *this;  // copy's destructor lets go of the old connection
}

YWP_ODBC_Connection::~YWP_ODBC_Connection() {
  std::vector<YWP_ODBC_Request*> requests;
  {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    // Other copies remain, and they keep the list and the access object.
    if (--m_shared->connections > 0) return;
    // Clearing m_linked under the mutex makes each request's destructor skip the list, so it does
    // not take the mutex again.
    for (YWP_ODBC_Request* r = m_shared->head; r; r = r->next) {
      r->m_linked = false;
      requests.push_back(r);
    }
    m_shared->head = nullptr;
  }
  // Outside the mutex: each request's destructor may take it.
  for (YWP_ODBC_Request* r : requests) delete r;
  // The access object is only disconnected here; the Shared destructor deletes it once no request
  // or statement still holds the block.
  if (m_shared->database) m_shared->database->disconnectDatasource();
}

// Pushes the request onto the front of the list.
void YWP_ODBC_Connection::addRequest(YWP_ODBC_Request* r) {
  std::lock_guard<std::mutex> lock(m_shared->mutex);
  r->prev = nullptr;
  r->next = m_shared->head;
  if (m_shared->head) m_shared->head->prev = r;
  m_shared->head = r;
  r->m_linked = true;
}

void YWP_ODBC_Connection::removeRequest(YWP_ODBC_Request* r) {
  std::lock_guard<std::mutex> lock(m_shared->mutex);
  // A request already taken off the list, by the connection's destructor or an earlier call, is
  // left alone.
  if (!r->m_linked) return;
  if (r->prev) r->prev->next = r->next;
  else m_shared->head = r->next;
  if (r->next) r->next->prev = r->prev;
  r->prev = r->next = nullptr;
  r->m_linked = false;
}

VXX_Status YWP_ODBC_Connection::connect() {
  RAS1_ENTRY("YWP_ODBC_Connection::connect");
  // A nonzero status from initGlobalParms ends connect before anything is changed.
  int status = initGlobalParms(nullptr);
  if (status) return status;
  {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    // The list holds only requests made by execute. Replacing the access object while they live
    // would leave them pointing at a deleted one.
    if (m_shared->head) {
      RAS1_ALWAYS("connect refused: requests of the current connection are still open");
      return VXX_InvalidInitCall;
    }
  }
  // Any earlier access object is deleted and replaced, so connecting again after the requests are
  // gone starts fresh.
  delete m_shared->database;
  VXODBC* db = new (std::nothrow) VXODBC();
  // Stored even when null, so later calls find no access object and answer VXX_NoODBCObject.
  m_shared->database = db;
  if (!db) return VXX_NoMemory;
  // Each step runs only if the one before returned 0, and the first nonzero status is returned.
  status = db->initInstance();
  if (!status) status = db->specifyConnectionParameters(m_shared->dataSource, m_shared->userId, m_shared->password);
  if (!status) status = db->connectDatasource();
  return status;
}

VXX_Status YWP_ODBC_Connection::disconnect() {
  if (!m_shared->database) return VXX_NoODBCObject;
  return m_shared->database->disconnectDatasource();
}

VXX_Status YWP_ODBC_Connection::execute(const char* sql, YWP_ODBC_Request** out) {
  if (!m_shared->database) return VXX_NoODBCObject;
  // *out is set even when allocation failed, so the caller sees null together with VXX_NoMemory.
  YWP_ODBC_Request* r = new (std::nothrow) YWP_ODBC_Request(this, m_shared->database);
  *out = r;
  if (!r) return VXX_NoMemory;
  // Linked before running, so the request belongs to the connection even if its statement fails,
  // and it is deleted with the last copy.
  addRequest(r);
  return r->execute(sql);
}

VXX_Status YWP_ODBC_Connection::prepare(const char* sql, YWP_ODBC_Request** out) {
  if (!m_shared->database) return VXX_NoODBCObject;
  YWP_ODBC_Request* r = new (std::nothrow) YWP_ODBC_Request(this, m_shared->database);
  *out = r;
  if (!r) return VXX_NoMemory;
  // Never linked: the caller deletes this request, and the Shared block it holds keeps the access
  // object alive until then.
  return r->prepare(sql);
}

VXX_Status YWP_ODBC_Connection::executeDirect(const char* sql) {
  if (!m_shared->database) return VXX_NoODBCObject;
  // Lives on the stack and is never linked, so its statement is freed when this returns.
  YWP_ODBC_Request r(this, m_shared->database);
  return r.execute(sql);
}

YWP_ODBC_Request::YWP_ODBC_Request(YWP_ODBC_Connection* connection, VXODBCBase* db)
    : m_connection(connection ? connection->m_shared : nullptr), database(db) {}

YWP_ODBC_Request::~YWP_ODBC_Request() {
  // m_linked is tested again under the mutex because the connection's destructor may clear it
  // between the two tests.
  if (m_linked && m_connection) {
    std::lock_guard<std::mutex> lock(m_connection->mutex);
    if (m_linked) {
      if (prev) prev->next = next;
      else m_connection->head = next;
      if (next) next->prev = prev;
      m_linked = false;
    }
  }
  release();
}

void YWP_ODBC_Request::release() {
  // Drops only this request's share; the statement is freed with the last request holding it.
  m_statement.reset();
  rowLength = 0;
}

YWP_ODBC_Request& YWP_ODBC_Request::operator=(const YWP_ODBC_Request& other) {
  if (this == &other) return *this;
  // The copy shares the statement and the Shared block but takes no place in the list, and its own
  // m_linked is left as it was.
  m_connection = other.m_connection;
  database = other.database;
  m_statement = other.m_statement;
  rowLength = other.rowLength;
  return *this;  // links stay with the original: the connection frees only what it made
}

VXX_Status YWP_ODBC_Request::prepare(const char* sql) {
  if (!database) return VXX_NoODBCObject;
  // Frees any earlier statement first, so preparing a request again replaces its statement.
  release();
  SQLHSTMT st = nullptr;
  int status = database->SQL_Prepare(sql, &st);
  // Whatever handle SQL_Prepare hands back is wrapped, whatever the status, so it is freed with
  // the last holder.
  if (st) {
    VXODBCBase* db = database;
    auto keep = m_connection;  // the access object lives as long as a statement of it
    m_statement = std::shared_ptr<void>(st, [db, keep](void* h) { db->SQL_FreeStmt(static_cast<SQLHSTMT>(h)); });
  }
  return status;
}

VXX_Status YWP_ODBC_Request::execute(const char* sql) {
  int status = prepare(sql);
  // Runs only after prepare returned 0. prepare answers VXX_NoODBCObject when there is no access
  // object, so database is never null here.
  if (!status) status = database->SQL_Execute(static_cast<SQLHSTMT>(m_statement.get()));
  return status;
}

VXX_Status YWP_ODBC_Request::numColumns(int16_t* count) {
  if (!database) return VXX_NoODBCObject;
  return database->SQL_NumResultCols(static_cast<SQLHSTMT>(m_statement.get()), count);
}

VXX_Status YWP_ODBC_Request::fetch() {
  if (!database) return VXX_NoODBCObject;
  return database->SQL_Fetch(static_cast<SQLHSTMT>(m_statement.get()));
}

VXX_Status YWP_ODBC_Request::getColumnData(int16_t column, void* buffer, int32_t* length) {
  if (!database) return VXX_NoODBCObject;
  // n carries the buffer size in and the driver's data length out; for the test's CHAR(8)
  // 'ABCDEFGH', 16 goes in and 8 comes back.
  SQLLEN n = *length;
  int status = database->SQL_GetData(static_cast<SQLHSTMT>(m_statement.get()), column, VXKIND_DEFAULT, buffer, n, &n);
  *length = static_cast<int32_t>(n);
  return status;
}

VXX_Status YWP_ODBC_Request::bindColumns(char* buffer) {
  if (!database) return VXX_NoODBCObject;
  SQLHSTMT st = static_cast<SQLHSTMT>(m_statement.get());
  int16_t n = 0;
  int status = database->SQL_NumResultCols(st, &n);
  // rowLength restarts at 0 and grows by each column's described size, so column i is bound at the
  // sum of the sizes before it. For example, sizes 8 and 4 put column 2 at offset 8 and leave
  // rowLength at 12. The caller's buffer must hold that total.
  rowLength = 0;
  // Columns are numbered from 1, and the loop stops at the first nonzero status.
  for (int i = 1; !status && i <= n; ++i) {
    char name[65];
    int16_t nameLen = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    // Only size is used to bind the column; the name and other outputs are discarded.
    status = database->SQL_DescribeCol(st, i, name, sizeof name, &nameLen, &type, &size, &digits, &nullable);
    if (status) break;
    status = database->SQL_BindCol(st, i, buffer + rowLength, static_cast<SQLLEN>(size), nullptr);
    rowLength += static_cast<long>(size);
  }
  return status;
}
