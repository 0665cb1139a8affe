// The ODBC classes the export server's library exports for other programs: a connection to
// an ODBC data source, and statements run on it with their results read column by column.
//
//   YWP_ODBC_Connection c("Varnix Data Warehouse", "Pewter", nullptr);
//   YWP_ODBC_Request* r = nullptr;
//   if (c.connect() == 0 && c.execute("SELECT Object FROM WAREHOUSELOG", &r) == 0)
//     while (r->fetch() == 0) { char b[65]; int32_t n = sizeof b; r->getColumnData(1, b, &n); }
//
// Requests made by execute belong to the connection and go with it; requests made by prepare
// belong to the caller. Copies share one underlying connection and request list: the last
// copy destroyed releases them. 79: the connection was never connected.
#pragma once

#include <stdint.h>

#include <memory>

#include "warehouse/foundation/ywpstat.h"

class VXODBCBase;
class YWP_ODBC_Request;

constexpr int VXX_NoODBCObject = 79;

class __attribute__((visibility("default"))) YWP_ODBC_Connection {
 public:
  YWP_ODBC_Connection(const char* dataSource = nullptr, const char* userId = nullptr, const char* password = nullptr);
  ~YWP_ODBC_Connection();
  YWP_ODBC_Connection(const YWP_ODBC_Connection& other);
  YWP_ODBC_Connection& operator=(const YWP_ODBC_Connection& other);

  // Refused (14) while requests made by execute are alive.
  VXX_Status connect();
  VXX_Status disconnect();
  VXX_Status execute(const char* sql, YWP_ODBC_Request** request);
  VXX_Status prepare(const char* sql, YWP_ODBC_Request** request);
  VXX_Status executeDirect(const char* sql);

  struct Shared;

 private:
  friend class YWP_ODBC_Request;
  void addRequest(YWP_ODBC_Request* request);
  void removeRequest(YWP_ODBC_Request* request);

  std::shared_ptr<Shared> m_shared;
};

class __attribute__((visibility("default"))) YWP_ODBC_Request {
 public:
  YWP_ODBC_Request(YWP_ODBC_Connection* connection, VXODBCBase* database);
  ~YWP_ODBC_Request();
  YWP_ODBC_Request(const YWP_ODBC_Request&) = delete;
  YWP_ODBC_Request& operator=(const YWP_ODBC_Request& other);

  VXX_Status prepare(const char* sql);
  VXX_Status execute(const char* sql);
  VXX_Status numColumns(int16_t* count);
  VXX_Status fetch();
  // *length: the buffer's size in, the data length (or -1 for NULL) out.
  VXX_Status getColumnData(int16_t column, void* buffer, int32_t* length);
  VXX_Status bindColumns(char* buffer);
  int32_t getRowLength() const { return static_cast<int32_t>(rowLength); }

 private:
  friend class YWP_ODBC_Connection;
  void release();

  std::shared_ptr<YWP_ODBC_Connection::Shared> m_connection;
  VXODBCBase* database = nullptr;
  std::shared_ptr<void> m_statement;  // shared by copies, freed with the last
  long rowLength = 0;
  bool m_linked = false;
  YWP_ODBC_Request* prev = nullptr;
  YWP_ODBC_Request* next = nullptr;
};
