/*
 * Carries the collector request channel over two shared-memory areas: a requester writes one
 * request per cursor into the request area and then collects each cursor's rows from the data
 * area, while a collector takes a single request and puts its rows back through the data area.
 * YQBCOMM2 turns a function name into one of these paths. "init" and "initc" make probe and
 * collector anchors, "get" picks its direction from the anchor type, "put" serves collector
 * anchors only, and "term", "shut" and "initsm" free the anchor or release or create the areas.
 * All of these share g_lastSuccess, the time of the last request written: once more than
 * kShmResetAfterSeconds have passed since it, the next send resets both areas first. Failures are
 * reported through comm_fail as a time-out or a generic error.
 */
#include "diagnostics/pipetest/shm_exchange.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "diagnostics/collector/collector.h"
#include "diagnostics/pipetest/pipe_exchange.h"
#include "diagnostics/pipetest/shm_area.h"
#include "diagnostics/pipetest/yqbcomm.h"

namespace {

// Module tag passed with the source line to every coll_malloc and coll_free call here.
constexpr const char* kModule = "yqbcomob";

// Seconds of the last request written; it stays 0 until the first "init" or set_shm_last_success,
// and the send loop compares it with the current time to decide on a reset.
long long g_lastSuccess = 0;

// Returns a zeroed anchor of the given type whose pipe-name fields hold this transport's names,
// "COL" and "AGT", cut to the size of each field.
ipc_anchor* NewAnchor(char type) {
  auto* a = static_cast<ipc_anchor*>(coll_malloc(sizeof(ipc_anchor), kModule, __LINE__, "sizeof(*ptr)"));
  std::memset(a, 0, sizeof *a);
  a->type = type;
  std::snprintf(a->coll_pipe_name, sizeof a->coll_pipe_name, "%s", kShmCollectorName);
  std::snprintf(a->probe_pipe_name, sizeof a->probe_pipe_name, "%s", kShmRequesterName);
  return a;
}

// kShmTimeout becomes kStatusShmTimeout; every other failure code becomes kStatusShmError.
void FailShm(ipc_anchor* a, int result) {
  if (result == kShmTimeout)
    comm_fail(a, kStatusShmTimeout, "Share memory time out");
  else
    comm_fail(a, kStatusShmError, "Share memory generic error");
}

bool Debug(int level) { return coll_debug().debug_levels[level] != 0; }

int WaitTime() { return static_cast<int>(comm_wait_seconds()); }

}  // namespace

void set_shm_last_success(long long seconds) { g_lastSuccess = seconds; }

curs_list* get_curs_data_shm(ipc_anchor* a, const char* cursors) {
  ShmArea* requests = shm_request_area();
  ShmArea* data = shm_data_area();
  if (!requests || !data) {
    comm_fail(a, kStatusShmError, "Share memory generic error");
    return nullptr;
  }
  // A negative result means the list could not be prepared; a positive one means the list was
  // built anew, and only then are the anchor's non-empty parameters sent.
  const int built = prepare_curs_list(a, cursors, kStatusShmError);
  if (built < 0) return nullptr;
  // Parameters go with a list built anew only.
  std::vector<std::string> params;
  if (built > 0)
    for (char* p : a->params)
      if (p && *p) params.emplace_back(p);

  // Send phase: one request per cursor, each with a unique name of its own, so every entry
  // gets the rows of its own request.
  const long long start = coll_now();
  std::vector<std::string> uniques;
  for (curs_list* c = a->curs_list; c; c = c->next) {
    const long long now = coll_now();
    if (Debug(5)) coll_log_short('t', "ush0420", "Time now:%lld, last succeed:%lld\n", now, g_lastSuccess);
    // The difference is compared unsigned, so a clock that has gone back behind g_lastSuccess also
    // counts as overdue; for example now 1000 and last 800 gives 200 > 180, which resets both
    // areas.
    if (static_cast<unsigned long long>(now - g_lastSuccess) > static_cast<unsigned long long>(kShmResetAfterSeconds)) {
      if (Debug(4)) coll_log_short('i', "ush0430", "Reseting semaphores...\n");
      requests->Reset(kShmRequestKind);
      data->Reset(kShmDataKind);
    }
    std::string unique;
    int rc = requests->SendRequest(c->name, params, unique, nullptr, WaitTime());
    if (rc != kShmOk) {
      FailShm(a, rc);
      return nullptr;
    }
    // Only a request that was written moves g_lastSuccess on; a->unique is left holding the unique
    // name of the last cursor sent.
    g_lastSuccess = coll_now();
    std::snprintf(a->unique, sizeof a->unique, "%s", unique.c_str());
    uniques.push_back(unique);
  }
  // Time spent sending is taken off each cursor's wait; for example a wait of 30 seconds after 4
  // seconds of sending leaves 26, and it never goes below 0.
  const long long spent = coll_now() - start;

  // Receive phase.
  size_t index = 0;
  for (curs_list* c = a->curs_list; c; c = c->next, ++index) {
    long long remaining = WaitTime() - spent;
    if (remaining < 0) remaining = 0;
    std::string got, rows;
    int32_t count = 0, length = 0;
    // A delivery carrying another request's unique name is thrown away and its time is taken off
    // the wait. After kShmDeliveryTries mismatches the loop ends, and the rows of the last
    // delivery are kept.
    for (int attempt = 0; attempt < kShmDeliveryTries; ++attempt) {
      const long long before = coll_now();
      int rc = data->GetData(uniques[index], got, count, length, rows, static_cast<int>(remaining));
      if (rc != kShmOk) {
        FailShm(a, rc);
        return nullptr;
      }
      if (got == uniques[index]) break;
      remaining -= coll_now() - before;
      if (remaining < 0) remaining = 0;
      coll_log_short('i', "tsh0010", "Continue waiting...\n");
    }
    c->rows = count;
    c->len = length;
    // With zero rows the entry's data buffer is left as it was; otherwise a new buffer of count ×
    // length bytes, at least 1, replaces it, and no more bytes are copied than actually arrived.
    if (count > 0) {
      const size_t bytes = static_cast<size_t>(count) * static_cast<size_t>(length);
      if (c->data) coll_free(c->data, kModule, __LINE__, "c_ptr->data");
      c->data = static_cast<char*>(coll_malloc(bytes ? bytes : 1, kModule, __LINE__, "len"));
      std::memcpy(c->data, rows.data(), std::min(bytes, rows.size()));
    }
  }
  return a->curs_list;
}

