/*
 * Builds, checks and takes apart the request records sent over the pipe channel, and keeps each
 * anchor's list of per-cursor requests. make_data_request lays out a record as a head holding the
 * total length at offset 0 and the cursor-name length at offset 2, then the cursor name without a
 * terminator, then the requester name with its NUL, then each non-empty parameter with its NUL,
 * then two zero bytes. check_data_request checks a received record and fills a RequestView that
 * points into it, and read_request_params splits that view into parameter slots. prepare_curs_list
 * splits a cursor list into names and makes one request for each, and free_comm closes an anchor's
 * pipes, removes its own socket file and frees the list.
 */
#include "diagnostics/pipetest/channel.h"

#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diagnostics/collector/collector.h"
#include "diagnostics/pipetest/pipe_prims.h"
#include "platform/path.h"

// The head fields are copied with memcpy in host byte order, so only a little-endian host matches
// the record's layout.
static_assert(std::endian::native == std::endian::little, "the channel's records are little-endian");

const char* const kCommCodes[] = {"init", "initc", "get", "put", "term", "shut", "initsm", ""};

int comm_function(const char* code) {
  // A null code yields kCommUnknown without a lookup in kCommCodes.
  if (!code) return kCommUnknown;
  return coll_lookup_keyword(code, kCommCodes, kCommCodeCount, 0);
}

namespace {

// Zero means the wait has not been set; comm_set_wait fills it at most once per process.
uint32_t g_wait_seconds = 0;

bool IsSeparator(char c) { return c == ' ' || c == ','; }

}  // namespace

int request_total(const data_request* request) { return request ? request->total : 0; }

data_request* make_data_request(const char* cursor, const char* requester, char* const* params) {
  const size_t t = std::strlen(cursor);
  const size_t n = std::strlen(requester);
  // A cursor name longer than kCursorNameMax yields null; the requester is bounded only through
  // the total length.
  if (t > kCursorNameMax) return nullptr;
  // For example, cursor "abc", requester "prb_x" and one parameter "p1" give 3 + 5 + 7 + 3 = 18
  // bytes.
  size_t total = t + n + 7;
  // Null or empty parameters are skipped in both the count and the copy, so the ones that follow
  // move forward: parameters "" and "a" give a single parameter "a".
  for (size_t i = 0; params && i < kParamSlots; ++i)
    if (params[i] && *params[i]) total += std::strlen(params[i]) + 1;
  // Keeping the total within kRequestMax is what lets it be stored in the int16_t total field.
  if (total > static_cast<size_t>(kRequestMax)) return nullptr;
  auto* r = static_cast<data_request*>(coll_malloc(total, "yqbcomm", __LINE__, "len"));
  // The zero fill supplies the requester's NUL, each parameter's NUL and the two closing zero
  // bytes, since the copies below step over those bytes.
  std::memset(r, 0, total);
  r->total = static_cast<int16_t>(total);
  r->name_len = static_cast<uint16_t>(t);
  char* at = r->bytes;
  std::memcpy(at, cursor, t);
  at += t;
  std::memcpy(at, requester, n);
  at += n + 1;
  for (size_t i = 0; params && i < kParamSlots; ++i) {
    if (!params[i] || !*params[i]) continue;
    size_t len = std::strlen(params[i]);
    std::memcpy(at, params[i], len);
    at += len + 1;
  }
  return r;
}

