/*
 * Keeps a registry tree in an SQLite database file, with keys in a parent/child table and values
 * attached to a key id. Every name is stored as spelled and also as an upper-cased "fold" copy,
 * which carries uniqueness and lookup, so names match in any case while the first spelling is
 * kept. Store::Open creates the connection and switches it to WAL; then, under a write lock, it
 * creates the schema and seeds the standard keys once per file. Statements are prepared on first
 * use and cached per Store. WriteScope and ReadScope wrap work in transactions and defer to an
 * outer one when the store's txDepth is set. A process-wide generation counter lets a store
 * recognise a connection inherited across fork.
 */
#include "platform/internal/registry_store.h"

#include <time.h>

#include <atomic>
#include <chrono>
#include <random>

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/strings.h"

namespace platform::registry {

namespace {

// Windows callers never see "busy"; another process's commit takes microseconds, so a wait
// this long means a writer is stuck, and the call then fails instead of hanging forever.
constexpr int64_t kBusyTimeoutUs = 30'000'000;
constexpr int kSchemaVersion = 1;
constexpr uint64_t kEpochDiff = 116444736000000000ull;  // 1601 -> 1970 in 100-ns units

// Bumped by NewGenerationAfterFork. Each Store records the value when it opens, and a mismatch at
// destruction marks its connection as one inherited from a parent process.
std::atomic<uint64_t> g_generation{1};

// Store::Get indexes this table by the Stmt enumerators, so the entries must follow the
// enumeration's order. When a folded value name repeats, the upsert updates the existing row and
// replaces only type and data, so an overwritten value keeps its id, its enumeration place and its
// first spelling.
const char* const kSql[kStmtCount] = {
    "SELECT id, deny FROM keys WHERE parent=?1 AND fold=?2",
    "SELECT parent, deny, written FROM keys WHERE id=?1",
    "INSERT INTO keys(parent, name, fold, written) VALUES(?1, ?2, ?3, ?4)",
    "UPDATE keys SET written=?2 WHERE id=?1",
    "UPDATE keys SET deny=?2 WHERE id=?1",
    "SELECT type, data FROM vals WHERE key=?1 AND fold=?2",
    "INSERT INTO vals(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT(key, fold) DO UPDATE SET type=excluded.type, data=excluded.data",
    "DELETE FROM vals WHERE key=?1 AND fold=?2",
    "SELECT 1 FROM keys WHERE parent=?1 LIMIT 1",
    "SELECT count(*), ifnull(max(length(CAST(name AS BLOB))), 0) FROM keys WHERE parent=?1",
    "SELECT count(*), ifnull(max(length(CAST(name AS BLOB))), 0), ifnull(max(length(data)), 0) "
    "FROM vals WHERE key=?1",
    "SELECT name, written FROM keys WHERE parent=?1 ORDER BY fold",
    "SELECT name, type, data FROM vals WHERE key=?1 ORDER BY id",
    "DELETE FROM vals WHERE key=?1",
    "DELETE FROM keys WHERE id=?1",
    "BEGIN IMMEDIATE",
    "BEGIN",
    "COMMIT",
    "ROLLBACK",
    "PRAGMA data_version",
};

// AUTOINCREMENT stops SQLite from handing a deleted key's id out again, so a stale handle holding
// that id cannot reach a newer key. The two UNIQUE constraints make names case-insensitively
// unique under each parent or key. vals_order serves the value enumeration ordered by id.
const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS keys("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL, name TEXT NOT NULL,"
    " fold TEXT NOT NULL, written INTEGER NOT NULL, deny INTEGER NOT NULL DEFAULT 0,"
    " UNIQUE(parent, fold));"
    "CREATE TABLE IF NOT EXISTS vals("
    " id INTEGER PRIMARY KEY, key INTEGER NOT NULL, name TEXT NOT NULL, fold TEXT NOT NULL,"
    " type INTEGER NOT NULL, data BLOB NOT NULL, UNIQUE(key, fold));"
    "CREATE INDEX IF NOT EXISTS vals_order ON vals(key, id);";

// Keys every Windows installation has.
const char* const kSeedKeys[] = {
    "SOFTWARE\\Classes",
    "SYSTEM\\CurrentControlSet\\Control",
    "SYSTEM\\CurrentControlSet\\Services",
};

// Microseconds from a clock that wall-clock changes do not move, used for the busy timeouts.
int64_t MonotonicUs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

// Splits microseconds into seconds and nanoseconds, e.g. 2500 becomes 0 s and 2 500 000 ns.
void SleepUs(int64_t us) {
  timespec ts{time_t(us / 1'000'000), long(us % 1'000'000) * 1000};
  nanosleep(&ts, nullptr);
}

int Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// Finds the child of parent whose folded name matches, or inserts one stamped with now. Either way
// id receives the row id and the result is SQLITE_OK, and an existing key keeps its stored
// spelling.
int InsertKey(sqlite3* db, int64_t parent, std::string_view name, uint64_t now, int64_t& id) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT id FROM keys WHERE parent=?1 AND fold=?2", -1, &st, nullptr);
  if (rc != SQLITE_OK) return rc;
  // fold is bound with SQLITE_STATIC, which does not copy the text, so it must outlive both steps.
  std::string fold = ToUpper(name);
  sqlite3_bind_int64(st, 1, parent);
  sqlite3_bind_text(st, 2, fold.data(), int(fold.size()), SQLITE_STATIC);
  rc = sqlite3_step(st);
  if (rc == SQLITE_ROW) id = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  if (rc == SQLITE_ROW) return SQLITE_OK;
  if (rc != SQLITE_DONE) return rc;
  rc = sqlite3_prepare_v2(db, "INSERT INTO keys(parent, name, fold, written) VALUES(?1, ?2, ?3, ?4)", -1, &st,
                          nullptr);
  if (rc != SQLITE_OK) return rc;
  sqlite3_bind_int64(st, 1, parent);
  sqlite3_bind_text(st, 2, name.data(), int(name.size()), SQLITE_STATIC);
  sqlite3_bind_text(st, 3, fold.data(), int(fold.size()), SQLITE_STATIC);
  sqlite3_bind_int64(st, 4, int64_t(now));
  rc = sqlite3_step(st);
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) return rc;
  id = sqlite3_last_insert_rowid(db);
  return SQLITE_OK;
}

// Runs inside Init's write transaction. The fixed root ids with INSERT OR IGNORE, plus InsertKey
// returning existing keys, make seeding an already seeded file add nothing.
int Seed(sqlite3* db) {
  uint64_t now = NowFileTime();
  char sql[200];
  snprintf(sql, sizeof sql,
           "INSERT OR IGNORE INTO keys(id, parent, name, fold, written) VALUES"
           "(%lld, 0, 'HKEY_LOCAL_MACHINE', 'HKEY_LOCAL_MACHINE', %llu),"
           "(%lld, 0, 'HKEY_USERS', 'HKEY_USERS', %llu)",
           (long long)kMachineRootId, (unsigned long long)now, (long long)kUsersRootId, (unsigned long long)now);
  int rc = Exec(db, sql);
  if (rc != SQLITE_OK) return rc;
  // Each path is walked one component at a time, with id passed as the parent (by value) and as
  // the result, so the walk descends. For example, "SOFTWARE\\Classes" puts SOFTWARE under the
  // machine root, then Classes under SOFTWARE. The SYSTEM\\CurrentControlSet prefix shared by the
  // next two paths is found again, not duplicated.
  for (const char* path : kSeedKeys) {
    int64_t id = kMachineRootId;
    std::string_view rest(path);
    while (!rest.empty()) {
      size_t bs = rest.find('\\');
      std::string_view part = rest.substr(0, bs);
      rest = bs == std::string_view::npos ? std::string_view() : rest.substr(bs + 1);
      if ((rc = InsertKey(db, id, part, now, id)) != SQLITE_OK) return rc;
    }
  }
  int64_t id = 0;
  return InsertKey(db, kUsersRootId, ".DEFAULT", now, id);
}

int UserVersion(sqlite3* db, int& version) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr);
  if (rc != SQLITE_OK) return rc;
  rc = sqlite3_step(st);
  if (rc == SQLITE_ROW) version = sqlite3_column_int(st, 0);
  sqlite3_finalize(st);
  return rc == SQLITE_ROW ? SQLITE_OK : rc;
}

}  // namespace