// Clears the status, the previous list and the parameter slots, then waits for one request. That
// request is rebuilt as a data_request record and checked the way a pipe request is, then returned
// as a one-entry list. The entry owns the record as pipe_buf and has one pipe_list naming the
// requester.
curs_list* get_probe_reqs(ipc_anchor* a) {
  if (Debug(5)) coll_log_short('t', "ush0400", "Entering: get_probe_reqs\n");
  a->status = kStatusOk;
  release_curs_list(a->curs_list);
  a->curs_list = nullptr;
  for (char*& p : a->params) p = nullptr;
  ShmArea* requests = shm_request_area();
  std::string cursor, unique, text;
  std::vector<std::string> params;
  int rc = requests ? requests->GetRequest(cursor, unique, params, text, WaitTime()) : kShmFailed;
  if (rc != kShmOk) {
    FailShm(a, rc);
    if (Debug(5)) coll_log_short('t', "ush0410", "Call get_probe_reqs: No request\n");
    return nullptr;
  }
  std::snprintf(a->unique, sizeof a->unique, "%s", unique.c_str());

  // The request as a record, checked as a pipe's request is.
  char* slots[kParamSlots] = {};
  // Parameters beyond kParamSlots are dropped; the rest point into `params`, which lives only
  // until this function returns.
  for (size_t i = 0; i < params.size() && i < kParamSlots; ++i) slots[i] = params[i].data();
  data_request* r = make_data_request(cursor.c_str(), a->probe_pipe_name, slots);
  RequestView view;
  if (!r || check_data_request(r, static_cast<size_t>(request_total(r)), view) != kStatusOk) {
    if (r) coll_free(r, kModule, __LINE__, "len");
    comm_fail(a, kStatusShmError, "Share memory generic error");
    coll_log_short('e', "ush0415", "request refused: cursor %.14s\n", cursor.c_str());
    return nullptr;
  }
  const size_t n = std::strlen(a->probe_pipe_name);
  // The pipe_list is allocated with n + 8 bytes past the struct and zeroed, so the copied name is
  // always followed by zeros; len holds n.
  auto* pl = static_cast<pipe_list*>(coll_malloc(n + 8 + sizeof(pipe_list), kModule, __LINE__, "sizeof(*pipe_ptr) + len"));
  std::memset(pl, 0, n + 8 + sizeof(pipe_list));
  pl->len = static_cast<int16_t>(n);
  std::memcpy(pl->name, a->probe_pipe_name, n);
  read_request_params(r, view, a->params);
  auto* c = static_cast<curs_list*>(coll_malloc(sizeof(curs_list), kModule, __LINE__, "sizeof(*c_ptr)"));
  std::memset(c, 0, sizeof *c);
  // The cursor name is cut to kCursorNameSize - 1 bytes; the memset above supplies the terminator.
  std::memcpy(c->name, view.cursor, std::min(static_cast<size_t>(view.cursor_len), kCursorNameSize - 1));
  c->pipe_buf = r;
  c->pipes = pl;
  a->curs_list = c;
  return a->curs_list;
}