int check_data_request(const void* bytes, size_t size, RequestView& view, std::string* why) {
  auto fail = [&](const char* reason) {
    if (why) *why = reason;
    return kStatusPipeRead;
  };
  // The view is cleared first, so a record that fails leaves it empty.
  view = RequestView{};
  if (size < static_cast<size_t>(kRequestHead)) return fail("shorter than its head");
  const auto* p = static_cast<const char*>(bytes);
  int16_t total;
  uint16_t t;
  std::memcpy(&total, p, 2);
  std::memcpy(&t, p + 2, 2);
  // total is read as a signed 16-bit value, so a length field above 32767 comes out negative and
  // fails the lower bound.
  if (total < kRequestHead || total > kRequestMax) return fail("total length out of range");
  if (static_cast<size_t>(total) != size) return fail("total length differs from what arrived");
  if (t > kCursorNameMax) return fail("cursor name too long");
  // Name, requester, its NUL and the two closing zero bytes must fit.
  const size_t end = static_cast<size_t>(total);
  // The 3 covers the requester's NUL and the two closing zero bytes.
  if (kRequestHead + t + 3u > end) return fail("record too short for its cursor name");
  const char* req = p + kRequestHead + t;
  // The search stops before the two closing bytes, so the requester's NUL must lie before them.
  const void* nul = std::memchr(req, 0, end - 2 - (kRequestHead + t));
  if (!nul) return fail("requester name does not end inside the record");
  const size_t n = static_cast<const char*>(nul) - req;
  if (n >= kPipeNameSize) return fail("requester name longer than 99 characters");
  const char* params = req + n + 1;
  const char* stop = p + end;
  // Every parameter text ends inside the record; the two closing zero bytes end the list.
  for (const char* q = params; q < stop;) {
    const void* z = std::memchr(q, 0, stop - q);
    if (!z) return fail("parameter does not end inside the record");
    q = static_cast<const char*>(z) + 1;
  }
  // The loop alone would accept a record whose last byte is zero but whose second-to-last byte is
  // not.
  if (p[end - 1] != 0 || p[end - 2] != 0) return fail("closing zero bytes missing");
  view.cursor = p + kRequestHead;
  view.cursor_len = t;
  view.requester = req;
  view.params = params;
  // params_len runs to the end of the record, so it includes the closing zero bytes.
  view.params_len = static_cast<int>(stop - params);
  return kStatusOk;
}

