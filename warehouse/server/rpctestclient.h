// A test client of the export server made of the shared client stubs: it creates requests,
// sends their rows in buffers and collects the statuses the server posts back to its own
// callback interface (registered with this process's runtime; a listener of the process
// serves it).
#pragma once

#include <gtest/gtest.h>
#include <string.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/ynw/fault.h"
#include "runtime/ynw/socket.h"
#include "runtime/ynw/uuid.h"
#include "warehouse/server/ywpxrpci.h"

namespace whtest {

// The disk table's properties (type, length, attribute name), 88 bytes a row.
struct Column {
  // Builds an export-server test client from the shared RPC stubs. TestClient binds to one
  // address, then creates export requests from a column list, sends row buffers and destroys
  // requests; each call returns the fault caught by ynw_protect when there is one, otherwise the
  // call's own status. Statuses the server posts back arrive at PostStatusManager through the
  // callback interface that RegisterCallback registers once per process. The single StatusPosts
  // instance stores those statuses per client handle under one mutex and wakes any waiter. Posts
  // can reach StatusPosts only after RegisterCallback has registered the manager.
  int16_t type;
  int16_t length;
  const char* name;
};
// Built once on first call and returned by reference, so Create's default argument reuses one
// vector; the lengths add up to 16+16+4+4+4+4+4+32+2+2 = 88 bytes a row.
inline const std::vector<Column>& DiskColumns() {
  static const std::vector<Column> c = {
      {452, 16, "WRITETIME"}, {452, 16, "Global_Timestamp"}, {496, 4, "SAMPLES"}, {496, 4, "Busy%"},
      {496, 4, "Read%Bytes"}, {496, 4, "Read#Bytes"},        {496, 4, "Rate"},    {452, 32, "Disk_Name"},
      {500, 2, "Queue"},      {452, 2, "ZATTRIB"}};
  return c;
}

class StatusPosts {
 public:
  // A function-local static, so every caller shares one store and C++11 makes its first
  // construction thread-safe.
  static StatusPosts& Get() {
    static StatusPosts p;
    return p;
  }
  void Post(uint32_t clientHandle, uint32_t status) {
    std::lock_guard<std::mutex> l(m_lock);
    // operator[] creates the handle's vector on its first post, and statuses accumulate in arrival
    // order.
    m_posts[clientHandle].push_back(status);
    // notify_all because waiters for different handles share one condition variable, and each must
    // recheck its own handle.
    m_cv.notify_all();
  }
  // The statuses posted for the handle, after waiting up to ms for the first.
  std::vector<uint32_t> Wait(uint32_t clientHandle, int ms) {
    std::unique_lock<std::mutex> l(m_lock);
    // The predicate handles spurious wakeups and posts that arrived before the wait began; after a
    // timeout this returns whatever is stored, possibly empty, and the lookup leaves an empty
    // entry for an unseen handle.
    m_cv.wait_for(l, std::chrono::milliseconds(ms), [&] { return !m_posts[clientHandle].empty(); });
    return m_posts[clientHandle];
  }
  // Does not wait, so it reflects only the posts that have arrived so far.
  size_t Count(uint32_t clientHandle) {
    std::lock_guard<std::mutex> l(m_lock);
    return m_posts[clientHandle].size();
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_cv;
  std::map<uint32_t, std::vector<uint32_t>> m_posts;
};

inline uint32_t PostStatusManager(handle_t, uint32_t clientHandle, uint32_t selector, uint32_t, uint16_t, uint16_t,
                                  uint32_t status, uint32_t, uint32_t, YWP_VarChar*, uint32_t* callStatus) {
  // Only selector 0 is recorded; other selectors are acknowledged with status 0 but dropped.
  if (selector == 0) StatusPosts::Get().Post(clientHandle, status);
  *callStatus = 0;
  return 0;
}

// Registers the callback interface with this process's runtime (once).
inline void RegisterCallback() {
  // Static, so the table's address stays valid for the rest of the process.
  static const YWP_EXPORT_CALLBACK_v100_epv_t epv = {PostStatusManager};
  // The lambda-initialised static runs the registration at most once per process; a failure is not
  // retried, and every later call reports it again through EXPECT_TRUE.
  static bool done = [] {
    uint32_t st;
    rpc__register_mgr(&uuid__nil, &YWP_EXPORT_CALLBACK_v100_s_ifspec, YWP_EXPORT_CALLBACK_v100_server_epv(), &epv,
                      &st);
    return st == 0;
  }();
  EXPECT_TRUE(done);
}

struct Created {
  uint32_t fault = 0, status = 0, handle = 0;
};

class TestClient {
 public:
  // If resolving the address text fails, binding is skipped, m_h stays null and both EXPECT_EQ
  // checks report the same status.
  explicit TestClient(const std::string& address) {
    socket__addr_t a;
    uint32_t len = sizeof a, st;
    socket__from_name(socket__unspec, address.c_str(), static_cast<uint32_t>(address.size()), 0, &a, &len, &st);
    EXPECT_EQ(st, 0u) << address;
    if (!st) rpc__bind(&uuid__nil, &a, len, &m_h, &st);
    EXPECT_EQ(st, 0u) << address;
  }
  ~TestClient() {
    uint32_t st;
    // Frees only a handle that rpc__bind actually set.
    if (m_h) rpc__free_handle(m_h, &st);
  }
  // Copying is disabled because two copies would free the same binding handle.
  TestClient(const TestClient&) = delete;
  TestClient& operator=(const TestClient&) = delete;