uint64_t CurrentGeneration() { return g_generation.load(std::memory_order_acquire); }
void NewGenerationAfterFork() { g_generation.fetch_add(1, std::memory_order_acq_rel); }

// Masks to the primary code because Init turns on extended result codes. Busy, locked and any
// other unlisted code become a plain read or write failure, chosen by writing.
DWORD ErrorFromSqlite(int rc, bool writing) {
  switch (rc & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      return ERROR_SUCCESS;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return ERROR_REGISTRY_CORRUPT;
    case SQLITE_CANTOPEN:
      return ERROR_CANTOPEN;
    case SQLITE_NOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return ERROR_ACCESS_DENIED;
    default:
      return writing ? ERROR_CANTWRITE : ERROR_CANTREAD;
  }
}

// Returns FILETIME units: 100 ns since 1601. A clock that is not real time gives only whole
// seconds, so WallSeconds 1700000000 yields 1700000000 × 10 000 000 + kEpochDiff.
uint64_t NowFileTime() {
  Clock& clock = GetClock();
  if (clock.IsRealTime()) {
    using namespace std::chrono;
    auto ns = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    return uint64_t(ns / 100) + kEpochDiff;
  }
  return uint64_t(clock.WallSeconds()) * 10'000'000ull + kEpochDiff;
}