bool valid_requester_name(const char* name, const char* prefix_local) {
  std::string_view s(name);
  if (prefix_local && *prefix_local) {
    std::string_view pre(prefix_local);
    // With a prefix, the name must be the prefix, a backslash and at least one more character; the
    // rest is then checked alone.
    if (s.size() <= pre.size() + 1 || s.substr(0, pre.size()) != pre || s[pre.size()] != '\\') return false;
    s.remove_prefix(pre.size() + 1);
  }
  // The rest must be "prb_" followed by at least one character, with no backslash, slash, colon or
  // "..", and with no control or DEL characters.
  if (s.substr(0, 4) != "prb_" || s.size() <= 4) return false;
  if (s.find_first_of("\\/:") != std::string_view::npos || s.find("..") != std::string_view::npos) return false;
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

void read_request_params(data_request* request, const RequestView& view, char** params) {
  // Every slot is cleared first, so slots that get no parameter stay null.
  for (size_t i = 0; i < kParamSlots; ++i) params[i] = nullptr;
  if (!request || !view.params) return;
  char* at = const_cast<char*>(view.params);
  int remaining = view.params_len;
  // Each NUL-ended text fills the next slot; the closing zero bytes are inside params_len, so with
  // "ab" as the only parameter, slot 0 gets "ab" and the next two slots each get an empty text.
  for (size_t slot = 0; remaining > 0 && slot < kParamSlots; ++slot) {
    params[slot] = at;
    int len = static_cast<int>(std::strlen(at));  // checked to end inside the record
    remaining -= len + 1;
    at += len + 1;
  }
}

// Skips spaces and commas, then takes up to kCursorNameMax characters; a longer name is cut and
// its rest becomes the next name. name must hold kCursorNameMax + 1 bytes. For " a,bc", the calls
// give "a", then "bc", then 0.
int next_cursor_name(const char** text, char* name) {
  name[0] = '\0';
  if (!text || !*text) return 0;
  const char* p = *text;
  while (*p && IsSeparator(*p)) ++p;
  int len = 0;
  while (p[len] && !IsSeparator(p[len]) && len < static_cast<int>(kCursorNameMax)) ++len;
  std::memcpy(name, p, static_cast<size_t>(len));
  name[len] = '\0';
  *text = p + len;
  return len;
}

void release_curs_list(curs_list* list) {
  while (list) {
    curs_list* next = list->next;
    // Each node's pipe list, request buffer and data are freed before the node itself.
    for (pipe_list* pl = list->pipes; pl;) {
      pipe_list* pn = pl->next;
      coll_free(pl, "yqbcomm", __LINE__, "pipe_ptr");
      pl = pn;
    }
    if (list->pipe_buf) coll_free(list->pipe_buf, "yqbcomm", __LINE__, "c_ptr->pipe_buf");
    if (list->data) coll_free(list->data, "yqbcomm", __LINE__, "c_ptr->data");
    coll_free(list, "yqbcomm", __LINE__, "c_ptr");
    list = next;
  }
}

namespace {

// Deletes the file of a bare pipe name only when it is this user's own socket: a name
// that came from a peer never removes anything else.
void DeleteOwnSocket(const char* bare) {
  if (!bare || !*bare) return;
  std::filesystem::path p = platform::MapPath(bare);
  struct stat st{};
  // lstat does not follow links, so a symbolic link to a socket is not removed.
  if (p.empty() || ::lstat(p.c_str(), &st) != 0) return;
  if (S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid()) ::unlink(p.c_str());
}

}  // namespace

int prepare_curs_list(ipc_anchor* a, const char* cursors, int32_t failStatus) {
  if (!cursors) cursors = "";
  // The list, with its NUL, must fit a->cursors.
  if (std::strlen(cursors) >= kCursorsSize) {
    comm_fail(a, failStatus, "Cursor list longer than %d characters.", static_cast<int>(kCursorsSize - 1));
    return -1;
  }
  // Returns 0 for the same list when it has already been built, 1 after a rebuild, and -1 on
  // failure.
  if (std::strcmp(cursors, a->cursors) == 0 && a->curs_list) return 0;
  std::snprintf(a->cursors, sizeof a->cursors, "%s", cursors);
  release_curs_list(a->curs_list);
  a->curs_list = nullptr;
  // Appending through tail keeps the requests in the order of the names in the list.
  curs_list** tail = &a->curs_list;
  const char* text = cursors;
  char name[kCursorNameSize];
  while (next_cursor_name(&text, name) > 0) {
    // Each request names the anchor's probe pipe as the requester and carries the anchor's params.
    data_request* r = make_data_request(name, a->probe_pipe_name, a->params);
    if (!r) {
      comm_fail(a, failStatus, "Request for cursor %s longer than %d bytes.", name, kRequestMax);
      // Clearing the saved list means the next call with the same text does not match it and
      // rebuilds.
      a->cursors[0] = '\0';
      return -1;
    }
    auto* c = static_cast<curs_list*>(coll_malloc(sizeof(curs_list), "yqbcomm", __LINE__, "sizeof(*c_ptr)"));
    std::memset(c, 0, sizeof *c);
    std::snprintf(c->name, sizeof c->name, "%s", name);
    c->pipe_buf = r;
    *tail = c;
    tail = &c->next;
  }
  return 1;
}

void free_comm(ipc_anchor* anchor) {
  if (!anchor) return;
  if (anchor->probe_pipe) ClosePipeHandle(anchor->probe_pipe);
  if (anchor->coll_pipe) ClosePipeHandle(anchor->coll_pipe);
  // Only the socket of the anchor's own side is deleted: the collector's pipe name for a collector
  // anchor, the probe's for any other.
  DeleteOwnSocket(anchor->type == kAnchorCollector ? anchor->coll_pipe_name : anchor->probe_pipe_name);
  release_curs_list(anchor->curs_list);
  coll_free(anchor, "yqbcomm", __LINE__, "ptr");
}

uint32_t get_wait_value(const char* name, uint32_t fallback) {
  char* text = coll_getenv(name, kCollEnvQuiet, nullptr);
  if (!text) return fallback;
  uint32_t value = 0;
  // An empty value counts as invalid, like a non-digit.
  bool ok = *text != '\0';
  for (const char* p = text; *p && ok; ++p) {
    // A value above (UINT32_MAX - 9) / 10 = 429496728 is refused before it is multiplied, so value
    // * 10 + 9 never wraps; "4294967289" is accepted and "4294967290" is refused.
    if (*p < '0' || *p > '9' || value > (UINT32_MAX - 9) / 10) {
      ok = false;
    } else {
      value = value * 10 + static_cast<uint32_t>(*p - '0');
    }
  }
  coll_free(text, "yqbcomm", __LINE__, "value");
  // A non-digit, an overflow or zero gives the fallback; the text has been freed in every case.
  return ok && value != 0 ? value : fallback;
}

uint32_t comm_wait_seconds() { return g_wait_seconds; }

void comm_set_wait(int function) {
  // Only the first init or initc call sets the wait: WAIT_TIMEOUT with 45 as the default for init,
  // COLL_WAIT_TIMEOUT with 5 for initc.
  if (g_wait_seconds != 0) return;
  if (function == kCommInit) g_wait_seconds = get_wait_value("WAIT_TIMEOUT", 45);
  if (function == kCommInitc) g_wait_seconds = get_wait_value("COLL_WAIT_TIMEOUT", 5);
}

void comm_fail(ipc_anchor* anchor, int32_t status, const char* format, ...) {
  if (!anchor) return;
  anchor->status = status;
  va_list ap;
  va_start(ap, format);
  // vsnprintf cuts the text to fit the anchor's message buffer and always ends it with a NUL.
  std::vsnprintf(anchor->message, sizeof anchor->message, format, ap);
  va_end(ap);
}
