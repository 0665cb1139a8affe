// Inside the registry: one computer's SQLite store, its connection and its statements.
//
// Tables: keys(id, parent, name, fold, written, deny) and vals(id, key, name, fold, type, data).
// `fold` is the upper-cased name that makes names case-insensitive while `name` keeps the
// first spelling; vals.id gives creation order, keys are listed by fold. Key ids are never
// reused, so a handle to a deleted key cannot reach a newer one.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/wintypes.h"

namespace platform::registry {

constexpr int64_t kMachineRootId = 1;  // HKEY_LOCAL_MACHINE
constexpr int64_t kUsersRootId = 2;    // HKEY_USERS

enum Stmt {
  kFindKey,        // (parent, fold) -> id, deny
  kKeyRow,         // (id) -> parent, deny, written
  kInsertKey,      // (parent, name, fold, written)
  kTouchKey,       // (id, written)
  kSetDeny,        // (id, deny)
  kGetValue,       // (key, fold) -> type, data
  kPutValue,       // (key, name, fold, type, data)
  kDeleteValue,    // (key, fold)
  kHasSubKey,      // (parent) -> 1
  kSubKeyInfo,     // (parent) -> count, longest name
  kValueInfo,      // (key) -> count, longest name, longest data
  kListKeys,       // (parent) -> name, written in name order
  kListValues,     // (key) -> name, type, data in creation order
  kDeleteKeyValues,
  kDeleteKeyRow,
  kBegin,          // BEGIN IMMEDIATE: writers take the lock up front, never upgrade
  kBeginRead,
  kCommit,
  kRollback,
  kDataVersion,
  kStmtCount
};

// SQLite result code -> Windows error code of the registry.
DWORD ErrorFromSqlite(int rc, bool writing);

// 100-ns units since 1601 from the installed clock.
uint64_t NowFileTime();

class Store {
 public:
  // Opens (creating when new) <root>/registry.db; nullptr and `error` on failure.
  static std::shared_ptr<Store> Open(const std::string& root, DWORD& error);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const std::string& root() const { return m_root; }
  // The fork generation this connection belongs to; a child process must not use it.
  uint64_t generation() const { return m_generation; }

  // Every use of the connection holds this; a RegTransaction holds it until it ends.
  std::recursive_mutex& mutex() { return m_mutex; }

  // A cached statement, ready for binding (see Query).
  sqlite3_stmt* Get(Stmt s);
  sqlite3* db() { return m_db; }

  // Changes whenever the stored data may have changed (this connection or another).
  struct Stamp {
    int64_t changes = -1, version = -1;
    uint64_t rollbacks = 0;
    bool operator==(const Stamp&) const = default;
  };
  Stamp ChangeStamp();
  // A rollback undoes changes without moving the change count; enumerations must notice.
  void NoteRollback() { ++m_rollbacks; }

  // Explicit transactions (RegTransaction): depth > 0 while one is open on this thread.
  int txDepth = 0;
  bool txFailed = false;

 private:
  Store() = default;
  DWORD Init(const std::string& file);

  std::string m_root;
  uint64_t m_generation = 0;
  std::recursive_mutex m_mutex;
  sqlite3* m_db = nullptr;
  sqlite3_stmt* m_stmts[kStmtCount] = {};
  int64_t m_busyStartUs = 0;
  uint64_t m_rollbacks = 0;

  static int BusyHandler(void* self, int count);
};

// The current fork generation, bumped in each child process: connections of an older
// generation were opened by the parent and are left alone (never used, never closed).
uint64_t CurrentGeneration();
void NewGenerationAfterFork();

// One use of a cached statement; resets it when done so no read stays open.
class Query {
 public:
  Query(Store& store, Stmt s) : m_stmt(store.Get(s)) {}
  ~Query() {
    if (m_stmt) sqlite3_reset(m_stmt);
  }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  Query& Bind(int i, int64_t v) {
    if (m_stmt) sqlite3_bind_int64(m_stmt, i, v);
    return *this;
  }
  Query& Bind(int i, std::string_view text) {
    if (m_stmt) sqlite3_bind_text(m_stmt, i, text.data(), int(text.size()), SQLITE_STATIC);
    return *this;
  }
  Query& BindBlob(int i, const void* data, size_t size) {
    if (!m_stmt) return *this;
    if (size == 0)
      sqlite3_bind_zeroblob(m_stmt, i, 0);
    else
      sqlite3_bind_blob(m_stmt, i, data, int(size), SQLITE_STATIC);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return m_stmt ? sqlite3_step(m_stmt) : SQLITE_MISUSE; }
  int64_t Int(int col) const { return sqlite3_column_int64(m_stmt, col); }
  std::string_view Text(int col) const {
    const char* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
    return p ? std::string_view(p, size_t(sqlite3_column_bytes(m_stmt, col))) : std::string_view();
  }
  std::string_view Blob(int col) const {
    const char* p = static_cast<const char*>(sqlite3_column_blob(m_stmt, col));
    return p ? std::string_view(p, size_t(sqlite3_column_bytes(m_stmt, col))) : std::string_view();
  }

 private:
  sqlite3_stmt* m_stmt;
};

// Runs a write of the registry: its own transaction when no explicit one is open, else a
// part of that one (a failure then dooms the explicit transaction).
class WriteScope {
 public:
  explicit WriteScope(Store& store);
  ~WriteScope();
  DWORD status() const { return m_status; }
  // Records a failed step; the scope then rolls back.
  DWORD Fail(DWORD error);
  DWORD Commit();

 private:
  Store& m_store;
  DWORD m_status = 0;
  bool m_own = false;
  bool m_done = false;
};

// Several reads that must agree: one read transaction unless a transaction is open.
class ReadScope {
 public:
  explicit ReadScope(Store& store);
  ~ReadScope();

 private:
  Store& m_store;
  bool m_own = false;
};

}  // namespace platform::registry