// Only a collector anchor may put. A wrong anchor type or a bad entry leaves the list with the
// anchor, which is returned so the caller still owns it. A failed send returns nullptr without
// freeing the list, and a full success frees it and returns nullptr.
curs_list* put_request_shm(ipc_anchor* a) {
  if (!a) return nullptr;
  if (a->type == kAnchorProbe) {
    comm_fail(a, kStatusPipeRead, "Invalid request type for probe.");
    return a->curs_list;
  }
  if (a->type != kAnchorCollector) {
    comm_fail(a, kStatusPipeRead, "Invalid IPC anchor for put request.");
    return a->curs_list;
  }
  ShmArea* data = shm_data_area();
  for (curs_list* c = a->curs_list; c; c = c->next) {
    // Refuses negative sizes, missing data for non-zero rows, and any byte count above INT32_MAX:
    // with rows and len both 1 << 20, INT32_MAX / 1048576 = 2047 and 1048576 > 2047, so the entry
    // is refused.
    if (c->rows < 0 || c->len < 0 || (c->len > 0 && c->rows > INT32_MAX / c->len) || (c->rows > 0 && !c->data)) {
      comm_fail(a, kStatusShmError, "Invalid rows for cursor %s.", c->name);
      return a->curs_list;
    }
    for (pipe_list* p = c->pipes; p; p = p->next) {
      std::memset(a->probe_pipe_name, 0, sizeof a->probe_pipe_name);
      // Each pipe of the entry gets its own SendData under the anchor's unique name, the name of
      // the request last taken; probe_pipe_name is overwritten with that pipe's name, cut to its
      // field.
      std::memcpy(a->probe_pipe_name, p->name, std::min(static_cast<size_t>(p->len), kPipeNameSize - 1));
      int rc = data ? data->SendData(a->unique, c->rows, c->len, c->data, kShmPutWaitSeconds) : kShmFailed;
      if (rc != kShmOk) {
        FailShm(a, rc);
        return nullptr;
      }
    }
  }
  release_curs_list(a->curs_list);
  a->curs_list = nullptr;
  if (Debug(5)) coll_log_short('t', "com2010", "put_request() %8s pipe=%s\n", a->cursors, a->probe_pipe_name);
  return nullptr;
}

void* YQBCOMM2(const char* function, void* anchor_arg, const char* cursors) {
  const int index = comm_function(function);
  if (index == kCommUnknown) {
    coll_log_short('e', "com2100", "Invalid function code to YQBCOMM2: %s\n", function ? function : "");
    return nullptr;
  }
  auto* a = static_cast<ipc_anchor*>(anchor_arg);
  // Only "get" and "put" clear an earlier status; the other functions leave it as it was.
  if ((index == kCommGet || index == kCommPut) && a) a->status = kStatusOk;
  switch (index) {
    case kCommInit:
      // The first "init" starts the reset clock now, so the first "get" does not reset the areas
      // unless it comes more than 180 seconds later.
      if (g_lastSuccess == 0) g_lastSuccess = coll_now();
      comm_set_wait(kCommInit);
      return NewAnchor(kAnchorProbe);
    case kCommInitc:
      comm_set_wait(kCommInitc);
      return NewAnchor(kAnchorCollector);
    case kCommGet: {
      if (!a) return nullptr;
      curs_list* result = nullptr;
      if (a->type == kAnchorProbe) {
        result = get_curs_data_shm(a, cursors);
      } else if (a->type == kAnchorCollector) {
        result = get_probe_reqs(a);
      } else {
        comm_fail(a, kStatusBadAnchorGet, "Invalid IPC anchor for get request.");
      }
      if (Debug(5))
        coll_log_short('t', "com2010", "get_request() %8s %s\n", a->cursors,
                       a->type == kAnchorProbe ? a->probe_pipe_name : a->type == kAnchorCollector ? a->coll_pipe_name : "");
      return result;
    }
    case kCommPut:
      return put_request_shm(a);
    case kCommTerm:
      // Only an anchor of a known type is freed together with its list; any other pointer is left
      // alone.
      if (a && (a->type == kAnchorProbe || a->type == kAnchorCollector)) {
        release_curs_list(a->curs_list);
        a->curs_list = nullptr;
        coll_free(a, kModule, __LINE__, "ptr");
      }
      return nullptr;
    case kCommShut:
      if (comm_uses_shm()) release_shm();
      return nullptr;
    case kCommInitsm: {
      // Does nothing when the pipes are in use or both areas already exist; when the areas cannot
      // be created, the process releases what it made and exits with kShmExitNoAreas.
      if (!comm_uses_shm() || (shm_request_area() && shm_data_area())) return nullptr;
      if (create_shm_channel(comm_settings().server_id) != 1) {
        coll_log_short('e', "ush0033", "Failed to initialize share memory and semaphore\n");
        release_shm();
        coll_log_short('s', "com31400", "could not establish shared memory, quitting\n");
        std::exit(kShmExitNoAreas);
      }
      return nullptr;
    }
    default:
      return nullptr;
  }
}
