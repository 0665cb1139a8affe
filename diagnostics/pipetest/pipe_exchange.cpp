/*
 * Carries requests and rows over named pipes between a requester and a collector. A requester
 * anchor from pipe_init_probe owns its own pipe. For each cursor, get_curs_data connects to the
 * collector pipe, writes the request record and waits for a one-byte acknowledgement. It then
 * accepts the collector's connection back and reads a rows-and-length header followed by rows
 * times len bytes. A collector anchor from pipe_init_collector serves one request per get_request,
 * kept as a one-entry list that put_request writes to each named requester pipe and then releases.
 * Settings, cached name stems, the name counter and the pipe-error flag are shared process-wide.
 */
#include "diagnostics/pipetest/pipe_exchange.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "diagnostics/pipetest/pipe_prims.h"
#include "platform/errors.h"
#include "platform/named_pipe.h"

namespace {

constexpr int kOpenAttempts = 10;
constexpr int kProbeAcceptSeconds = 600;
constexpr int kCollectorAcceptSeconds = 7;
// The name counter runs 1 to 9999 and then wraps to 0, so it always fits the four digits of %04d.
constexpr int kCounterMax = 9999;
constexpr const char* kModule = "yqbcomm";

CollSettings g_settings;
// Set by failed pipe reads and writes and kept across calls. It is cleared by clear_pipe_error and
// by put_request.
bool g_pipe_error = false;
int g_counter = 0;
// Name stems are built on first use and reused by every later call, so settings changed afterwards
// do not reach them.
std::string g_coll_name;
std::string g_probe_stem;
bool g_coll_made = false;
bool g_stem_made = false;

void LoadSettings() {
  // Loads while the local prefix is unset or empty, so settings without a prefix are loaded again
  // on each call.
  if (!g_settings.prefix_local || !*g_settings.prefix_local) coll_load_settings(&g_settings);
}

void Part(std::string& out, const char* field) {
  // Appends a field and its underscore only when the field has text, so an absent field leaves no
  // doubled underscore.
  if (field && *field) (out += field) += "_";
}

// Reads exactly `count` bytes unless the pipe fails; a read of nothing reads again.
bool ReadAll(HANDLE pipe, void* buffer, size_t count) {
  auto* at = static_cast<char*>(buffer);
  // Empty reads are counted over the whole call, not only in a row; the fourth one fails the read.
  int empty = 0;
  while (count > 0) {
    int chunk = static_cast<int>(count > INT_MAX ? INT_MAX : count);
    int n = ReadPipe(pipe, at, chunk);
    if (n < 0) return false;
    if (n == 0) {
      // The platform reports a gone peer as an empty read: give up after a few.
      if (++empty > 3) return false;
      continue;
    }
    at += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

// Writes everything, going on after short writes.
bool WriteAll(HANDLE pipe, const void* buffer, size_t count) {
  const auto* at = static_cast<const char*>(buffer);
  while (count > 0) {
    int chunk = static_cast<int>(count > INT_MAX ? INT_MAX : count);
    int n = WritePipe(pipe, at, chunk);
    if (n < 0) return false;
    at += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

ipc_anchor* NewAnchor(char type) {
  auto* a = static_cast<ipc_anchor*>(coll_malloc(sizeof(ipc_anchor), kModule, __LINE__, "sizeof(*ptr)"));
  // Zero-filled so a half-built anchor has null handles, empty names and no list, which lets
  // free_comm release it at any point.
  std::memset(a, 0, sizeof *a);
  a->type = type;
  return a;
}

bool CopyName(char* field, const char* name) {
  // Refuses a null name (one make_pipe_name refused) or a name with no room for its NUL, so
  // snprintf never cuts a name.
  if (!name || std::strlen(name) >= kPipeNameSize) return false;
  std::snprintf(field, kPipeNameSize, "%s", name);
  return true;
}

}  // namespace

CollSettings& comm_settings() { return g_settings; }
void comm_load_settings() { LoadSettings(); }
bool pipe_error() { return g_pipe_error; }
void clear_pipe_error() { g_pipe_error = false; }
void reset_pipe_counter() { g_counter = 0; }

// The text returned lives in a per-thread buffer that the next call on that thread replaces. A
// role starting with c or C gives the collector name, prefix\col_server_version_pipe, which is the
// same on every call. Any other role, null included, gives a new requester name. Settings fields
// that are absent are skipped.
const char* make_pipe_name(const char* role, char* out) {
  static thread_local std::string result;
  LoadSettings();
  std::string prefix;
  if (g_settings.prefix_local && *g_settings.prefix_local) (prefix = g_settings.prefix_local) += "\\";
  if (role && (role[0] == 'c' || role[0] == 'C')) {
    if (!g_coll_made) {
      g_coll_name = prefix + "col_";
      Part(g_coll_name, g_settings.server_id);
      Part(g_coll_name, g_settings.version);
      g_coll_name += "pipe";
      g_coll_made = true;
    }
    result = g_coll_name;
  } else {
    if (!g_stem_made) {
      g_probe_stem = prefix + "prb_";
      Part(g_probe_stem, g_settings.server_id);
      Part(g_probe_stem, g_settings.version);
      Part(g_probe_stem, g_settings.host_name);
      g_stem_made = true;
    }
    // Each requester name takes the next counter value: on day 14 at 15:30:45 with counter 1, the
    // tail reads 14153045_0001_pipe.
    g_counter = g_counter < kCounterMax ? g_counter + 1 : 0;
    std::time_t now = coll_now();
    std::tm* t = coll_localtime(&now);
    char tail[64];
    std::snprintf(tail, sizeof tail, "%02d%02d%02d%02d%s%04d%s%s", t ? t->tm_mday : 0, t ? t->tm_hour : 0,
                  t ? t->tm_min : 0, t ? t->tm_sec : 0, "_", g_counter, "_", "pipe");
    result = g_probe_stem + tail;
  }
  // A name from settings that does not fit a name field is refused, never cut.
  if (result.size() >= kPipeNameSize) {
    coll_log_short('e', "com0111", "Pipe name too long (%d characters): %.60s...\n", static_cast<int>(result.size()),
                   result.c_str());
    return nullptr;
  }
  if (out) std::snprintf(out, kPipeNameSize, "%s", result.c_str());
  return result.c_str();
}

ipc_anchor* pipe_init_probe() {
  // Only the first init of the process fixes the wait time; later ones leave it as it is.
  comm_set_wait(kCommInit);
  ipc_anchor* a = NewAnchor(kAnchorProbe);
  // The collector name is kept for connecting later, and the requester's own name is new for each
  // anchor. A name that is too long, or a failed pipe creation, frees the anchor and returns null.
  if (!CopyName(a->coll_pipe_name, make_pipe_name("col", nullptr)) ||
      !CopyName(a->probe_pipe_name, make_pipe_name("agt", nullptr)) || ServerCreatePipe(a, kRoleProbe) != 0) {
    coll_log_short('e', "com0110", "Create Pipe error %d. Pipe=%s\n", errno, a->probe_pipe_name);
    a->type = kAnchorProbe;
    free_comm(a);
    return nullptr;
  }
  if (coll_debug().debug_levels[5]) coll_log_short('t', "com2005", "init_probe() Created pipe=%s\n", a->probe_pipe_name);
  return a;
}

ipc_anchor* pipe_init_collector() {
  comm_set_wait(kCommInitc);
  ipc_anchor* a = NewAnchor(kAnchorCollector);
  if (!CopyName(a->coll_pipe_name, make_pipe_name("col", nullptr))) {
    free_comm(a);
    return nullptr;
  }
  // A socket left at the bare name by an earlier collector of this user goes first;
  // free_comm removes nothing else.
  if (ServerCreatePipe(a, kRoleCollector) != 0) {
    free_comm(a);
    return nullptr;
  }
  return a;
}

curs_list* get_curs_data(ipc_anchor* a, const char* cursors) {
  if (prepare_curs_list(a, cursors, kStatusPipeRead) < 0) return nullptr;
  stream_header header{};
  for (curs_list* c = a->curs_list; c; c = c->next) {
    a->status = kStatusOk;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int i = 0; i < kOpenAttempts && h == INVALID_HANDLE_VALUE; ++i) h = ClientOpenPipe(a->coll_pipe_name, 6);
    if (h == INVALID_HANDLE_VALUE) {
      comm_fail(a, kStatusPipeOpenWrite, "Open Pipe error %d. Pipe=%s", errno, a->coll_pipe_name);
      return nullptr;
    }
    if (!WriteAll(h, c->pipe_buf, static_cast<size_t>(request_total(c->pipe_buf)))) g_pipe_error = true;
    char ack;
    // A collector that failed to take the request sends nothing: no wait for it then.
    if (!g_pipe_error) ReadAll(h, &ack, 1);
    ClosePipeHandle(h);
    if (g_pipe_error) {
      comm_fail(a, kStatusPipeOpenWrite, "Write Pipe error %d. Pipe=%s", errno, a->coll_pipe_name);
      return nullptr;
    }
    // The collector opens this anchor's own pipe to send the rows. If no connection arrives within
    // 600 seconds, the call ends with null.
    if (AcceptConnection(a->probe_pipe, kProbeAcceptSeconds) != 0) return nullptr;
    if (!ReadAll(a->probe_pipe, &header, sizeof header)) g_pipe_error = true;
    // Rows and row length come from a peer: both non-negative, their product an int.
    if (!g_pipe_error &&
        (header.rows < 0 || header.len < 0 ||
         (header.len > 0 && header.rows > INT32_MAX / header.len))) {
      // For example, rows 70000 with len 40000 is refused, since INT32_MAX / 40000 is 53687.
      comm_fail(a, kStatusPipeRead, "Pipe read error. Pipe=%s", a->probe_pipe_name);
      DisconnectPipe(a->probe_pipe);
      return nullptr;
    }
    c->rows = g_pipe_error ? 0 : header.rows;
    c->len = g_pipe_error ? 0 : header.len;
    if (c->data) {
      coll_free(c->data, kModule, __LINE__, "c_ptr->data");
      c->data = nullptr;
    }
    if (c->rows > 0 && !g_pipe_error) {
      size_t bytes = static_cast<size_t>(c->rows) * static_cast<size_t>(c->len);
      // Rows of zero length still get a one-byte block, so data is non-null whenever rows is
      // positive.
      c->data = static_cast<char*>(coll_malloc(bytes ? bytes : 1, kModule, __LINE__, "len"));
      if (!ReadAll(a->probe_pipe, c->data, bytes)) g_pipe_error = true;
    }
    if (g_pipe_error) {
      // Rows that did not all arrive are not handed on.
      coll_free(c->data, kModule, __LINE__, "c_ptr->data");
      c->data = nullptr;
      c->rows = 0;
      comm_fail(a, kStatusPipeRead, "Pipe read error. Pipe=%s", a->probe_pipe_name);
      DisconnectPipe(a->probe_pipe);
      return nullptr;
    }
    WriteAll(a->probe_pipe, &kAck, 1);
    // The acknowledgement is flushed before the disconnect so the collector can read it. The
    // disconnect leaves the pipe free to accept the next entry's connection.
    platform::FlushFileBuffers(a->probe_pipe);
    DisconnectPipe(a->probe_pipe);
  }
  return a->curs_list;
}

namespace {

void Acknowledge(HANDLE pipe) {
  WriteAll(pipe, &kAck, 1);
  platform::FlushFileBuffers(pipe);
  DisconnectPipe(pipe);
}

}  // namespace

curs_list* get_request(ipc_anchor* a) {
  a->status = kStatusOk;
  // The previous list owns the previous record and requester entry. The parameter slots pointed
  // into that record, so they are cleared along with it.
  release_curs_list(a->curs_list);
  a->curs_list = nullptr;
  for (char*& p : a->params) p = nullptr;
  if (AcceptConnection(a->coll_pipe, kCollectorAcceptSeconds) != 0) return nullptr;
  char head[kRequestHead];
  if (!ReadAll(a->coll_pipe, head, sizeof head)) {
    Acknowledge(a->coll_pipe);
    return nullptr;
  }
  int16_t total;
  std::memcpy(&total, head, 2);
  // The bound is checked before allocating, so a request never takes more than 300 bytes. A peer
  // that fails the check is dropped with no acknowledgement and no status.
  if (total > kRequestMax || total < kRequestHead) {
    coll_log_short('e', "com0203", "request length error, size=%d\n", total);
    DisconnectPipe(a->coll_pipe);
    return nullptr;
  }
  auto* r = static_cast<data_request*>(coll_malloc(static_cast<size_t>(total), kModule, __LINE__, "req_len.len"));
  std::memcpy(r, head, sizeof head);
  // The rest may come in pieces: read until all of it arrived.
  if (!ReadAll(a->coll_pipe, reinterpret_cast<char*>(r) + kRequestHead, static_cast<size_t>(total - kRequestHead))) {
    coll_free(r, kModule, __LINE__, "req");
    comm_fail(a, kStatusPipeRead, "Pipe read error. Pipe=%s", a->coll_pipe_name);
    DisconnectPipe(a->coll_pipe);
    return nullptr;
  }
  if (coll_debug().debug_levels[7]) {
    coll_log_short('t', "com0202", "pipe buffer:\n");
    coll_hex_dump(nullptr, r, total);
  }
  RequestView view;
  std::string why;
  int bad = check_data_request(r, static_cast<size_t>(total), view, &why);
  // Beyond the layout, the requester must name a requester pipe under the local prefix, because
  // put_request later opens that name.
  if (bad == kStatusOk && !valid_requester_name(view.requester, comm_settings().prefix_local)) {
    bad = kStatusPipeRead;
    why = "not a requester pipe";
  }
  if (bad != kStatusOk) {
    // Read before the record is freed; a cursor name over 8 characters gets its own message.
    const bool longName = r->name_len > kCursorNameMax;
    coll_free(r, kModule, __LINE__, "req");
    if (longName)
      comm_fail(a, kStatusPipeRead, "Pipe cursor length error. Pipe=%s", a->coll_pipe_name);
    else
      comm_fail(a, kStatusPipeRead, "Pipe read error. Pipe=%s", a->coll_pipe_name);
    coll_log_short('e', "com0204", "request refused: %s\n", why.c_str());
    DisconnectPipe(a->coll_pipe);
    return nullptr;
  }
  std::memset(a->probe_pipe_name, 0, sizeof a->probe_pipe_name);
  std::snprintf(a->probe_pipe_name, sizeof a->probe_pipe_name, "%s", view.requester);
  const size_t n = std::strlen(view.requester);
  // Eight spare zeroed bytes follow the name, so pl->name reads as terminated. put_request copies
  // only len bytes of it.
  auto* pl = static_cast<pipe_list*>(coll_malloc(n + 8 + sizeof(pipe_list), kModule, __LINE__, "sizeof(*pipe_ptr) + len"));
  std::memset(pl, 0, n + 8 + sizeof(pipe_list));
  pl->len = static_cast<int16_t>(n);
  std::memcpy(pl->name, view.requester, n);
  // The parameter slots point into r, which is why the record stays alive as c->pipe_buf until the
  // list is released.
  read_request_params(r, view, a->params);
  auto* c = static_cast<curs_list*>(coll_malloc(sizeof(curs_list), kModule, __LINE__, "sizeof(*c_ptr)"));
  std::memset(c, 0, sizeof *c);
  std::memcpy(c->name, view.cursor, static_cast<size_t>(view.cursor_len));
  c->pipe_buf = r;
  c->pipes = pl;
  a->curs_list = c;
  Acknowledge(a->coll_pipe);
  return a->curs_list;
}

curs_list* put_request(ipc_anchor* a) {
  g_pipe_error = false;
  if (a->type == kAnchorProbe) {
    comm_fail(a, kStatusPipeRead, "Invalid request type for probe.");
    return a->curs_list;
  }
  if (a->type != kAnchorCollector) {
    comm_fail(a, kStatusPipeRead, "Invalid IPC anchor for put request.");
    return a->curs_list;
  }
  const bool trace = coll_debug().debug_levels[6] != 0;
  for (curs_list* c = a->curs_list; c; c = c->next) {
    // Rows that are negative or whose size overflows are not sent.
    if (c->rows < 0 || c->len < 0 || (c->len > 0 && c->rows > INT32_MAX / c->len) || (c->rows > 0 && !c->data)) {
      comm_fail(a, kStatusPipeRead, "Invalid rows for cursor %s.", c->name);
      return a->curs_list;
    }
    for (pipe_list* p = c->pipes; p; p = p->next) {
      std::memset(a->probe_pipe_name, 0, sizeof a->probe_pipe_name);
      // p->len is at most 99 from the request check, and the field was cleared first, so the name
      // ends with a NUL.
      std::memcpy(a->probe_pipe_name, p->name, static_cast<size_t>(p->len));
      a->probe_pipe = ClientOpenPipe(a->probe_pipe_name, 6);
      if (a->probe_pipe == INVALID_HANDLE_VALUE) {
        // A failed open stores null and returns with the list kept; the pipes and entries after
        // this one get nothing.
        a->probe_pipe = nullptr;
        comm_fail(a, kStatusPipeOpenWrite, "Open Probe pipe error %d. Pipe=%s", errno, a->probe_pipe_name);
        return a->curs_list;
      }
      if (trace) {
        coll_log_short('t', "com0111", "collector open agf pipe to write(success):%d\n",
                       static_cast<int>(reinterpret_cast<intptr_t>(a->probe_pipe)));
        coll_log_short('t', "com0112", "header rows=%d, len=%d\n", c->rows, c->len);
      }
      stream_header header{c->rows, c->len};
      if (!WriteAll(a->probe_pipe, &header, sizeof header)) g_pipe_error = true;
      if (c->rows != 0 && !g_pipe_error &&
          !WriteAll(a->probe_pipe, c->data, static_cast<size_t>(c->rows) * static_cast<size_t>(c->len)))
        g_pipe_error = true;
      char ack;
      if (!g_pipe_error) ReadAll(a->probe_pipe, &ack, 1);
      ClosePipeHandle(a->probe_pipe);
      a->probe_pipe = nullptr;
      // A write failure sets the status, but the loop goes on to the next pipe and entry. The flag
      // is cleared so that one bad requester does not mark the writes to the others as failed.
      if (g_pipe_error) {
        comm_fail(a, kStatusPipeOpenWrite, "Write Pipe error %d. Pipe=%s", errno, a->probe_pipe_name);
        g_pipe_error = false;
      }
    }
  }
  // After a full pass the list is released and null is returned, even when a write failed, so only
  // the status tells the two apart. probe_pipe_name still holds the last requester written to.
  release_curs_list(a->curs_list);
  a->curs_list = nullptr;
  if (coll_debug().debug_levels[5])
    coll_log_short('t', "com2010", "put_request() %8.8s pipe=%s\n", a->cursors, a->probe_pipe_name);
  return nullptr;
}