// The database is the file registry.db directly inside root. On failure the partly opened store is
// released here, and the caller gets null with error set.
std::shared_ptr<Store> Store::Open(const std::string& root, DWORD& error) {
  std::shared_ptr<Store> store(new Store());
  store->m_root = root;
  store->m_generation = CurrentGeneration();
  error = store->Init(root + "/registry.db");
  if (error != ERROR_SUCCESS) return nullptr;
  return store;
}

DWORD Store::Init(const std::string& file) {
  // NOMUTEX puts the connection in multi-thread mode, so one Store's connection must not be used
  // by two threads at the same moment.
  int rc = sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) return ErrorFromSqlite(rc, false);
  sqlite3_extended_result_codes(m_db, 1);
  // Installed before the journal-mode switch, so that statement and every later one wait on other
  // processes' locks instead of failing with busy at once.
  sqlite3_busy_handler(m_db, &Store::BusyHandler, this);

  // Switching to WAL needs a moment alone with the file; the busy handler covers most of it,
  // the loop covers the rest while several processes create the store at once.
  int64_t start = MonotonicUs();
  for (;;) {
    sqlite3_stmt* st = nullptr;
    rc = sqlite3_prepare_v2(m_db, "PRAGMA journal_mode=WAL", -1, &st, nullptr);
    if (rc == SQLITE_OK) {
      rc = sqlite3_step(st);
      bool wal = rc == SQLITE_ROW && EqualsNoCase(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal");
      sqlite3_finalize(st);
      if (wal) break;
      if (rc == SQLITE_ROW) return ERROR_CANTOPEN;
    }
    // Only busy and locked are retried, about every 1 ms, until kBusyTimeoutUs (30 s) has passed.
    if ((rc & 0xff) != SQLITE_BUSY && (rc & 0xff) != SQLITE_LOCKED) return ErrorFromSqlite(rc, false);
    if (MonotonicUs() - start > kBusyTimeoutUs) return ERROR_CANTOPEN;
    SleepUs(1000);
  }
  // WAL with NORMAL: a commit survives the process being killed at any moment; only a crash
  // of the whole machine may lose the last commits (never consistency). RegFlushKey syncs.
  if ((rc = Exec(m_db, "PRAGMA synchronous=NORMAL")) != SQLITE_OK) return ErrorFromSqlite(rc, false);

  int version = 0;
  if ((rc = UserVersion(m_db, version)) != SQLITE_OK) return ErrorFromSqlite(rc, false);
  // A file already at the current schema skips the write lock entirely.
  if (version >= kSchemaVersion) return ERROR_SUCCESS;
  // BEGIN IMMEDIATE takes the write lock, and the version is read again under it. When several
  // processes race, only the first creates the schema and seeds; the others find version 1 and
  // commit an empty transaction.
  if ((rc = Exec(m_db, "BEGIN IMMEDIATE")) != SQLITE_OK) return ErrorFromSqlite(rc, true);
  if ((rc = UserVersion(m_db, version)) == SQLITE_OK && version < kSchemaVersion) {
    if ((rc = Exec(m_db, kSchema)) == SQLITE_OK && (rc = Seed(m_db)) == SQLITE_OK)
      rc = Exec(m_db, "PRAGMA user_version=1");
  }
  if (rc == SQLITE_OK) rc = Exec(m_db, "COMMIT");
  if (rc != SQLITE_OK) {
    // Any failure in schema, seed, version or commit undoes the whole step. user_version stays
    // below kSchemaVersion, so the next open tries again.
    Exec(m_db, "ROLLBACK");
    return ErrorFromSqlite(rc, true);
  }
  return ERROR_SUCCESS;
}

Store::~Store() {
  if (m_generation != CurrentGeneration()) return;  // the parent's connection, in a child
  // Cached statements are finalized before the connection is closed.
  for (sqlite3_stmt*& st : m_stmts) {
    if (st) sqlite3_finalize(st);
  }
  if (m_db) sqlite3_close_v2(m_db);
}

