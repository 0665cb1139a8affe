/*
 * Serializes access to history files by name across the threads of one process. The manager is
 * created once behind a once-gate. The two C entry points check the name and operation before
 * forwarding to LockFile or UnlockFile. The manager keeps one record per name in a list that only
 * grows. LockFile sleeps on a single shared condition until its record is free, and UnlockFile
 * clears the record and wakes all waiters.
 */
#include "warehouse/foundation/ywpxfila.h"

#include <string.h>

#include "runtime/yrs/bss1.h"
#include "runtime/yrs/ras1.h"

RAS1_UNIT("ywpxfila");

VXHistoryFileAccess* TheFileAccessMgr = nullptr;
static BSS1_OnceGate s_gate = BSS1_ONCE_INIT;
static int s_status = 0;
// A name of up to 257 characters fits the record's 258-byte buffer with its NUL; longer names are
// refused rather than cut.
static const size_t kMaxName = 257;

static void CreateOnce(void*) {
  RAS1_ENTRY("initFileAccessMgr");
  TheFileAccessMgr = new (std::nothrow) VXHistoryFileAccess();
  if (!TheFileAccessMgr) RAS1_ALWAYS("Unable to allocate VXHistoryFileAccess object!");
  // Kept so that every later call to initFileAccessMgr, which does not run CreateOnce again,
  // reports the same outcome.
  s_status = TheFileAccessMgr ? 0 : VXX_NoMemory;
}

int initFileAccessMgr() {
  BSS1_INITIALIZE_ONCE(s_gate, CreateOnce, nullptr);
  return s_status;
}

static const char* OperationName(int op) {
  switch (op) {
    case 0: return "DEFAULT";
    case 1: return "READ";
    case 2: return "WRITE";
    default: return "UNK";
  }
}

static int Request(bool lock, int operation, const char* fileName, int* status) {
  RAS1_ENTRY("YWP_LockHistoryFile");
  // The status out-parameter is cleared first and is not set anywhere else.
  if (status) *status = 0;
  initFileAccessMgr();
  const char* what = lock ? "lock" : "unlock";
  if (!TheFileAccessMgr) {
    RAS1_ALWAYS("TheFileAccessMgr object is unavailable. Ignoring %s request.", what);
    return 3;
  }
  if (!fileName || !*fileName || strlen(fileName) > kMaxName) {
    RAS1_ALWAYS("Invalid input parm filename, ignoring %s request.", what);
    return 1;
  }
  RAS1_LINE(RAS1_DETAIL, "%s request: oper %d (%s), file %s", lock ? "Lock" : "Unlock", operation,
            OperationName(operation), fileName);
  // Only operation 0 is carried out; READ and WRITE are named in the trace but refused.
  if (operation != 0) {
    RAS1_ALWAYS("Unsupported file operation %d on file %s", operation, fileName);
    return 1;
  }
  return lock ? TheFileAccessMgr->LockFile(fileName) : TheFileAccessMgr->UnlockFile(fileName);
}

int YWP_LockHistoryFile(int operation, const char* fileName, int* status) {
  return Request(true, operation, fileName, status);
}

int YWP_UnlockHistoryFile(int operation, const char* fileName, int* status) {
  return Request(false, operation, fileName, status);
}

VXHistoryFileAccess::VXHistoryFileAccess() {
  ywh_mutex_init(&m_mutex, nullptr);
  ywh_cond_init(&m_released, nullptr);
}

VXHistoryFileAccess::~VXHistoryFileAccess() {
  ywh_cond_broadcast(&m_released);
  ywh_cond_destroy(&m_released);
  ywh_mutex_destroy(&m_mutex);
}

VXHistoryFileAccess::AccessRecord* VXHistoryFileAccess::findRecord(const char* name) {
  for (AccessRecord& r : m_records)
    if (!strcmp(r.fileName, name)) return &r;
  return nullptr;
}

VXHistoryFileAccess::AccessRecord* VXHistoryFileAccess::AddAccessRecord(const char* name) {
  RAS1_ENTRY("VXHistoryFileAccess::AddAccessRecord");
  // A std::list keeps earlier records in place, so a pointer held by a waiting LockFile stays
  // valid when another thread adds a record.
  m_records.emplace_back();
  AccessRecord& r = m_records.back();
  snprintf(r.fileName, sizeof r.fileName, "%s", name);
  ++m_count;
  RAS1_LINE(RAS1_DETAIL, "Added new record %s, total recs: %u", name, m_count);
  return &r;
}

void VXHistoryFileAccess::printAccessRecord(const AccessRecord* r) {
  RAS1_ENTRY("VXHistoryFileAccess::printAccessRecord");
  if (!r)
    RAS1_ALWAYS("Input accessRec is NULL");
  else
    RAS1_ALWAYS("\nAccess Record for %s, single_lock_held: %d", r->fileName, r->single_lock_held);
}

int VXHistoryFileAccess::LockFile(const char* name) {
  RAS1_ENTRY("VXHistoryFileAccess::LockFile");
  ywh_mutex_lock(&m_mutex);
  AccessRecord* r = findRecord(name);
  // The first lock of a name creates its record, and nothing here removes it afterwards.
  if (!r) r = AddAccessRecord(name);
  if (!r) {
    RAS1_ALWAYS("Unable to find file record for %s", name);
    ywh_mutex_unlock(&m_mutex);
    return 4;
  }
  if (RAS1__flags & RAS1_DETAIL) {
    RAS1_ALWAYS("Using access record:");
    printAccessRecord(r);
  }
  // The wait releases the mutex and the record is looked at again under it: an unlock
  // between the check and the wait cannot be missed.
  while (r->single_lock_held) {
    int rc = ywh_cond_wait(&m_released, &m_mutex);
    if (rc) RAS1_LINE(RAS1_DETAIL, "VEM_WaitForEvent returned error %d", rc);
  }
  // Set while still holding the mutex, so no other waiter can take the record between the loop's
  // check and this store.
  r->single_lock_held = 1;
  ywh_mutex_unlock(&m_mutex);
  return 0;
}

int VXHistoryFileAccess::UnlockFile(const char* name) {
  RAS1_ENTRY("VXHistoryFileAccess::UnlockFile");
  ywh_mutex_lock(&m_mutex);
  AccessRecord* r = findRecord(name);
  if (!r) {
    RAS1_ALWAYS("Unable to find file record for %s", name);
    ywh_mutex_unlock(&m_mutex);
    return 4;
  }
  if (RAS1__flags & RAS1_DETAIL) {
    RAS1_ALWAYS("Found access record:");
    printAccessRecord(r);
  }
  int result = 0;
  // Unlocking a free record returns 4 and changes nothing, but waiters are still woken.
  if (r->single_lock_held) {
    r->single_lock_held = 0;
  } else {
    RAS1_ALWAYS("unlock called out of sequence, file %s", name);
    printAccessRecord(r);
    result = 4;
  }
  // Every waiter looks at its own record; those of other files wait again.
  ywh_cond_broadcast(&m_released);
  ywh_mutex_unlock(&m_mutex);
  return result;
}