  // A request of the columns; route parameters 1-3 name the target when given.
  Created Create(uint32_t clientHandle, const std::string& notify, const std::string& table,
                 const std::vector<Column>& columns = DiskColumns(), uint16_t exportType = YWP_EXPORT_ODBC,
                 std::vector<std::string> route = {}, int rowLength = -1) {
    // Every string created through text() is collected here so that all of them are freed after
    // the call.
    std::vector<YWP_VarChar*> owned;
    auto text = [&](const std::string& s) {
      owned.push_back(YWP_VarChar_new(s.c_str()));
      return owned.back();
    };
    YWP_VarChar* routeText[YWP_ROUTE_PARMS];
    // route is taken by value, so padding it with empty strings (or cutting it) to YWP_ROUTE_PARMS
    // leaves the caller's vector untouched.
    route.resize(YWP_ROUTE_PARMS);
    for (int i = 0; i < YWP_ROUTE_PARMS; ++i) routeText[i] = text(route[i]);
    YWP_PropertyList_V101* list = YWP_PropertyList_V101_new(static_cast<int>(columns.size()));
    int length = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
      YWP_Property_V101& p = list->entries[i];
      p.type = columns[i].type;
      p.length = columns[i].length;
      // The name is copied without a terminator; nameLength alone gives its size.
      p.nameLength = static_cast<int16_t>(strlen(columns[i].name));
      memcpy(p.name, columns[i].name, static_cast<size_t>(p.nameLength));
      length += columns[i].length;
    }
    // A non-negative rowLength replaces the computed sum (88 for DiskColumns), which lets a test
    // declare a row length that differs from the columns.
    if (rowLength >= 0) length = rowLength;
    Created c;
    YWP_VarChar* empty = text("");
    YWP_VarChar* node = text("node1");
    YWP_VarChar* notifyText = text(notify);
    YWP_VarChar* tableText = text(table);
    // On a fault, c.handle and c.status keep their zero defaults and c.fault is nonzero.
    c.fault = ynw_protect([&] {
      YWP_CreateExportRequest_V101(m_h, clientHandle, exportType, 2, 0, 0, 0, 0,
                                   static_cast<uint16_t>(columns.size()), static_cast<uint16_t>(length), node,
                                   notifyText, empty, empty, tableText, routeText, list, empty, &c.handle, &c.status);
    });
    // ynw_protect returns even after a fault, so the list and the strings are freed on every path.
    free(list);
    for (YWP_VarChar* v : owned) YWP_VarChar_free(v);
    return c;
  }
  uint32_t Send(uint32_t handle, const std::string& rows, int32_t rowCount, bool last) {
    YWP_SendBuff b{};
    b.flags = last ? YWP_SENDBUFF_LAST : 0;
    b.requestHandle = handle;
    b.rowCount = rowCount;
    // Both are indexes of the last byte, not sizes: an 88-byte row gives 87.
    b.lastByteIndex = b.sizeIndex = static_cast<uint32_t>(rows.size()) - 1;
    // The stub receives the string's own storage, so rows must stay alive for the whole call.
    b.data = reinterpret_cast<unsigned char*>(const_cast<char*>(rows.data()));
    // Preset to all ones, so a status the call never wrote cannot be read as 0.
    uint32_t status = 0xFFFFFFFF;
    uint32_t fault = ynw_protect([&] { YWP_SendData(m_h, &b, &status); });
    return fault ? fault : status;
  }
  uint32_t Destroy(uint32_t handle) {
    uint32_t status = 0xFFFFFFFF;
    uint32_t fault = ynw_protect([&] { YWP_DestroyExportRequest(m_h, handle, &status); });
    return fault ? fault : status;
  }
  handle_t handle() const { return m_h; }

 private:
  handle_t m_h = nullptr;
};

}  // namespace whtest