sqlite3_stmt* Store::Get(Stmt s) {
  // Prepared with the persistent hint because the statement lives as long as the store. A failed
  // prepare leaves the slot null, so the caller gets null and the next call tries again.
  if (!m_stmts[s]) sqlite3_prepare_v3(m_db, kSql[s], -1, SQLITE_PREPARE_PERSISTENT, &m_stmts[s], nullptr);
  return m_stmts[s];
}

Store::Stamp Store::ChangeStamp() {
  Query q(*this, kDataVersion);
  int64_t version = q.Step() == SQLITE_ROW ? q.Int(0) : -1;
  return {sqlite3_total_changes64(m_db), version, m_rollbacks};
}

// count is SQLite's retry count for this wait, and 0 starts the clock in m_busyStartUs. Returning
// 0 ends the wait so the statement fails with busy; returning 1 retries.
int Store::BusyHandler(void* self, int count) {
  Store* store = static_cast<Store*>(self);
  int64_t now = MonotonicUs();
  if (count == 0) store->m_busyStartUs = now;
  if (now - store->m_busyStartUs > kBusyTimeoutUs) return 0;
  // Short naps first (a commit is quick), longer ones when the wait goes on; the jitter
  // keeps several waiting processes from waking in step.
  thread_local std::minstd_rand jitter(std::random_device{}());
  // The jitter adds 0 to base − 1. That gives naps of 20–39 µs for the first 20 retries, 200–399
  // µs up to 200, then 2000–3999 µs.
  int64_t base = count < 20 ? 20 : count < 200 ? 200 : 2000;
  SleepUs(base + int64_t(jitter() % uint32_t(base)));
  return 1;
}

// Inside an outer transaction (txDepth > 0) no new one begins, and the scope only inherits whether
// an earlier nested scope failed. A failed begin marks the scope done, so neither Commit nor the
// destructor issues a rollback.
WriteScope::WriteScope(Store& store) : m_store(store) {
  if (store.txDepth > 0) {
    m_status = store.txFailed ? ERROR_CANTWRITE : ERROR_SUCCESS;
    return;
  }
  Query q(store, kBegin);
  int rc = q.Step();
  if (rc != SQLITE_DONE) {
    m_status = ErrorFromSqlite(rc, true);
    m_done = true;
    return;
  }
  m_own = true;
}

// An owned transaction that was never committed is rolled back, and the rollback is counted for
// ChangeStamp.
WriteScope::~WriteScope() {
  if (m_own && !m_done) {
    Query q(m_store, kRollback);
    q.Step();
    m_store.NoteRollback();
  }
}

// A nested scope cannot roll back on its own, so it sets txFailed on the store, and nested scopes
// begun later start with ERROR_CANTWRITE.
DWORD WriteScope::Fail(DWORD error) {
  m_status = error;
  if (!m_own) m_store.txFailed = true;
  return error;
}

// A second call returns the first result. A nested scope commits nothing and only reports its
// status; the owning scope commits, or rolls back after Fail.
DWORD WriteScope::Commit() {
  if (m_done) return m_status;
  m_done = true;
  if (!m_own) return m_status;
  if (m_status != ERROR_SUCCESS) {
    Query q(m_store, kRollback);
    q.Step();
    m_store.NoteRollback();
    return m_status;
  }
  int rc;
  {
    Query q(m_store, kCommit);
    rc = q.Step();
  }
  // A failed COMMIT (busy, for one) can leave the transaction open, so it is rolled back only
  // while the connection is still outside autocommit. Either way the attempt is counted as a
  // rollback.
  if (rc != SQLITE_DONE) {
    if (!sqlite3_get_autocommit(m_store.db())) {
      Query q(m_store, kRollback);
      q.Step();
    }
    m_store.NoteRollback();
    m_status = ErrorFromSqlite(rc, true);
  }
  return m_status;
}

// Opens a read transaction only when none is open, so several queries see one snapshot. If the
// begin fails, m_own stays false and the queries run in autocommit.
ReadScope::ReadScope(Store& store) : m_store(store) {
  if (store.txDepth > 0 || !sqlite3_get_autocommit(store.db())) return;
  Query q(store, kBeginRead);
  m_own = q.Step() == SQLITE_DONE;
}

ReadScope::~ReadScope() {
  if (!m_own) return;
  Query q(m_store, kCommit);
  q.Step();
}

}  // namespace platform::registry
